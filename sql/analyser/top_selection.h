// TOP n with ORDER BY over a long scan: the rows that cannot be among the
// first n in the ORDER BY order are dropped while the scan runs, so that the
// rows kept, sorted and cut at the end, are the ones a sort of every row
// would give, in the same order (rows with equal keys in scan order).
#pragma once

#include <cstdint>
#include <vector>

#include "sort_keys.h"
#include "sort_list.h"

namespace mxesql {

class TExpression;

struct TopSelection {
  int32_t Limit = 0;                // the rows TOP keeps
  std::vector<int32_t> KeyColumns;  // result columns of the ORDER BY items, in order
  TMemSortList Probe;               // the key fields; its one row takes a new row's keys
  ColumnKeys ProbeKeys;
  // The first key field alone, laid out as in Probe and in Worst: it compares
  // the first keys of two such rows, which decide most rows without the rest.
  TMemSortList FirstKey;
  // The keys of the last row kept by the latest cut; a new row whose keys do
  // not sort before them comes after n rows already. Empty before a cut.
  std::vector<uint8_t> Worst;
  // The first key's expression when its key is the expression's number as
  // is (a float or integer column of a number): a row is then checked
  // against Worst before it is produced at all. Null otherwise.
  TExpression* FirstKeyValue = nullptr;
};

}  // namespace mxesql
