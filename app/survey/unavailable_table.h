// The questionnaire table while the program has no table component to open
// it with: a table that stays closed. Navigation does nothing and reads give
// 0, as on any closed table; opening and every change throw.
#pragma once

#include <stdexcept>

#include "survey/survey_table.h"

namespace surva {

// Reads report an empty, closed table, so loops over First/Eof end at once and highestId yields 0,
// which makes a new questionnaire's identifier 1.
class UnavailableSurveyTable : public SurveyTable {
 public:
  // A table made from it is unavailable as well, so the schema update cannot reach a real file
  // through it.
  std::unique_ptr<SurveyTable> NewTable() const override { return std::make_unique<UnavailableSurveyTable>(); }
  void SetLocation(const std::filesystem::path&, std::string_view) override {}
  void SetExclusive(bool) override {}
  // Opening is refused rather than ignored, so the program never works on as if a table were open.
  void Open() override { refuse(); }
  void Close() override {}
  bool Active() const override { return false; }
  void GoTop() override {}
  void GoBottom() override {}
  void First() override {}
  void Next() override {}
  bool Eof() const override { return true; }
  int32_t RecNo() const override { return 0; }
  void Go(int32_t) override {}
  bool Seek(std::string_view) override { return false; }
  void Insert() override { refuse(); }
  void Edit() override { refuse(); }
  void Post() override { refuse(); }
  // Cancel stays silent, since failure paths call it while taking back an edit and must not
  // replace the failure being reported.
  void Cancel() override {}
  void Delete() override { refuse(); }
  int32_t GetInteger(std::string_view) override { return 0; }
  int FieldCount() const override { return 0; }
  std::string FieldName(int) const override { return {}; }
  // Every field reads as type 'C', though FieldCount reports none.
  char FieldType(int) const override { return 'C'; }
  std::string FieldText(std::string_view) const override { return {}; }
  void SetFieldText(std::string_view, std::string_view) override { refuse(); }
  bool EvalLogical(std::string_view) override { return true; }
  int TagArea(std::string_view) override { return 0; }
  std::string TagKey(std::string_view) override { return {}; }
  bool AddTag(std::string_view, std::string_view) override { return false; }
  int SetOrder(int) override { return 0; }
  int IndexOrd() const override { return 0; }
  void Reindex() override { refuse(); }
  int32_t Query(std::string_view) override { return 0; }
  void Pack() override { refuse(); }
  bool CopyStructureExtended(const std::filesystem::path&) override { return false; }
  bool CreateFrom(const std::filesystem::path&, const std::filesystem::path&, int) override { return false; }
  bool AppendFrom(const std::filesystem::path&, int, std::string_view) override { return false; }

 private:
  // A plain std::runtime_error rather than a UserError; the message says the program lacks the
  // table component.
  [[noreturn]] static void refuse() {
    throw std::runtime_error("Die Fragebogentabelle surva.osb kann nicht ge\xF6" "ffnet werden: "
                             "dem Programm fehlt die Tabellenkomponente.");
  }
};

}  // namespace surva
