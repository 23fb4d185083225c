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
#include <string_view>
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
  // Orders key images as the sort of the rows would; a row's keys are
  // looked up in place, without a copy.
  struct KeyOrder {
    using is_transparent = void;
    const TqvSortList* Keys;
    bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
      return Keys->CompareRows(a.data(), b.data()) < 0;
    }
    bool operator()(const uint8_t* a, const std::vector<uint8_t>& b) const { return Keys->CompareRows(a, b.data()) < 0; }
    bool operator()(const std::vector<uint8_t>& a, const uint8_t* b) const { return Keys->CompareRows(a.data(), b) < 0; }
  };
  // Rows whose keys compare equal: the group the next such row may join.
  struct KeyClass {
    int32_t Group = 0;               // 1-based, in the order groups were made
    std::vector<uint8_t> HeadKeys;   // the key image of that group's first row
  };

  explicit GroupStream() : Classes(KeyOrder{&Probe}) {}

  std::vector<AggregateSlot> Slots;
  std::vector<int32_t> NeededColumns;  // the key and argument columns
  TMemSortList Probe;                  // the GROUP BY keys; its one row takes a new row's keys
  ColumnKeys ProbeKeys;
  std::map<std::vector<uint8_t>, KeyClass, KeyOrder> Classes;
  // Keys whose values are equal exactly when their bytes are (numbers other
  // than floats, truth values, GUIDs): a class is one group, found by its
  // bytes after the source number.
  struct BytesHash {
    using is_transparent = void;
    size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
  };
  bool ExactKeys = true;
  std::unordered_map<std::string, int32_t, BytesHash, std::equal_to<>> ExactGroups;
  std::vector<std::vector<uint8_t>> GroupKeys;  // per group, in the order made
  DistinctValues Unused;                        // no DISTINCT aggregate streams
  // A key the sort cannot order (not a number): the rows must be grouped
  // after the scan instead.
  bool Failed = false;
};

}  // namespace mxesql
