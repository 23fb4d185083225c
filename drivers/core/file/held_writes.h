// Overwrites of a file that its writer holds against every other writer (a
// shared table under its file lock), kept back and gathered: a statement that
// changes every tenth record under the file lock then makes a few large
// system writes instead of one per record. The file object writes them back
// before anything else uses it (dbf_file.h); a writer killed before that
// loses them, as it loses an exclusive table's cached blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "os/file.h"

namespace mxe::driver {

class HeldWrites {
 public:
  // The widest stretch of the file held at once: a write that would widen
  // it further has what is held written back first.
  static constexpr int64_t kMaxStretch = 64 * 1024;

  bool empty() const { return pieces_.empty(); }
  // The held writes kept apart: what holding costs besides the stretch.
  size_t pieceCount() const { return pieces_.size(); }
  // True when [offset, offset + n) shares a byte with the stretch held.
  bool overlaps(int64_t offset, size_t n) const {
    return !empty() && offset < start_ + int64_t(bytes_.size()) && offset + int64_t(n) > start_;
  }
  // True when holding [offset, offset + n) as well keeps the stretch within
  // kMaxStretch (always when nothing is held).
  bool fits(int64_t offset, size_t n) const;
  // Holds the n bytes for [offset, offset + n); they replace what an earlier
  // held write put there.
  void add(int64_t offset, const uint8_t* bytes, size_t n);
  // Writes what is held through `file`, the whole stretch at once: the bytes
  // between the held writes are read first (the holder's lock keeps them as
  // they are), and the stretch goes in one write, or in a few where held
  // writes cross the end of a page. Where the file is too short to hold the
  // stretch, each run of held writes goes by itself. Nothing is held
  // afterwards, also when the system fails (os::OsError): what is lost then
  // is never written over a later change.
  void writeBack(os::File& file);

 private:
  // The smallest unit a system write of file data goes in (a memory page).
  static constexpr int64_t kPageSize = 4096;

  // How many pieces make add drop the ones held twice.
  static constexpr size_t kFirstCompaction = 4096;

  int64_t start_ = 0;
  std::vector<uint8_t> bytes_;  // the stretch from start_; only the held writes' bytes count
  std::vector<std::pair<int64_t, int64_t>> pieces_;  // [begin, end) of each held write
  size_t compactAt_ = kFirstCompaction;
};

}  // namespace mxe::driver
