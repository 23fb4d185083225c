// A questionnaire table double for the forms' tests: it answers what the
// test sets and records the calls the forms make, in order.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "survey/survey_table.h"

namespace surva {

class FakeSurveyTable : public SurveyTable {
 public:
  std::vector<std::string> calls;
  bool active = false;
  bool failOpen = false;
  bool failExclusiveOpen = false;
  bool empty = true;
  int32_t lastId = 0;
  bool exclusive = false;
  // What the check that a questionnaire is still stored finds: it was
  // deleted elsewhere, or the check itself fails.
  bool deletedElsewhere = false;
  bool failStoredCheck = false;
  // A Post that raises, as the table component's does when the engine or
  // the server refused the record (a full disk, a lock held elsewhere).
  bool failPost = false;
  std::filesystem::path location;  // the table's file, as SetLocation gives it
  std::map<std::string, std::string> fields;
  // The table's field list: the forms tests' questionnaire is up to date.
  // Stored records, in the ID order, each by field name; while there are
  // none the table is at its end and `fields` holds the current values.
  std::vector<std::map<std::string, std::string>> records;
  int32_t recNo = 1;
  std::vector<std::string> fieldNames{"ID",      "EDATUM",  "ADATUM",  "F010101",
                                      "F010102", "F010103", "F020101", "F020102"};

  std::unique_ptr<SurveyTable> NewTable() const override { return std::make_unique<FakeSurveyTable>(); }
  void SetLocation(const std::filesystem::path& folder, std::string_view name) override {
    log("SetLocation " + folder.filename().string() + " " + std::string(name));
    location = folder / name;
  }
  void SetExclusive(bool value) override {
    exclusive = value;
    log(value ? "SetExclusive 1" : "SetExclusive 0");
  }
  void Open() override {
    log("Open");
    if (failOpen || (exclusive && failExclusiveOpen)) throw std::runtime_error("Tabelle gesperrt");
    active = true;
  }
  void Close() override {
    log("Close");
    active = false;
  }
  bool Active() const override { return active; }
  void GoTop() override { log("GoTop"); }
  void GoBottom() override { log("GoBottom"); }
  void First() override {
    log("First");
    recNo = 1;
  }
  void Next() override {
    log("Next");
    ++recNo;
  }
  bool Eof() const override { return recNo > int32_t(records.size()); }
  int32_t RecNo() const override { return recNo; }
  void Go(int32_t to) override {
    log("Go");
    recNo = to;
  }
  // Soft seek on the ID tag: the first record whose ID is not below the
  // key, else past the last record.
  bool Seek(std::string_view key) override {
    log("Seek " + std::string(key));
    for (size_t i = 0; i < records.size(); ++i) {
      if (std::stoi(records[i]["ID"]) >= std::stoi(std::string(key))) {
        recNo = int32_t(i + 1);
        return records[i]["ID"] == key;
      }
    }
    recNo = int32_t(records.size() + 1);
    return false;
  }
  void Insert() override { log("Insert"); }
  void Edit() override { log("Edit"); }
  void Post() override {
    log("Post");
    if (failPost) throw std::runtime_error("Unable to commit the record\rFile too large");
  }
  void Cancel() override { log("Cancel"); }
  void Delete() override { log("Delete"); }
  std::filesystem::path GetFullTableName() override { return location; }
  int32_t GetInteger(std::string_view) override { return active ? lastId : 0; }
  int FieldCount() const override { return int(fieldNames.size()); }
  std::string FieldName(int index) const override { return fieldNames.at(size_t(index)); }
  char FieldType(int) const override { return 'C'; }
  int FieldSize(int) const override { return 250; }
  std::string FieldText(std::string_view name) const override {
    const auto& current = Eof() ? fields : records[size_t(recNo - 1)];
    auto found = current.find(std::string(name));
    return found == current.end() ? std::string() : found->second;
  }
  void SetFieldText(std::string_view name, std::string_view text) override {
    log("Set " + std::string(name) + "=" + std::string(text));
    (Eof() ? fields : records[size_t(recNo - 1)])[std::string(name)] = std::string(text);
  }
  bool EvalLogical(std::string_view expression) override {
    log("EvalLogical " + std::string(expression));
    if (expression == "empty(ID)") return empty;
    if (failStoredCheck) throw std::runtime_error("Lesefehler");
    return !deletedElsewhere;
  }
  int TagArea(std::string_view tag) override { return tag == "ID" ? 1 : 0; }
  std::string TagKey(std::string_view tag) override { return tag == "ID" ? "ID" : ""; }
  bool AddTag(std::string_view, std::string_view) override { return false; }
  int SetOrder(int order) override {
    log("SetOrder " + std::to_string(order));
    return 0;
  }
  int IndexOrd() const override { return 1; }
  void Reindex() override { log("Reindex"); }
  int32_t Query(std::string_view) override { return 0; }
  void Pack() override { log("Pack"); }
  bool CopyStructureExtended(const std::filesystem::path&) override { return false; }
  bool CreateFrom(const std::filesystem::path&, const std::filesystem::path&, int) override { return false; }
  bool AppendFrom(const std::filesystem::path&, int, std::string_view) override { return false; }

 private:
  void log(std::string call) { calls.push_back(std::move(call)); }
};

}  // namespace surva
