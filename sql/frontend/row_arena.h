// Rows of one size carved from large blocks: a list of a hundred thousand
// rows makes a few dozen allocations instead of one per row, and the bytes
// of a row the list drops serve the next row it appends. Every row lives
// until Clear. The blocks of a cleared arena wait, up to a bound, for the
// next arena: fresh memory costs a page fault per page, which on a large
// result outweighs the work on its rows. The blocks an arena holds, with the
// row pointers its owner keeps for them, are charged to the budget of the
// statement that took them (statement_memory.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "statement_memory.h"

namespace mxesql {

class RowArena {
 public:
  RowArena() = default;
  RowArena(const RowArena&) = delete;
  RowArena& operator=(const RowArena&) = delete;
  ~RowArena() { Clear(); }

  // `size` zero-filled bytes. Once rows of two sizes have been taken, no
  // dropped row is used again until Clear: its size is not known. Raises
  // the budget's error, with nothing taken, when new storage would pass the
  // current statement's memory limit.
  uint8_t* Take(size_t size);
  // A row taken here that its list no longer holds.
  void Drop(uint8_t* row) {
    if (row != nullptr && !mixed_) dropped_.push_back(row);
  }
  void Clear();

 private:
  using Block = std::unique_ptr<uint8_t[]>;
  void charge(size_t bytes);

  std::vector<Block> blocks_;  // of 64 KiB each
  std::vector<Block> large_;   // one row each, for rows larger than a block
  std::vector<uint8_t*> dropped_;
  size_t blockFree_ = 0, rowSize_ = 0;
  bool mixed_ = false;
  // The budget charged for the blocks held, kept alive until they are freed
  // (a result set outlives the statement that filled it).
  std::shared_ptr<StatementMemory> budget_;
  size_t charged_ = 0;
};

}  // namespace mxesql
