// Which blocks of a memo file the table's records hold. A memo file cannot
// tell a damaged free list, length or text end from a sound one by itself:
// only the records know where their memos lie. A write asks before it takes,
// frees or overwrites blocks, so that damage costs space, never another
// record's memo.
#pragma once

#include <cstdint>

namespace mxe::nzr::memo {

class MemoOwners {
 public:
  virtual ~MemoOwners() = default;
  // True when a memo other than the one being written lies on one of the
  // blocks [first, first + count): for ZMT any of its blocks, for DBT (whose
  // memos have no length) its first block.
  virtual bool held(uint32_t first, uint32_t count) = 0;
  // The first block of the nearest other memo that starts below `block`; 0
  // when none does. A DBT memo has no length: whether that memo runs on to
  // `block` only its text can tell.
  virtual uint32_t startBelow(uint32_t block) = 0;
};

}  // namespace mxe::nzr::memo
