// The questionnaire table of the central installation: a TVantorTable over
// surva.osb with the program's engine settings (local access, German dates,
// deleted records hidden), seen through the forms' SurveyTable interface.
#pragma once

#include <memory>

#include "survey/survey_table.h"

namespace vantor {
class TVantorEnv;
class TVantorTable;
}  // namespace vantor
namespace vcl {
class TDataModule;
}

namespace surva {

class VantorSurveyTable : public SurveyTable {
 public:
  // withEnvironment: this table's module carries the program's environment
  // component; the program makes one such table, further tables share it.
  explicit VantorSurveyTable(bool withEnvironment = true);
  ~VantorSurveyTable() override;

  std::unique_ptr<SurveyTable> NewTable() const override;

  void SetLocation(const std::filesystem::path& folder, std::string_view tableName) override;
  void SetExclusive(bool exclusive) override;
  void Open() override;
  void Close() override;
  bool Active() const override;

  void GoTop() override;
  void GoBottom() override;
  void First() override;
  void Next() override;
  bool Eof() const override;
  int32_t RecNo() const override;
  void Go(int32_t recNo) override;
  bool Seek(std::string_view key) override;

  void Insert() override;
  void Edit() override;
  void Post() override;
  void Cancel() override;
  void Delete() override;
  std::filesystem::path GetFullTableName() override;

  int32_t GetInteger(std::string_view fieldName) override;
  int FieldCount() const override;
  std::string FieldName(int index) const override;
  char FieldType(int index) const override;
  int FieldSize(int index) const override;
  std::string FieldText(std::string_view fieldName) const override;
  void SetFieldText(std::string_view fieldName, std::string_view text) override;

  bool EvalLogical(std::string_view expression) override;

  int TagArea(std::string_view tagName) override;
  std::string TagKey(std::string_view tagName) override;
  bool AddTag(std::string_view tagName, std::string_view expression) override;
  int SetOrder(int order) override;
  int IndexOrd() const override;
  void Reindex() override;

  int32_t Query(std::string_view expression) override;
  void Pack() override;

  bool CopyStructureExtended(const std::filesystem::path& fileName) override;
  bool CreateFrom(const std::filesystem::path& newFileName, const std::filesystem::path& structureFileName,
                  int tableType) override;
  bool AppendFrom(const std::filesystem::path& fileName, int sourceType, std::string_view scopeExpression) override;

 private:
  // Closes the table, opens it alone to rebuild its index and opens it as
  // before; raises UserError (kIndexNeedsRebuild) when it cannot be held
  // alone or the rebuild fails, the table then closed.
  void rebuildIndexAlone();

  std::unique_ptr<vcl::TDataModule> module_;
  vantor::TVantorEnv* env_ = nullptr;  // owned through module_
  vantor::TVantorTable* table_ = nullptr;
  bool indexDamaged_ = false;  // the open under way found the index damaged on a shared table
};

}  // namespace surva
