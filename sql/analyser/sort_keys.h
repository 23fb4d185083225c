// Result columns as keys of a sort list: a key field typed and sized like
// the column, and the column's value in the current row written into the
// key of the sort list's current row (a null value leaves the key empty).
#pragma once

#include "result_field.h"
#include "sort_list.h"

namespace mxesql {

TSrtField* AddColumnKey(TqvSortList& list, const TqvField& column, bool descending);
void StoreColumnKey(TSrtField& key, TqvField& column);

}  // namespace mxesql
