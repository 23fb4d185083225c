/*
 * Copies a result set's rows into a read-only table. InitRecordLayout turns each result column
 * into a field and copies every row into Rows. After that, navigation moves CurrentRow and the
 * getters read typed values from that row's bytes. Record numbers, bookmarks and reads all share
 * CurrentRow, and outside the rows every getter returns an empty or zero value.
 */
#include "sql_memory_table.h"

#include <cstring>

#include "date_time.h"
#include "number_text.h"

namespace mxesql {

TSQLMemoryTable::TSQLMemoryTable(TTableStore* database, const std::string& tableName, TResultSet* resultSet)
    : TSQLBaseTable(database, false, true, tableName), ResultSet(resultSet) {
  Initialize(tableName);
}

TSQLMemoryTable::TSQLMemoryTable(TTableStore* database, const std::string& tableName,
                                 std::unique_ptr<TResultSet> resultSet)
    : TSQLMemoryTable(database, tableName, resultSet.get()) {
  // The delegated constructor already set ResultSet from this pointer; holding it here makes the
  // result set live as long as the table.
  ownedResultSet_ = std::move(resultSet);
}

TSQLMemoryTable::~TSQLMemoryTable() {
  Rows.clear();
  Fields.clear();
  Active = false;
}

void TSQLMemoryTable::CloseTable() {
  Rows.clear();
  FreeRecordLayout();
  WorkArea = -1;
  Active = false;
}

uint8_t* TSQLMemoryTable::GetRecordBuffer() {
  // Outside the rows (before any are copied, or after a move past either end) callers still get a
  // buffer, the shared RecordBuffer.
  if (CurrentRow < 0 || CurrentRow >= static_cast<int32_t>(Rows.size())) return RecordBuffer.data();
  return Rows[static_cast<size_t>(CurrentRow)].get();
}

void TSQLMemoryTable::InitRecordLayout(int32_t recordSize) {
  Fields.clear();
  for (int32_t c = 0; c < ResultSet->Fields.Count(); ++c) {
    const TqvField* column = ResultSet->Fields.Items(c);
    auto info = std::make_unique<TFieldInfo>();
    info->FieldName = column->FieldName;
    // A field's offset is its column's RowOffset plus two, measured within the row bytes copied
    // below.
    info->Offset = column->RowOffset + 2;
    info->Size = column->DataSize;
    switch (column->DataType) {
      case dtString:
        info->FieldType = ftCharacter;
        info->Width = column->DataSize;
        break;
      case dtCurrency:
        info->FieldType = ftCurrency;
        info->Decimals = 4;
        break;
      case dtFloat: info->FieldType = ftFloat; break;
      case dtDateTime: info->FieldType = ftDateTime; break;
      case dtLargeInt: info->FieldType = ftLargeInt; break;
      case dtInteger: info->FieldType = ftInteger; break;
      case dtBoolean:
        info->FieldType = ftLogical;
        // A logical value takes two bytes, which GetAsBoolean reads as an int16_t.
        info->Size = 2;
        break;
      default:
        info->FieldType = ftGuid;
        info->Size = 16;
        break;
    }
    AddFieldInfo(std::move(info));
  }
  TSQLBaseTable::InitRecordLayout(recordSize);
  Rows.clear();
  const size_t rowSize = static_cast<size_t>(ResultSet->RowSize);
  for (int32_t n = 1; n <= ResultSet->GetRecordCount(); ++n) {
    ResultSet->SetRecNo(n);
    auto copy = std::make_unique<uint8_t[]>(rowSize);
    std::memcpy(copy.get(), ResultSet->GetActiveRow(), rowSize);
    // AppendRecord leaves CurrentRow one past the new row, so GetRecNo() - 1 is that row's index.
    // After the first append Rows holds one row, CurrentRow is 1 and the copy goes to index 0.
    AppendRecord();
    Rows[static_cast<size_t>(GetRecNo() - 1)] = std::move(copy);
  }
  CurrentRow = 0;
}

void TSQLMemoryTable::SetActive(bool value) {
  if (!value) {
    CloseTable();
  } else if (Active) {
    // Re-activation copies no rows again: it drops the memory index items and selects the first
    // index before returning to the first row.
    IndexList.RemoveMemoryItems();
    MemoryIndexes->SetActiveIndex(0);
    First();
  } else {
    TSQLBaseTable::SetActive(true);
  }
}

const uint8_t* TSQLMemoryTable::valueAt(int32_t i) const {
  if (CurrentRow < 0 || CurrentRow >= static_cast<int32_t>(Rows.size())) return nullptr;
  return Rows[static_cast<size_t>(CurrentRow)].get() + FieldInfo(i).Offset;
}

std::string TSQLMemoryTable::GetAsString(int32_t i) {
  switch (GetFieldType(i)) {
    case ftInteger: return std::to_string(GetAsInteger(i));
    case ftLargeInt: return std::to_string(GetAsLargeInt(i));
    case ftFloat: return floatToStr(GetAsFloat(i));
    case ftDateTime: return formatDateTime("yyyymmdd hh:nn:ss.zzz", GetAsDateTime(i));
    case ftGuid: return GuidToString(GetAsGuid(i));
    case ftCurrency: return currencyToStr(GetAsCurrency(i));
    case ftLogical: return GetAsBoolean(i) ? "T" : "F";
    default: {
      // A text column's value names its text, which the result set keeps.
      const uint8_t* p = valueAt(i);
      if (p == nullptr) return {};
      std::string_view text = TResultSet::TextIn(p);
      while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
      return std::string(text);
    }
  }
}

double TSQLMemoryTable::GetAsFloat(int32_t i) {
  switch (GetFieldType(i)) {
    // An integer column's four bytes, not eight read as a double: a
    // comparison with a fraction reads its columns as floats.
    case ftInteger: return GetAsInteger(i);
    case ftLargeInt: return static_cast<double>(GetAsLargeInt(i));
    // Currency is stored as an integer with four decimals, so a stored 12345 reads as 1.2345.
    case ftCurrency: return static_cast<double>(GetAsCurrency(i)) / 10000.0;
    default: return value<double>(i);
  }
}

TGuid TSQLMemoryTable::GetAsGuid(int32_t i) {
  TGuid guid{};
  if (const uint8_t* p = valueAt(i)) std::memcpy(guid.data(), p, guid.size());
  return guid;
}

void TSQLMemoryTable::First() {
  CurrentRow = 0;
  BofFlag = EofFlag = false;
  BufferLoaded = false;
}

void TSQLMemoryTable::Last() {
  // An empty table leaves CurrentRow at -1, which valueAt treats as no row.
  CurrentRow = static_cast<int32_t>(Rows.size()) - 1;
  BofFlag = EofFlag = false;
  BufferLoaded = false;
}

void TSQLMemoryTable::Next() {
  ++CurrentRow;
  EofFlag = CurrentRow >= static_cast<int32_t>(Rows.size());
  // Past the end the current row stays the last one and only EofFlag marks the move. With three
  // rows, Next from row 2 sets CurrentRow to 3 and then back to 2.
  if (EofFlag) CurrentRow = static_cast<int32_t>(Rows.size()) - 1;
  BufferLoaded = false;
}

void TSQLMemoryTable::Prior() {
  --CurrentRow;
  BofFlag = CurrentRow < 0;
  if (BofFlag) CurrentRow = 0;
  BufferLoaded = false;
}

// A table without rows is at its end from the start, so a scan reads none.
bool TSQLMemoryTable::Eof() { return EofFlag || Rows.empty(); }

void TSQLMemoryTable::AppendRecord() {
  Rows.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(ResultSet->RowSize)));
  CurrentRow = static_cast<int32_t>(Rows.size());
}

}  // namespace mxesql
