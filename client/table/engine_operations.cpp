// Engine-level operations the dataset side of the table builds on: counts,
// field widths, the encryption test, and the engine query that carries the
// dataset's filter text.
#include "table/area_restore.h"
#include "table/vantor_table.h"

namespace vantor {

bool TVantorTable::IsEncrypted(int16_t iFileOrRec) {
  if (iWA <= 0) RaiseTableError("Cannot perform this operation on a closed table");
  eng_Select(iWA);
  return eng_IsEncrypted(iFileOrRec) != 0;
}

void TVantorTable::RefreshCount() {
  if (iWA <= 0) return;
  eng_Select(iWA);
  FRecCount = eng_RecCount();
  switch (FSequencedCount) {
    case TSequencedCount::scAllCount: FRowCount = eng_Count(); break;
    case TSequencedCount::scFilterOnlyCount: FRowCount = eng_QueryRecCount(); break;
    case TSequencedCount::scRawCount: FRowCount = FRecCount; break;
  }
  FCountNeedsRefresh = false;
}

int32_t TVantorTable::RecCount() {
  if (iWA <= 0) return 0;
  eng_Select(iWA);
  RefreshCount();
  return FRecCount;
}

int32_t TVantorTable::Count() {
  if (iWA <= 0) return 0;
  eng_Select(iWA);
  return eng_Count();
}

int16_t TVantorTable::FieldWidth(const std::string& name) {
  if (iWA <= 0) return 0;
  eng_Select(iWA);
  return eng_FieldWidth(name.c_str());
}

std::string TVantorTable::DBFilter() {
  if (iWA <= 0) return {};
  eng_Select(iWA);
  const char* filter = eng_DBFilter();
  return filter != nullptr ? filter : "";
}

int32_t TVantorTable::QueryRecCount() {
  if (iWA <= 0) return 0;
  eng_Select(iWA);
  return eng_QueryRecCount();
}

int32_t TVantorTable::Query(const std::string& value) {
  if (iWA <= 0) return 0;
  eng_Select(iWA);
  const std::string text = value.size() == 1 && value[0] == '\0' ? std::string() : value;
  if (FSpeedMode) return eng_Query(text.c_str());
  if (!text.empty() && eng_EvalTest(text.c_str()) != 3) RaiseTableError("Invalid Query Expression\r\r" + text);
  BeforeMove();
  // A query whose first record cannot be reached does not stay in force.
  AreaRestore restore(*this);
  restore.KeepQuery(DBFilter());
  const int32_t result = eng_Query(text.c_str());
  // The engine sets the query without moving; the dataset starts at its first record.
  eng_GoTop();
  setRecordInfo(ActiveBuffer(), eng_RecNo(),
                eng_Eof() != 0 ? vcl::TBookmarkFlag::bfEOF : vcl::TBookmarkFlag::bfCurrent);
  FRecNo = result;
  FCountNeedsRefresh = true;
  Resync({});
  restore.Forget();
  AfterMove();
  return result;
}

void TVantorTable::ApplyFilterText(const std::string& text, bool filtered) {
  if (iWA > 0 && Active()) Query(filtered ? text : std::string());
}

// The text and the flag are stored once the engine took the query they
// make: one it refuses leaves both, and the query in force, as they were.
void TVantorTable::SetFilterText(std::string text) {
  ApplyFilterText(text, FFiltered);
  FFilterStr = text;
  vcl::TDataSet::SetFilterText(std::move(text));
}

void TVantorTable::SetFiltered(bool value) {
  ApplyFilterText(FFilterStr, value);
  vcl::TDataSet::SetFiltered(value);
  FFiltered = value;
}

}  // namespace vantor
