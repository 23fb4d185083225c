// Which blocks of a memo file the table's records hold. A memo file cannot
// tell a damaged free list, length or text end from a sound one by itself:
// only the records know where their memos lie. A write asks before it takes,
// frees or overwrites blocks, so that damage costs space, never another
// record's memo.
//
// What the records hold is learnt once and kept current by this process's
// own writes; the memo file's allocation state (its free-space header, its
// length), as each write reads and leaves it under the memo lock, tells when
// another program changed it, and what was learnt is then read afresh.
#pragma once

#include <cstdint>

namespace mxe::driver {

class MemoOwners {
 public:
  virtual ~MemoOwners() = default;
  // The allocation state the write found under the memo lock, before any
  // question below. A state other than the one this process's last write
  // left means another program changed the file.
  virtual void fileStateRead(uint64_t state) = 0;
  // The allocation state the write leaves, still under the memo lock.
  virtual void fileStateWritten(uint64_t state) = 0;
  // True when a memo other than the one being written lies on one of the
  // blocks [first, first + count): for ZMT any of its blocks, for DBT and
  // FPT (whose records name only a memo's first block) its first block.
  virtual bool held(uint32_t first, uint32_t count) = 0;
  // The first block of the nearest other memo that starts below `block`; 0
  // when none does. Whether that memo runs on to `block` only the memo file
  // can tell (a DBT text's end mark, an FPT memo's length).
  virtual uint32_t startBelow(uint32_t block) = 0;
};

}  // namespace mxe::driver
