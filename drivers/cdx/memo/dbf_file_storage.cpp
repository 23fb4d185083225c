/*
 * Serves MemoStorage calls by seeking the driver file and then reading, writing or cutting it,
 * turning every negative file-layer result into MemoStorageFailure. Every readAt and writeAt seeks
 * first, so no file position carries over between calls. Writes and cuts count into writes_, which
 * readEpoch combines with the driver's call count.
 */
#include "dbf_file_storage.h"

#include "fpt_error.h"

namespace mxe::cdx::fpt {

void DbfFileStorage::seek(uint64_t offset) {
  if (driver::fioSeek(file_, int64_t(offset), 0) < 0) throw MemoStorageFailure("memo file seek failed");
}

size_t DbfFileStorage::readAt(uint64_t offset, void* buffer, size_t count) {
  // A zero count returns before seeking and is not counted as a write.
  if (count == 0) return 0;
  seek(offset);
  const int64_t got = driver::fioRead(file_, buffer, count);
  if (got < 0) throw MemoStorageFailure("memo file read failed");
  // A short read is returned as is, and callers compare it with what they asked for.
  return size_t(got);
}

size_t DbfFileStorage::writeAt(uint64_t offset, const void* buffer, size_t count) {
  if (count == 0) return 0;
  ++writes_;
  seek(offset);
  const int64_t written = driver::fioWrite(file_, buffer, count);
  if (written < 0) throw MemoStorageFailure("memo file write failed");
  return size_t(written);
}

uint64_t DbfFileStorage::size() {
  const int64_t length = driver::fioFileSize(file_);
  if (length < 0) throw MemoStorageFailure("memo file length unknown");
  return uint64_t(length);
}

void DbfFileStorage::truncate(uint64_t length) {
  // Counted like a write so that readEpoch changes. The cut is a zero-byte fioWrite at the
  // position just sought.
  ++writes_;
  seek(length);
  if (driver::fioWrite(file_, nullptr, 0, true) < 0) throw MemoStorageFailure("memo file cut failed");
}

bool DbfFileStorage::lockRange(uint64_t offset, uint64_t length) {
  const int result = driver::fioLockRange(task_, file_, offset, length);
  // -1 throws. 0 means locked, and any other result returns false.
  if (result == -1) throw MemoStorageFailure("memo file cannot be locked");
  return result == 0;
}

bool DbfFileStorage::unlockRange(uint64_t offset, uint64_t length) {
  // Never throws; any nonzero result returns false.
  return driver::fioUnlockRange(file_, offset, length) == 0;
}

}  // namespace mxe::cdx::fpt
