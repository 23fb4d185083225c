// Records of a shared table read ahead in one run while turbo read is on, so
// that a walk costs one system call per run instead of one per record. The
// run holds the bytes as the file held them at its read; the records layer
// fills and serves it, and every layer that could make those bytes differ
// from what the table's users committed drops it.
#pragma once

#include <cstdint>
#include <vector>

namespace mxe::driver {

struct ReadRun {
  std::vector<uint8_t> bytes;  // `count` records as read (still scrambled); only grows
  int32_t first = 0;           // number of the first record held
  int32_t count = 0;           // records held; 0 none
  int32_t anchor = 0;          // the record the walk was last served: only a step from there may use the run
                               // (with no run held: a move to the next record went there, see goTo)
  // The record served last whose as-read copy is still only these bytes
  // (0 none): a walk reads a hundred records for every one it changes, and
  // the copy is taken when something needs it or the bytes are about to
  // change. Dropping the run keeps its bytes; only a new read or a write
  // into the run changes them.
  int32_t asReadOwed = 0;

  bool holds(int32_t n) const { return count > 0 && n >= first && n - first < count; }
  void drop() {
    count = 0;
    anchor = 0;
  }
};

}  // namespace mxe::driver
