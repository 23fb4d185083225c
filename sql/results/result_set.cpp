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

int16_t loadFlag(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void storeFlag(uint8_t* p, int16_t v) { std::memcpy(p, &v, sizeof v); }

int32_t loadBookmark(const uint8_t* row, size_t k) {
  int32_t v;
  std::memcpy(&v, row + 4 * k, sizeof v);
  return v;
}

void storeBookmark(uint8_t* row, size_t k, int32_t v) { std::memcpy(row + 4 * k, &v, sizeof v); }

}  // namespace

TResultSet::TResultSet(std::vector<TSQLBaseTable*> sourceTables)
    : Fields(this), SourceTables(std::move(sourceTables)) {
  BookmarkSize = 4 * static_cast<int32_t>(SourceTables.empty() ? 1 : SourceTables.size());
  RowSize = BookmarkSize;
}

TResultSet::~TResultSet() = default;

void TResultSet::Clear() { Fields.Clear(); }

void TResultSet::SetRecNo(int32_t n) {
  if (n == RecNo) return;
  if (n < 1 || n > GetRecordCount()) RaiseQueryErrorCode(kErrRecordRange);
  RecNo = n;
}

TqvField* TResultSet::AddField(const std::string& name, const std::string& searchName, bool isInternal,
                               int16_t castSize, int16_t castType, bool isHidden, int32_t sourceFieldIndex,
                               TSQLBaseTable* sourceTable, const TTableItem* tableItem, int32_t size,
                               uint8_t dataType) {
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
  field->Position = Fields.Count();
  field->SetFieldName(name);
  field->SearchName = searchName;
  field->SourceFieldIndex = sourceFieldIndex;
  field->IsHidden = isHidden;
  field->CastType = castType;
  field->CastSize = castSize;
  field->RowOffset = RowSize;
  switch (dataType) {
    case dtString:
      field->DataSize = std::clamp(size, 0, kMaxStringColumn);
      RowSize += field->DataSize + (field->DataSize % 2) + 2;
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
  try {
    Clear();
  } catch (...) {
    // Rows are freed below in any case.
  }
}

const uint8_t* TMemResultSet::RowAt(int32_t n) const {
  if (n < 1 || n > GetRecordCount()) return nullptr;
  return Rows[static_cast<size_t>(n - 1)];
}

bool TMemResultSet::LargeIntsFitInteger(const TqvField& field) const {
  for (const uint8_t* row : Rows) {
    int16_t present = 0;
    int64_t value = 0;
    std::memcpy(&present, row + field.RowOffset, sizeof present);
    std::memcpy(&value, row + field.RowOffset + 2, sizeof value);
    if (present != 0 && (value < INT32_MIN || value > INT32_MAX)) return false;
  }
  return true;
}

bool TMemResultSet::GetFieldData(int32_t column, void* buffer) {
  const uint8_t* row = GetActiveRow();
  if (row == nullptr) return false;
  const TqvField* field = Fields.Items(column);
  if (loadFlag(row + field->RowOffset) == 0) return false;
  int32_t length = field->DataSize;
  if (field->DataType == dtString && field->SourceTextWidth != 0) length = std::min(field->SourceTextWidth, field->DataSize);
  if (field->DataType == dtGuid) length = 16;
  std::memcpy(buffer, row + field->RowOffset + 2, static_cast<size_t>(length));
  return true;
}

void TMemResultSet::SetFieldData(int32_t column, const void* buffer) {
  if (buffer == nullptr) return;
  const TqvField& field = *Fields.Items(column);
  if (uint8_t* value = ValueToWrite(field)) std::memcpy(value, buffer, static_cast<size_t>(field.DataSize));
}

bool TMemResultSet::GetIsNull(int32_t column) {
  const uint8_t* row = GetActiveRow();
  if (row == nullptr) return false;
  return loadFlag(row + Fields.Items(column)->RowOffset) == 0;
}

void TMemResultSet::SetNull(int32_t column) {
  if (uint8_t* row = GetActiveRow()) storeFlag(row + Fields.Items(column)->RowOffset, 0);
}

void TMemResultSet::SortRows(TqvSortList& sortList) {
  std::vector<uint8_t*> sorted;
  sorted.reserve(Rows.size());
  for (int32_t n = 1; n <= sortList.GetCount(); ++n) {
    sortList.SetRecNo(n);
    const int32_t source = sortList.GetSourceRecNo();
    if (source < 1 || source > GetRecordCount() || Rows[static_cast<size_t>(source - 1)] == nullptr) continue;
    sorted.push_back(std::exchange(Rows[static_cast<size_t>(source - 1)], nullptr));
  }
  for (uint8_t* row : Rows)
    if (row != nullptr) arena_.Drop(row);
  Rows = std::move(sorted);
}

void TMemResultSet::WidenTextColumns(const std::vector<int32_t>& widths) {
  struct Widened {
    TqvField* field;
    int32_t offset, size;  // the new slot
  };
  std::vector<Widened> widened;
  int32_t rowSize = RowSize;
  for (size_t c = 0; c < widths.size() && c < static_cast<size_t>(Fields.Count()); ++c) {
    TqvField& field = *Fields.Items(static_cast<int32_t>(c));
    const int32_t width = std::min(widths[c], kMaxStringColumn);
    if (field.DataType != dtString || width <= field.DataSize) continue;
    widened.push_back({&field, rowSize, width});
    rowSize += width + width % 2 + 2;
  }
  if (widened.empty()) return;
  // Every wider row is taken before any row changes.
  std::vector<uint8_t*> wider;
  wider.reserve(Rows.size());
  try {
    for (uint8_t* row : Rows) wider.push_back(row != nullptr ? arena_.Take(static_cast<size_t>(rowSize)) : nullptr);
  } catch (...) {
    for (uint8_t* row : wider) arena_.Drop(row);
    throw;
  }
  for (size_t r = 0; r < Rows.size(); ++r) {
    const uint8_t* row = Rows[r];
    if (row == nullptr) continue;
    std::memcpy(wider[r], row, static_cast<size_t>(RowSize));
    // The flag and the text; the zero bytes behind it end the text.
    for (const Widened& w : widened)
      std::memcpy(wider[r] + w.offset, row + w.field->RowOffset, static_cast<size_t>(w.field->DataSize) + 2);
    arena_.Drop(Rows[r]);
    Rows[r] = wider[r];
  }
  for (const Widened& w : widened) {
    w.field->RowOffset = w.offset;
    w.field->DataSize = w.size;
    // A column taken from a text field shows the field's width: now its own.
    if (w.field->SourceTextWidth != 0) w.field->SourceTextWidth = std::max(w.field->SourceTextWidth, w.size);
  }
  RowSize = rowSize;
}

void TMemResultSet::KeepRows(const std::vector<int32_t>& rows) {
  std::vector<uint8_t*> kept;
  kept.reserve(rows.size());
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
  RecNo = -1;
}

void TMemResultSet::ClearRows() {
  auto release = [this] {
    Rows.clear();
    arena_.Clear();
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
  return RecNo;
}

void TMemResultSet::DeleteRow() {
  if (GetActiveRow() == nullptr) return;
  FreeRowBookmark();
  arena_.Drop(Rows[static_cast<size_t>(RecNo - 1)]);
  Rows.erase(Rows.begin() + (RecNo - 1));
  if (GetRecordCount() < RecNo) RecNo = GetRecordCount();
}

void TMemResultSet::Clear() {
  Fields.Clear();
  ClearRows();
}

void TMemResultSet::SetRowRecNo(int32_t recNo) {
  uint8_t* row = GetActiveRow();
  if (row == nullptr) return;
  FreeRowBookmark();
  storeBookmark(row, 0, recNo);
}

int32_t TMemResultSet::GetRowRecNo() {
  const uint8_t* row = GetActiveRow();
  return row == nullptr ? 0 : loadBookmark(row, 0);
}

void TMemResultSet::FreeRowBookmark() {
  uint8_t* row = GetActiveRow();
  if (row == nullptr) return;
  const int32_t bookmark = loadBookmark(row, 0);
  if (bookmark > 0 && BookmarkTable != nullptr) BookmarkTable->FreeBookmark(bookmark);
  storeBookmark(row, 0, 0);
}

void TMemResultSet::GotoRowSources() {
  const uint8_t* row = GetActiveRow();
  if (row == nullptr) return;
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
  const size_t count = static_cast<size_t>(BookmarkSize / 4);
  for (size_t k = 0; k < count; ++k) storeBookmark(row, k, 0);
}

}  // namespace mxesql
