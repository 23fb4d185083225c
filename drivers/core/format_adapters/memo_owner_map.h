// The blocks the records of a table hold in its memo file, for the memo
// writes of every format (see base/memo_owners.h). One map per memo file and
// process, shared by all work areas that have the file open, so that a write
// through one area is known to the others without reading the table again.
// The table file is read whole once, when a write first asks; from then on
// the map follows the work done: records this process writes are read
// again, records added are read, and the whole table is read again when a
// key reads other references out of the same bytes or the table lost
// records. When the memo file's allocation state shows another program's
// change, the map is unknown until a share of the table's records in writes
// has gone by: it then holds every block, and only then is the table read
// again, so that its reading costs each write a share that does not grow
// with the table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "area/table_area.h"
#include "base/memo_owners.h"
#include "mxe_driver.h"
#include "os/file.h"

namespace mxe::driver {

// Blocks [first, end) of one memo.
using BlockExtent = std::pair<uint32_t, uint32_t>;

// How a format reads the memo a field refers to: false when it refers to none.
using MemoExtentReader = std::function<bool(const uint8_t* field, uint16_t fieldLength, BlockExtent& extent)>;

class MemoOwnerMap {
 public:
  // Brings the map up to the table file as it is now. `layout` stands for
  // what `extentOf` reads the fields with (block size, table key, pointer
  // form): another layout reads every record again.
  void refresh(WORKAREA* area, TableArea& table, const MemoExtentReader& extentOf, uint64_t layout);
  // Record `recNo` was written (or its write failed): it is read again at the next refresh.
  void recordWritten(int32_t recNo);
  // The memo file's allocation state as a write found it under the memo lock
  // and as it left it: a state found other than the one left last means
  // another program's change, and the table is read again.
  void fileStateRead(uint64_t state);
  void fileStateWritten(uint64_t state);

  // False while another program's change leaves the map unknown (every
  // block then counts as held).
  bool known() const { return built_; }
  // True when a memo of a record other than `skip` lies on one of the blocks [first, end).
  bool held(uint64_t first, uint64_t end, int32_t skip) const;
  // The first block of the nearest memo of a record other than `skip` that
  // starts below `block`; 0 when none does.
  uint32_t startBelow(uint32_t block, int32_t skip) const;

 private:
  struct Entry {
    uint32_t first;
    uint32_t end;
    int32_t record;
    uint32_t slot;  // the memo field's place among the record's memo fields
  };
  // Entries are kept by runs of blocks, each entry in every run its blocks
  // reach: a question looks at the few runs its blocks lie in, and a table
  // of a million memos has some ten thousand runs, not a million nodes to
  // walk through memory. An entry over more runs than a few (a large BLOB,
  // or a damaged length) is kept apart, and every question looks at it.
  static constexpr unsigned kRunShift = 8;
  static constexpr uint32_t kMostRunsOfAnEntry = 16;
  static bool wide(const Entry& entry) { return (entry.end - 1) >> kRunShift >= (entry.first >> kRunShift) + kMostRunsOfAnEntry; }
  void add(const Entry& entry);
  void remove(const Entry& entry);
  void rebuild(WORKAREA* area, TableArea& table, const MemoExtentReader& extentOf, int32_t count);
  // Reads records [first, last] from the table file and puts their memos in.
  void readRecords(WORKAREA* area, TableArea& table, const MemoExtentReader& extentOf, int32_t first, int32_t last);
  void put(int32_t record, const uint8_t* image, const MemoExtentReader& extentOf);
  void letGo();

  bool built_ = false;
  bool othersChanged_ = false;  // let go for another program's change
  size_t writesWithout_ = 0;    // writes since, which took new space
  uint64_t layout_ = 0;
  bool stateKnown_ = false;
  uint64_t state_ = 0;  // the allocation state this process's last write left
  std::vector<std::pair<uint16_t, uint16_t>> fields_;  // offset and length of each memo field
  int32_t records_ = 0;                                 // records read so far
  std::map<uint32_t, std::vector<Entry>> runs_;         // by block >> kRunShift
  std::vector<Entry> wide_;
  std::vector<BlockExtent> byRecord_;  // records_ * fields_.size(), {0, 0} for none
  std::vector<int32_t> written_;
};

// The map of the memo file `identity`, shared by this process's work areas
// while any of them has it; made on first use.
std::shared_ptr<MemoOwnerMap> memoOwnerMapOf(const os::FileIdentity& identity);

// What one memo write asks: the memo being written is the one in `field`
// (null: none, the blocks of replaced memos being freed); every other memo
// field of the current record (as the record buffer holds it) and the memos
// of the table's other records are owners.
class RecordMemoOwners final : public MemoOwners {
 public:
  RecordMemoOwners(WORKAREA* area, TableArea& table, const uint8_t* field, MemoOwnerMap& map,
                   MemoExtentReader extentOf, uint64_t layout)
      : area_(area), table_(table), field_(field), map_(map), extentOf_(std::move(extentOf)), layout_(layout) {}

  void fileStateRead(uint64_t state) override { map_.fileStateRead(state); }
  void fileStateWritten(uint64_t state) override { map_.fileStateWritten(state); }
  // Every block while the map is unknown.
  bool held(uint32_t first, uint32_t count) override;
  // Asked only where held() said no.
  uint32_t startBelow(uint32_t block) override;

 private:
  void prepare();

  WORKAREA* area_;
  TableArea& table_;
  const uint8_t* field_;
  MemoOwnerMap& map_;
  MemoExtentReader extentOf_;
  uint64_t layout_;
  bool prepared_ = false;
  int32_t skip_ = 0;                  // the record whose buffer stands for its image in the file
  std::vector<BlockExtent> current_;  // the other memos of that record's buffer
};

}  // namespace mxe::driver
