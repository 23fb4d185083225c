// The memo blocks the records of an NZR table hold, so that a write through
// a damaged memo file never takes, frees or overwrites another record's memo.
// The table file is read once, when a memo write first asks, and kept up to
// date from then on at the cost of the work done: the records this area
// writes are read again, records added since are read, and everything is
// read again once the memo file shows another writer's change or the table
// lost records.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "area/table_area.h"
#include "mxe_driver.h"
#include "nzr/memo/memo_owners.h"

namespace mxe::nzr {

// Blocks [first, end) of one memo.
using BlockExtent = std::pair<uint32_t, uint32_t>;

// The extents of the memos the table file's records refer to, by record.
class MemoOwnerIndex {
 public:
  // Brings the index up to the table file as it is now. `memoChanges` is the
  // memo file's count of other writers' changes (read under its lock);
  // `zmtBlockSize` 0 reads the fields as DBT references.
  void refresh(WORKAREA* area, driver::TableArea& table, uint32_t zmtBlockSize, uint64_t memoChanges);
  // Record `recNo` was written (or its write failed): it is read again at the next refresh.
  void recordWritten(int32_t recNo);

  // True when a memo of a record other than `skip` lies on one of the blocks [first, end).
  bool held(uint64_t first, uint64_t end, int32_t skip) const;
  // The first block of the nearest memo of a record other than `skip` that
  // starts below `block`; 0 when none does.
  uint32_t startBelow(uint32_t block, int32_t skip) const;

  // The extent of the memo in `bytes` (a field of `fieldLength` bytes), if it refers to one.
  static bool extentOf(const uint8_t* bytes, uint16_t fieldLength, uint32_t zmtBlockSize, BlockExtent& extent);

 private:
  struct Entry {
    uint32_t first;
    int32_t record;
    uint32_t slot;  // the memo field's place among the record's memo fields
    uint32_t end;
    bool operator<(const Entry& other) const {
      return std::tie(first, record, slot) < std::tie(other.first, other.record, other.slot);
    }
  };
  void rebuild(WORKAREA* area, driver::TableArea& table, int32_t count);
  // Reads records [first, last] from the table file and puts their memos in.
  void readRecords(WORKAREA* area, driver::TableArea& table, int32_t first, int32_t last);
  void put(int32_t record, const uint8_t* image);

  bool built_ = false;
  uint32_t blockSize_ = 0;
  uint64_t memoChanges_ = 0;
  bool scrambled_ = false;
  std::vector<std::pair<uint16_t, uint16_t>> fields_;  // offset and length of each memo field
  int32_t records_ = 0;                                 // records read so far
  std::set<Entry> entries_;
  std::vector<BlockExtent> byRecord_;  // records_ * fields_.size(), {0, 0} for none
  // The most blocks one extent covers: an extent that reaches a block starts
  // at most this far below it.
  uint32_t longest_ = 0;
  std::vector<int32_t> written_;
};

// What one memo write asks: the memo being written is the one in `field`;
// every other memo field of the current record (as the record buffer holds
// it) and the memos of the table's other records are owners.
class RecordMemoOwners final : public memo::MemoOwners {
 public:
  // `memoChanges` gives the memo file's count of other writers' changes at
  // the moment it is asked (after the write has read the header again).
  RecordMemoOwners(WORKAREA* area, driver::TableArea& table, const uint8_t* field, uint32_t zmtBlockSize,
                   MemoOwnerIndex& index, std::function<uint64_t()> memoChanges)
      : area_(area),
        table_(table),
        field_(field),
        blockSize_(zmtBlockSize),
        index_(index),
        memoChanges_(std::move(memoChanges)) {}

  bool held(uint32_t first, uint32_t count) override;
  uint32_t startBelow(uint32_t block) override;

 private:
  void prepare();

  WORKAREA* area_;
  driver::TableArea& table_;
  const uint8_t* field_;
  uint32_t blockSize_;
  MemoOwnerIndex& index_;
  std::function<uint64_t()> memoChanges_;
  bool prepared_ = false;
  int32_t skip_ = 0;                  // the record whose buffer stands for its image in the file
  std::vector<BlockExtent> current_;  // the other memos of that record's buffer
};

}  // namespace mxe::nzr
