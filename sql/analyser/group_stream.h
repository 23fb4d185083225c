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
  // The classes of groups whose keys compare equal, found by a hash of
  // their keys as the sort compares them (a text as the collation folds it):
  // open addressing over slots that keep the hash, so that a lookup reads
  // one slot array and the key rows it compares, and growing moves no key.
  class ClassTable {
   public:
    struct Slot {
      uint64_t Hash = 0;
      int32_t First = 0;   // the class's first group, whose keys name it; 0: empty
      int32_t Latest = 0;  // the group the next row of the class may join: the one made last
    };
    // The slot of the class whose keys `equal` finds equal, or the empty
    // slot where it goes.
    template <class Equal>
    Slot& Find(uint64_t hash, Equal&& equal) {
      if (slots_.empty()) slots_.resize(64);
      const size_t mask = slots_.size() - 1;
      for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.First == 0 || (slot.Hash == hash && equal(slot.First))) return slot;
      }
    }
    // Fills the empty slot Find gave for a new class.
    void Take(Slot& slot, uint64_t hash, int32_t group) {
      slot = {hash, group, group};
      if (++used_ * 2 > slots_.size()) grow();
    }
    void Clear() {
      std::vector<Slot>().swap(slots_);
      used_ = 0;
    }

   private:
    void grow() {
      std::vector<Slot> old(slots_.size() * 2);
      old.swap(slots_);
      const size_t mask = slots_.size() - 1;
      for (const Slot& slot : old) {
        if (slot.First == 0) continue;
        size_t at = static_cast<size_t>(slot.Hash) & mask;
        while (slots_[at].First != 0) at = (at + 1) & mask;
        slots_[at] = slot;
      }
    }
    std::vector<Slot> slots_;  // a power of two of them, at most half in use
    size_t used_ = 0;
  };

  GroupStream() = default;
  GroupStream(const GroupStream&) = delete;
  GroupStream& operator=(const GroupStream&) = delete;

  std::vector<AggregateSlot> Slots;
  std::vector<int32_t> NeededColumns;  // the key and argument columns
  TMemSortList Probe;                  // the GROUP BY keys; its one row takes a new row's keys
  ColumnKeys ProbeKeys;
  KeyRows GroupKeys;
  ClassTable Classes;
  DistinctValues Unused;  // no DISTINCT aggregate streams
  // A key the sort cannot order (not a number): the rows must be grouped
  // after the scan instead.
  bool Failed = false;

  int32_t GroupCount() const {
    return GroupKeys.RowSize == 0 ? 0 : static_cast<int32_t>(GroupKeys.Bytes.size() / GroupKeys.RowSize);
  }
};

}  // namespace mxesql
