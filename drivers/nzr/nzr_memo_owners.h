// The memo blocks the records of an NZR table hold, read from the table file
// when a memo write first asks, so that a write through a damaged memo file
// never takes, frees or overwrites another record's memo.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "area/table_area.h"
#include "mxe_driver.h"
#include "nzr/memo/memo_owners.h"

namespace mxe::nzr {

class RecordMemoOwners final : public memo::MemoOwners {
 public:
  // The memo being written is the one in `field`; every other memo field of
  // the current record (as the record buffer holds it) and of the table's
  // other records is an owner. `zmtBlockSize` 0 reads the fields as DBT
  // references.
  RecordMemoOwners(WORKAREA* area, driver::TableArea& table, const uint8_t* field, uint32_t zmtBlockSize)
      : area_(area), table_(table), field_(field), blockSize_(zmtBlockSize) {}

  bool held(uint32_t first, uint32_t count) override;
  uint32_t startBelow(uint32_t block) override;

 private:
  void collect();
  void add(const uint8_t* record, const uint8_t* skip);

  WORKAREA* area_;
  driver::TableArea& table_;
  const uint8_t* field_;
  uint32_t blockSize_;
  bool collected_ = false;
  std::vector<std::pair<uint32_t, uint32_t>> extents_;  // [first, end), sorted by first
  std::vector<uint32_t> furthestEnd_;                   // the largest end among extents_[0..i]
};

}  // namespace mxe::nzr
