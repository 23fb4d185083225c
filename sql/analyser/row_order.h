// The rows of a result set in the order of some of its columns, as a sort
// list of the columns' keys orders them (sort_keys.h), and equal keys found
// again, read from the rows themselves: an ORDER BY or a DISTINCT over many
// rows builds no list of keys beside them, only an entry per row with the
// row's number and the first characters of its first text key, which decide
// most comparisons without reading the text.
#pragma once

#include <cstdint>
#include <vector>

#include "result_set.h"

namespace mxesql {

struct RowKey {
  const TqvField* Column;
  bool Desc = false;
  // A null sorts right before the empty value or zero and equals only a
  // null (GROUP BY, DISTINCT); otherwise it sorts as that value (ORDER BY).
  bool NullsApart = false;
};

// Puts the rows in key order: by the first key, then by the second among
// rows equal in the first, and so on; rows equal in every key keep the order
// they have. No row is current afterwards.
void SortRows(TMemResultSet& rows, const std::vector<RowKey>& keys);

// The numbers (1-based) of the rows in that order, the rows left as they are.
std::vector<int32_t> OrderedRows(const TMemResultSet& rows, const std::vector<RowKey>& keys);

// Whether rows a and b (1-based) hold the same value of every key, texts
// byte for byte.
bool SameKeyValues(const TMemResultSet& rows, const std::vector<RowKey>& keys, int32_t a, int32_t b);

}  // namespace mxesql
