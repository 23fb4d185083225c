/*
 * Lays out a questionnaire table file through the engine's create calls: three fixed fields, then
 * one per question, then a tag ID on the ID field. Any failing step throws std::runtime_error
 * naming the file.
 */
#include "testing/questionnaire_table.h"

#include <stdexcept>

#include "engine/mxe_engine.h"

namespace surva {

using namespace vantor;

void createQuestionnaireTable(const std::filesystem::path& file, const std::vector<QuestionField>& questions) {
  if (!LoadEngineOnce()) throw std::runtime_error(EngineBinding.LoadError());
  const std::string name = file.string();
  // The count is three fixed fields plus one per question (for example, 5 for two questions),
  // matching the zr_CreateField calls below.
  if (zr::zr_CreateNew(name.c_str(), "SURVANEW", ZR_TABLE_FOX, int16_t(3 + questions.size())) <= 0) {
    throw std::runtime_error("cannot define " + name);
  }
  zr::zr_CreateField("ID", "N", 6, 0);
  zr::zr_CreateField("EDATUM", "D", 8, 0);
  zr::zr_CreateField("ADATUM", "D", 8, 0);
  for (const QuestionField& question : questions) {
    zr::zr_CreateField(question.name.c_str(), question.memo ? "C" : "N", int16_t(question.memo ? 250 : 1), 0);
  }
  if (zr::zr_CreateExec() == 0) throw std::runtime_error("cannot create " + name);
  bool tagged = zr::zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr) > 0;
  // The file is closed before the tag result is checked, so it is closed even when indexing
  // failed.
  zr::zr_Close();
  if (!tagged) throw std::runtime_error("cannot index " + name);
}

}  // namespace surva
