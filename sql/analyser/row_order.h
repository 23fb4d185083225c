// The rows of a result set in the order of some of its columns, as a sort
// list of the columns' keys orders them (sort_keys.h), and equal keys found
// again, read from the rows themselves: an ORDER BY over many rows builds no
// list of keys beside them, only an entry per row with the row's number and
// the first characters of its first text key, which decide most comparisons
// without reading the text; a DISTINCT hashes each row's keys.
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

// The rows of a result set offered so far that hold distinct values of
// some keys: texts byte for byte, numbers by their value (0 and -0 alike), a
// null only as a null. A row is found among them through a hash of its
// values: one look-up per row, however many rows are equal. The rows are
// named by their numbers, which must not change while the set is in use.
class DistinctRows {
 public:
  explicit DistinctRows(std::vector<RowKey> keys) : keys_(std::move(keys)), slots_(16) {}
  // True when row r (1-based) holds values no row offered before holds; it
  // is then one of the set.
  bool IsFirst(const TMemResultSet& rows, int32_t r);

 private:
  struct Slot {
    uint64_t hash = 0;
    int32_t row = 0;  // 0: empty
  };
  void grow();

  std::vector<RowKey> keys_;
  std::vector<Slot> slots_;  // at most half full
  size_t count_ = 0;
};

// The numbers (1-based, ascending) of the first row of each set of rows
// that hold the same values of the keys.
std::vector<int32_t> FirstOfEqualRows(const TMemResultSet& rows, const std::vector<RowKey>& keys);

}  // namespace mxesql
