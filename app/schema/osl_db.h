// Changes of a table's structure and of one field in every record, on any
// open table: new fields added to a table that keeps all its records, a
// value written into every record, one field copied into another.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "survey/survey_table.h"

namespace surva {

// A failed structure change; the text (cp1252) says what went wrong. The
// table is open shared again and holds what it held before.
class ESchemaChange : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One field to add. A numeric field declared with length 0 is made
// kDefaultNumericWidth wide (a rating needs one digit).
struct TFieldData {
  std::string fieldname;
  std::string fieldtype;  // the xBase type letter
  int fieldlen = 0;
  int fielddec = 0;
  std::string defValue;  // meant for the existing records; the caller writes it
};

inline constexpr int kDefaultNumericWidth = 1;

// Appends the fields to the table's structure, keeping every record and
// the structural index's tags. The table (open, at `folder`/`tableName`)
// is taken exclusively first; the old file stays as tableName + ".bak"
// (".bak1", ".bak2" ... when taken). On any failure the original table is
// put back and ESchemaChange is thrown. The table is open shared on return.
void AddTableFields(SurveyTable& table, const std::filesystem::path& folder, const std::string& tableName,
                    const std::vector<TFieldData>& fields);

// Writes `value` into the field of every visible record, in natural order;
// afterwards the table is back on its record and order, also after a failure.
void SetFieldForAllRecords(SurveyTable& table, std::string_view fieldName, std::string_view value);
// Copies fromField into toField in every visible record, the same way.
void CopyFieldForAllRecords(SurveyTable& table, std::string_view fromField, std::string_view toField);

// Whether the open table has a field of that name (any case).
bool HasField(const SurveyTable& table, std::string_view fieldName);

}  // namespace surva
