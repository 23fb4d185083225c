/*
 * Turns result columns into sort-list keys: AddColumnKey or AddGroupKey adds a key field typed
 * like the column, then AppendRowKeys walks the result rows, appending one sort row each and
 * filling every paired key through StoreColumnKey.
 */
#include "sort_keys.h"

#include <cmath>

namespace mxesql {

TSrtField* AddColumnKey(TqvSortList& list, const TqvField& column, bool descending) {
  return list.AddField(column.DataType, column.DataType == dtString ? column.DataSize : 0, descending);
}

TSrtField* AddGroupKey(TqvSortList& list, const TqvField& column) {
  return list.AddField(column.DataType, column.DataType == dtString ? column.DataSize : 0, false, true);
}

void StoreColumnKey(TSrtField& key, TqvField& column) {
  // A null leaves the key as it stands.
  if (column.GetIsNull()) return;
  switch (column.DataType) {
    // The key names the text the row keeps.
    case dtString:
      if (const uint8_t* value = column.ResultSet().StoredValue(column)) key.SetKeptText(TResultSet::KeptTextIn(value));
      break;
    case dtCurrency: key.SetAsCurrency(column.GetAsCurrency()); break;
    case dtLargeInt: key.SetAsLargeInt(column.GetAsLargeInt()); break;
    case dtInteger: key.SetAsInteger(column.GetAsInteger()); break;
    case dtBoolean: key.SetAsBoolean(column.GetAsBoolean()); break;
    case dtGuid: key.SetAsGuid(column.GetAsGuid()); break;
    // Every type not listed above is keyed as a float.
    default: key.SetAsFloat(column.GetAsFloat()); break;
  }
}

void AppendRowKeys(TqvSortList& list, TMemResultSet& rows, const ColumnKeys& keys) {
  const int32_t count = rows.GetRecordCount();
  // Rows are numbered from 1; the record must be current before the columns are read, and the sort
  // row appended before its keys are set.
  for (int32_t r = 1; r <= count; ++r) {
    rows.SetRecNo(r);
    list.AppendRow();
    list.SetSourceRecNo(r);
    for (const auto& [key, column] : keys) StoreColumnKey(*key, *column);
  }
}

}  // namespace mxesql
