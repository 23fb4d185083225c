/*
 * Keeps query result rows as byte blocks taken from an arena, each starting with one 4-byte
 * bookmark per source table, followed by each column's 2-byte present flag and its value bytes.
 * AddField places each new column at the current end of the row and grows RowSize, so every column
 * must be added before the first row is appended. A string column's slot holds only the address of
 * its text, which StoreText keeps in the arena, and every text write also widens the column. Slot
 * 0 of a row's bookmarks is also used as a stored record number, and a positive value there is
 * handed back to BookmarkTable whenever the row or its bookmark is dropped.
 */
#include "result_set.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "errors.h"
#include "sort_list.h"
#include "sql_base_table.h"
#include "statement_model.h"
#include "tokens.h"

namespace mxesql {
namespace {

constexpr int32_t kErrRecordRange = 523;

// Row offsets follow the column sizes and carry no alignment, so values are read and written
// through memcpy.
int16_t loadFlag(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void storeFlag(uint8_t* p, int16_t v) { std::memcpy(p, &v, sizeof v); }

// Reads the k-th 4-byte bookmark at the start of a row.
int32_t loadBookmark(const uint8_t* row, size_t k) {
  int32_t v;
  std::memcpy(&v, row + 4 * k, sizeof v);
  return v;
}

void storeBookmark(uint8_t* row, size_t k, int32_t v) { std::memcpy(row + 4 * k, &v, sizeof v); }

}  // namespace

TResultSet::TResultSet(std::vector<TSQLBaseTable*> sourceTables)
    : Fields(this), SourceTables(std::move(sourceTables)) {
  // A set without source tables still gets one slot, so bookmark slot 0 always exists; with 3
  // tables the columns start at byte 12.
  BookmarkSize = 4 * static_cast<int32_t>(SourceTables.empty() ? 1 : SourceTables.size());
  RowSize = BookmarkSize;
}

TResultSet::~TResultSet() = default;

void TResultSet::Clear() { Fields.Clear(); }

void TResultSet::SetRecNo(int32_t n) {
  // Setting the current number again returns before the range check.
  if (n == RecNo) return;
  if (n < 1 || n > GetRecordCount()) RaiseQueryErrorCode(kErrRecordRange);
  RecNo = n;
}

TqvField* TResultSet::AddField(const std::string& name, const std::string& searchName, bool isInternal,
                               int16_t castSize, int16_t castType, bool isHidden, int32_t sourceFieldIndex,
                               TSQLBaseTable* sourceTable, const TTableItem* tableItem, int32_t size,
                               uint8_t dataType) {
  // A cast decides the stored type; CHAR and VARCHAR also take the cast's size as the column size.
  switch (castType) {
    case tok::kVarchar:
    case tok::kCharacter:
      dataType = dtString;
      size = castSize;
      break;
    case 349: dataType = dtInteger; break;  // INTEGER
    case tok::kBoolean: dataType = dtBoolean; break;
    case tok::kDate:
    case tok::kDateTime: dataType = dtDateTime; break;
    case tok::kCurrency: dataType = dtCurrency; break;
    case tok::kDouble: dataType = dtFloat; break;
    case tok::kGuid: dataType = dtGuid; break;
    default: break;
  }
  TqvField* field = Fields.Add(dataType);
  if (tableItem != nullptr) {
    field->TableName = tableItem->TableName;
    field->TableAlias = tableItem->TableAlias;
  }
  field->IsInternal = isInternal;
  // Position is 1-based: the count after the column was appended.
  field->Position = Fields.Count();
  field->SetFieldName(name);
  field->SearchName = searchName;
  field->SourceFieldIndex = sourceFieldIndex;
  field->IsHidden = isHidden;
  field->CastType = castType;
  field->CastSize = castSize;
  // Example with one source table: an integer column goes at offset 4 and RowSize becomes 10; a
  // string column added next goes at 10 and RowSize becomes 20.
  field->RowOffset = RowSize;
  switch (dataType) {
    case dtString:
      field->DataSize = std::clamp(size, 0, kMaxStringColumn);
      // A declared size is the most a value keeps; any other size is a
      // width the column starts with, which longer texts widen.
      if (castType == tok::kVarchar || castType == tok::kCharacter) field->TextLimit = field->DataSize;
      // The row holds only the text's 8-byte address and the flag; the text's length never changes
      // the row size.
      RowSize += kTextSlot + 2;
      break;
    case dtInteger:
      field->DataSize = 4;
      RowSize += 6;
      break;
    case dtBoolean:
      field->DataSize = 2;
      RowSize += 4;
      break;
    case dtGuid:
      field->DataSize = 16;
      RowSize += 18;
      break;
    default:
      field->DataSize = 8;
      RowSize += 10;
      break;
  }
  field->SetSourceTable(sourceTable);
  // A column with no source field is hidden and keeps no table attributes; otherwise the
  // attributes are copied from the source table's field.
  if (sourceFieldIndex < 0 || sourceTable == nullptr) {
    field->IsHidden = true;
    field->DisplayName.clear();
    field->ReadOnly = field->Required = field->Identity = false;
    field->DefaultValue.clear();
    field->NumericAttr = 0;
  } else {
    field->DisplayName = sourceTable->GetFieldDisplayName(sourceFieldIndex);
    field->ReadOnly = sourceTable->GetFieldIsReadOnly(sourceFieldIndex);
    field->Required = sourceTable->GetFieldIsRequired(sourceFieldIndex);
    field->DefaultValue = sourceTable->GetFieldDefault(sourceFieldIndex);
    field->NumericAttr = sourceTable->GetFieldNumericAttr(sourceFieldIndex);
    field->Identity = sourceTable->GetFieldIsIdentity(sourceFieldIndex);
    field->Indexed = sourceTable->GetFieldIsIndexed(sourceFieldIndex);
    field->IsHidden = sourceTable->GetFieldIsHidden(sourceFieldIndex);
  }
  return field;
}

TMemResultSet::~TMemResultSet() {
  // A destructor must not throw; ClearRows releases the rows and texts before rethrowing, so only
  // the error is lost here.
  try {
    Clear();
  } catch (...) {
    // Rows are freed below in any case.
  }
}

// Takes a 1-based number; nullptr outside 1..count.
const uint8_t* TMemResultSet::RowAt(int32_t n) const {
  if (n < 1 || n > GetRecordCount()) return nullptr;
  return Rows[static_cast<size_t>(n - 1)];
}

// For each 64-bit integer column, scans every row and sets HoldsWideValues on the first present
// value outside int32 range, e.g. 3000000000 > 2147483647; null values are skipped.
void TMemResultSet::SettleLayout() {
  for (int32_t c = 0; c < Fields.Count(); ++c) {
    TqvField& field = *Fields.Items(c);
    field.HoldsWideValues = false;
    if (field.DataType != dtLargeInt) continue;
    for (const uint8_t* row : Rows) {
      int16_t present = 0;
      int64_t value = 0;
      std::memcpy(&present, row + field.RowOffset, sizeof present);
      std::memcpy(&value, row + field.RowOffset + 2, sizeof value);
      if (present != 0 && (value < INT32_MIN || value > INT32_MAX)) {
        field.HoldsWideValues = true;
        break;
      }
    }
  }
}

// False when there is no active row or the present flag is 0, with the buffer left untouched.
bool TMemResultSet::GetFieldData(int32_t column, void* buffer) {
  const uint8_t* row = GetActiveRow();
  if (row == nullptr) return false;
  const TqvField* field = Fields.Items(column);
  if (loadFlag(row + field->RowOffset) == 0) return false;
  if (field->DataType == dtString) {
    // The text and zero bytes to the width a read takes (a field's, or the
    // column's own).
    const std::string_view text = TextIn(row + field->RowOffset + 2);
    // Example: DataSize 20, SourceTextWidth 10 and a 12-byte text give 10 bytes and no zero
    // padding; the buffer must hold the width.
    size_t width = static_cast<size_t>(field->DataSize);
    if (field->SourceTextWidth != 0) width = std::min(width, static_cast<size_t>(field->SourceTextWidth));
    const size_t length = std::min(text.size(), width);
    std::memcpy(buffer, text.data(), length);
    std::memset(static_cast<uint8_t*>(buffer) + length, 0, width - length);
    return true;
  }
  const int32_t length = field->DataType == dtGuid ? 16 : field->DataSize;
  std::memcpy(buffer, row + field->RowOffset + 2, static_cast<size_t>(length));
  return true;
}

void TMemResultSet::SetFieldData(int32_t column, const void* buffer) {
  // A null buffer writes nothing; it does not make the value null.
  if (buffer == nullptr) return;
  TqvField& field = *Fields.Items(column);
  // A text given as the column's width of bytes, ending at its first zero.
  if (field.DataType == dtString) {
    const auto* text = static_cast<const char*>(buffer);
    // The text ends at its first zero or after DataSize bytes, whichever comes first.
    StoreText(field, std::string_view(text, strnlen(text, static_cast<size_t>(field.DataSize))));
    return;
  }
  if (uint8_t* value = ValueToWrite(field)) std::memcpy(value, buffer, static_cast<size_t>(field.DataSize));
}

void TMemResultSet::StoreText(TqvField& field, std::string_view text) {
  uint8_t* value = ValueToWrite(field);
  if (value == nullptr) return;
  // A text written into a row other than the last one interleaves with the last row's texts, so
  // DeleteRow can no longer give them back.
  if (RecNo != GetRecordCount()) textsOfLastRowOnly_ = false;
  // Example: a VARCHAR(5) column keeps "abcde" out of "abcdefg".
  if (text.size() > static_cast<size_t>(field.TextLimit)) text = text.substr(0, static_cast<size_t>(field.TextLimit));
  // A text written again is kept anew: copies of the row (a table over the
  // rows) still name the old one.
  const uint8_t* kept = arena_.KeepText(text);
  std::memcpy(value, &kept, sizeof kept);
  // The width grows to the kept length, not the given one.
  field.widenTo(static_cast<int32_t>(text.size()));
}

void TMemResultSet::AppendCopyOf(const TMemResultSet& from, int32_t n) {
  const uint8_t* source = from.RowAt(n);
  AppendRow();
  uint8_t* row = GetActiveRow();
  // The row is appended even when the source number is out of range.
  if (source == nullptr || row == nullptr) return;
  // Bookmarks are copied along with the values.
  std::memcpy(row, source, static_cast<size_t>(std::min(RowSize, from.RowSize)));
  for (int32_t c = 0; c < Fields.Count(); ++c) {
    TqvField& field = *Fields.Items(c);
    // Copied text addresses still point into the other set's arena, so each present text is kept
    // again here; source texts are read at this set's offsets, so both layouts must match.
    if (field.DataType != dtString || loadFlag(row + field.RowOffset) == 0) continue;
    StoreText(field, TextIn(source + field.RowOffset + 2));
  }
}

bool TMemResultSet::GetIsNull(int32_t column) {
  const uint8_t* row = GetActiveRow();
  // Without an active row the value counts as not null.
  if (row == nullptr) return false;
  return loadFlag(row + Fields.Items(column)->RowOffset) == 0;
}

void TMemResultSet::SetNull(int32_t column) {
  if (uint8_t* row = GetActiveRow()) storeFlag(row + Fields.Items(column)->RowOffset, 0);
}

void TMemResultSet::SortRows(TqvSortList& sortList) {
  std::vector<uint8_t*> sorted;
  sorted.reserve(Rows.size());
  // Rows come out in the sort list's order; numbers out of range or already taken (the slot was
  // nulled by the exchange) are skipped.
  for (int32_t n = 1; n <= sortList.GetCount(); ++n) {
    sortList.SetRecNo(n);
    const int32_t source = sortList.GetSourceRecNo();
    if (source < 1 || source > GetRecordCount() || Rows[static_cast<size_t>(source - 1)] == nullptr) continue;
    sorted.push_back(std::exchange(Rows[static_cast<size_t>(source - 1)], nullptr));
  }
  // Rows that the list never named are dropped.
  for (uint8_t* row : Rows)
    if (row != nullptr) arena_.Drop(row);
  Rows = std::move(sorted);
}

void TMemResultSet::KeepRows(const std::vector<int32_t>& rows) {
  std::vector<uint8_t*> kept;
  kept.reserve(rows.size());
  // Rows are kept in the order given, and duplicates are skipped.
  for (int32_t n : rows) {
    if (n < 1 || n > GetRecordCount() || Rows[static_cast<size_t>(n - 1)] == nullptr) continue;
    kept.push_back(std::exchange(Rows[static_cast<size_t>(n - 1)], nullptr));
  }
  for (uint8_t* row : Rows) {
    if (row == nullptr) continue;
    const int32_t bookmark = loadBookmark(row, 0);
    if (bookmark > 0 && BookmarkTable != nullptr) BookmarkTable->FreeBookmark(bookmark);
    arena_.Drop(row);
  }
  Rows = std::move(kept);
  // No row is current after this.
  RecNo = -1;
  textsOfLastRowOnly_ = false;
}

void TMemResultSet::ClearRows() {
  // Runs on both paths, so a throwing FreeBookmark still leaves no rows and an empty arena.
  auto release = [this] {
    Rows.clear();
    arena_.Clear();
    textsOfLastRowOnly_ = false;
  };
  try {
    for (uint8_t* row : Rows) {
      if (row == nullptr || BookmarkTable == nullptr) continue;
      const int32_t bookmark = loadBookmark(row, 0);
      if (bookmark > 0) BookmarkTable->FreeBookmark(bookmark);
    }
  } catch (...) {
    release();
    throw;
  }
  release();
}

int32_t TMemResultSet::AppendRow() {
  uint8_t* row = arena_.Take(static_cast<size_t>(RowSize));  // may refuse: nothing is appended then
  Rows.push_back(row);
  RecNo = GetRecordCount();
  // Marks the arena position so that texts stored from here on belong to this row alone.
  lastRowTexts_ = arena_.Here();
  textsOfLastRowOnly_ = true;
  return RecNo;
}

void TMemResultSet::DeleteRow() {
  if (GetActiveRow() == nullptr) return;
  const bool last = RecNo == GetRecordCount();
  FreeRowBookmark();
  arena_.Drop(Rows[static_cast<size_t>(RecNo - 1)]);
  Rows.erase(Rows.begin() + (RecNo - 1));
  // Only the last row's own texts, stored after its mark, can be given back to the arena.
  if (last && textsOfLastRowOnly_) arena_.GiveBackTo(lastRowTexts_);
  textsOfLastRowOnly_ = false;
  // Example: deleting row 3 of 3 makes row 2 current; deleting the only row leaves RecNo 0.
  if (GetRecordCount() < RecNo) RecNo = GetRecordCount();
}

void TMemResultSet::Clear() {
  Fields.Clear();
  ClearRows();
}

void TMemResultSet::SetRowRecNo(int32_t recNo) {
  uint8_t* row = GetActiveRow();
  if (row == nullptr) return;
  // Slot 0 is released first, so a bookmark it held is freed before being overwritten by the
  // number.
  FreeRowBookmark();
  storeBookmark(row, 0, recNo);
}

int32_t TMemResultSet::GetRowRecNo() {
  const uint8_t* row = GetActiveRow();
  // Reads slot 0; 0 when there is no active row.
  return row == nullptr ? 0 : loadBookmark(row, 0);
}

void TMemResultSet::FreeRowBookmark() {
  uint8_t* row = GetActiveRow();
  if (row == nullptr) return;
  const int32_t bookmark = loadBookmark(row, 0);
  // Only a positive value counts as a held bookmark.
  if (bookmark > 0 && BookmarkTable != nullptr) BookmarkTable->FreeBookmark(bookmark);
  storeBookmark(row, 0, 0);
}

void TMemResultSet::GotoRowSources() {
  const uint8_t* row = GetActiveRow();
  if (row == nullptr) return;
  // Moves table k to the bookmark in slot k.
  for (size_t k = 0; k < SourceTables.size(); ++k) SourceTables[k]->GotoBookmark(loadBookmark(row, k));
}

void TMemResultSet::SaveRowSources() {
  uint8_t* row = GetActiveRow();
  if (row == nullptr) return;
  // Every position is written over (a row of no table holds one 0); only
  // a bookmark the row holds is freed first, as clearing would.
  if (loadBookmark(row, 0) > 0) FreeRowBookmark();
  if (SourceTables.empty()) storeBookmark(row, 0, 0);
  for (size_t k = 0; k < SourceTables.size(); ++k) storeBookmark(row, k, SourceTables[k]->GetBookmark());
}

void TMemResultSet::ClearRowSources() {
  uint8_t* row = GetActiveRow();
  if (row == nullptr) return;
  FreeRowBookmark();
  // Example: 3 tables give 12 / 4 = 3 slots to zero.
  const size_t count = static_cast<size_t>(BookmarkSize / 4);
  for (size_t k = 0; k < count; ++k) storeBookmark(row, k, 0);
}

}  // namespace mxesql
