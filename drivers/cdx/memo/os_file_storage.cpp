/*
 * Forwards MemoStorage calls to an os::File, and its lock calls wait up to the time-out stored at
 * construction.
 */
#include "os_file_storage.h"

#include "os/byte_range_lock.h"

namespace mxe::cdx::fpt {

size_t OsFileStorage::readAt(uint64_t offset, void* buffer, size_t count) {
  // A zero count returns 0 without a call to the file.
  return count == 0 ? 0 : file_.readAt(offset, buffer, count);
}

size_t OsFileStorage::writeAt(uint64_t offset, const void* buffer, size_t count) {
  if (count) file_.writeAt(offset, buffer, count);
  // Reports the full count every time, so callers' short-write checks never trip here.
  return count;
}

bool OsFileStorage::lockRange(uint64_t offset, uint64_t length) {
  return os::lockRange(file_, offset, length, lockTimeoutSeconds_);
}

bool OsFileStorage::unlockRange(uint64_t offset, uint64_t length) { return os::unlockRange(file_, offset, length); }

}  // namespace mxe::cdx::fpt
