// A memo file in memory for the memo tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "cdx/memo/memo_storage.h"

namespace mxe::nzr::memo::testing {

// Holds the whole memo file in `bytes`, which tests read and change directly; the lock calls only
// record what was asked.
class MemoryStorage final : public cdx::fpt::MemoStorage {
 public:
  size_t readAt(uint64_t offset, void* buffer, size_t count) override {
    if (offset >= bytes.size()) return 0;
    // A read stops at the end of the file: asking 10 bytes at offset 95 of 100 gives 5.
    const size_t n = std::min<size_t>(count, bytes.size() - size_t(offset));
    std::memcpy(buffer, bytes.data() + offset, n);
    return n;
  }
  size_t writeAt(uint64_t offset, const void* buffer, size_t count) override {
    // A write past the end grows the vector and zero-fills any gap before `offset`.
    if (bytes.size() < offset + count) bytes.resize(size_t(offset + count));
    std::memcpy(bytes.data() + offset, buffer, count);
    return count;
  }
  uint64_t size() override { return bytes.size(); }
  void truncate(uint64_t length) override { bytes.resize(size_t(length)); }
  // Always grants the lock, keeping its offset and counting the calls; unlockRange grants without
  // recording anything.
  bool lockRange(uint64_t offset, uint64_t) override {
    lockedAt = offset;
    ++locks;
    return true;
  }
  bool unlockRange(uint64_t, uint64_t) override { return true; }

  std::vector<uint8_t> bytes;
  uint64_t lockedAt = 0;
  int locks = 0;
};

// Views the string's characters as bytes without copying them, so the span must not outlive `s`.
inline std::span<const uint8_t> textOf(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace mxe::nzr::memo::testing
