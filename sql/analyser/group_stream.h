// Groups formed while the scan runs: a row that joins a group is added to the
// group's accumulators and dropped, so that only the first row of each group
// is kept. The groups are the ones the sort of every row by the GROUP BY keys
// gives: rows with equal keys in scan order, and a new group wherever a row's
// keys differ byte for byte from its group's first row (texts that differ
// only in case, for instance), in the sort's order at the end. A text key
// names the text its row keeps: the keys live no longer than the rows.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "aggregate_value.h"
#include "sort_keys.h"
#include "sort_list.h"
#include "sparse_list.h"
#include "statement_model.h"

namespace mxesql {

// One aggregate with the argument column it reads and the totals it writes.
struct AggregateSlot {
  const TAggregateItem* Item;
  TqvField* Argument;
  const AggregateValue* Value;
  TAggSparseList* Totals;
};

// The values each DISTINCT aggregate has met in the current group.
using DistinctValues = std::map<const TAggregateItem*, std::set<std::string>>;

struct GroupStream {
  // The key images of the groups, RowSize bytes each in the order the
  // groups were made (group g at g - 1): each group's keys are kept once.
  struct KeyRows {
    std::vector<uint8_t> Bytes;
    size_t RowSize = 0;
    const uint8_t* Row(int32_t group) const { return Bytes.data() + static_cast<size_t>(group - 1) * RowSize; }
  };
  // A class of groups whose keys compare equal is found by a hash of its
  // keys as the sort compares them (a text as the collation folds it) and
  // named by one of its groups; a row's keys are looked up in place.
  struct ClassHash {
    using is_transparent = void;
    const TqvSortList* Keys;
    const KeyRows* Rows;
    size_t operator()(int32_t group) const { return Keys->HashKeys(Rows->Row(group)); }
    size_t operator()(const uint8_t* keys) const { return Keys->HashKeys(keys); }
  };
  struct ClassEqual {
    using is_transparent = void;
    const TqvSortList* Keys;
    const KeyRows* Rows;
    bool same(const uint8_t* a, const uint8_t* b) const { return Keys->CompareRows(a, b) == 0; }
    bool operator()(int32_t a, int32_t b) const { return same(Rows->Row(a), Rows->Row(b)); }
    bool operator()(const uint8_t* a, int32_t b) const { return same(a, Rows->Row(b)); }
    bool operator()(int32_t a, const uint8_t* b) const { return same(Rows->Row(a), b); }
  };

  GroupStream() : Classes(64, ClassHash{&Probe, &GroupKeys}, ClassEqual{&Probe, &GroupKeys}) {}
  GroupStream(const GroupStream&) = delete;
  GroupStream& operator=(const GroupStream&) = delete;

  std::vector<AggregateSlot> Slots;
  std::vector<int32_t> NeededColumns;  // the key and argument columns
  TMemSortList Probe;                  // the GROUP BY keys; its one row takes a new row's keys
  ColumnKeys ProbeKeys;
  KeyRows GroupKeys;
  // Per class of equal keys (named by its first group), the group the next
  // row of that class may join: the one made last.
  std::unordered_map<int32_t, int32_t, ClassHash, ClassEqual> Classes;
  DistinctValues Unused;  // no DISTINCT aggregate streams
  // A key the sort cannot order (not a number): the rows must be grouped
  // after the scan instead.
  bool Failed = false;

  int32_t GroupCount() const {
    return GroupKeys.RowSize == 0 ? 0 : static_cast<int32_t>(GroupKeys.Bytes.size() / GroupKeys.RowSize);
  }
};

}  // namespace mxesql
