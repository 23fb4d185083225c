// What the FPT code needs of the file under a memo file and of the table's
// record scrambling. DbfFileStorage implements MemoStorage over the driver's
// file objects, OsFileStorage over an os::File for tools and tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mxe::cdx::fpt {

class MemoStorage {
 public:
  virtual ~MemoStorage() = default;

  // Reads up to `count` bytes at `offset`; fewer only at the end of the file.
  // Throws when the system fails.
  virtual size_t readAt(uint64_t offset, void* buffer, size_t count) = 0;
  // Writes `count` bytes at `offset`; returns how many were written (fewer is
  // a short write). Throws when the system fails.
  virtual size_t writeAt(uint64_t offset, const void* buffer, size_t count) = 0;
  virtual uint64_t size() = 0;
  // Sets the file's length.
  virtual void truncate(uint64_t length) = 0;
  // Locks [offset, offset + length) within the task's time-out; false when
  // it could not be had in time.
  virtual bool lockRange(uint64_t offset, uint64_t length) = 0;
  // Releases exactly a range taken with lockRange; false when it was not held.
  virtual bool unlockRange(uint64_t offset, uint64_t length) = 0;
  // A number that stays the same only as long as what was read of the file
  // may serve another read: reads made under one number see the same bytes.
  // The default changes at every call, so that nothing read is kept.
  virtual uint64_t readEpoch() { return ++epoch_; }

 private:
  uint64_t epoch_ = 0;
};

// Writes zero bytes over [offset, offset + length) of `storage`, a part at a
// time; false on a short write. Throws when the system fails.
inline bool writeZeros(MemoStorage& storage, uint64_t offset, uint64_t length) {
  const std::vector<uint8_t> zeros(size_t(std::min<uint64_t>(length, 64 * 1024)), 0);
  for (uint64_t done = 0; done < length;) {
    const size_t part = size_t(std::min<uint64_t>(zeros.size(), length - done));
    if (storage.writeAt(offset + done, zeros.data(), part) != part) return false;
    done += part;
  }
  return true;
}

// The table key's scrambling of memo texts: both directions work in place on
// a whole memo text from its first byte.
class MemoScrambler {
 public:
  virtual ~MemoScrambler() = default;
  virtual void scramble(uint8_t* bytes, size_t count) const = 0;
  virtual void unscramble(uint8_t* bytes, size_t count) const = 0;
};

}  // namespace mxe::cdx::fpt
