// Result columns as keys of a sort list: a key field typed like the column,
// and the column's value in the current row written into the key of the sort
// list's current row (a null value leaves the key empty; a text key names the
// text the row keeps, so the list must not outlive the result set's rows).
// Keys that group rows (GROUP BY, DISTINCT, UNION) keep a null apart from
// every value, as a condition does; ORDER BY sorts it as the empty value.
#pragma once

#include <utility>
#include <vector>

#include "result_field.h"
#include "result_set.h"
#include "sort_list.h"

namespace mxesql {

// Key fields of a sort list, each with the result column it is filled from.
using ColumnKeys = std::vector<std::pair<TSrtField*, TqvField*>>;

TSrtField* AddColumnKey(TqvSortList& list, const TqvField& column, bool descending);
TSrtField* AddGroupKey(TqvSortList& list, const TqvField& column);
void StoreColumnKey(TSrtField& key, TqvField& column);

// Appends one sort row per row of `rows`, its source number the row number,
// its keys the row's values of the key columns.
void AppendRowKeys(TqvSortList& list, TMemResultSet& rows, const ColumnKeys& keys);

}  // namespace mxesql
