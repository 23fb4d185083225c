// The index lock of a shared NZR index file: one byte at 999,999,999, held
// around every use of the file's keys by readers and writers alike. Taking
// it re-reads the header block; releasing it after a change raises the
// change counter, which tells every other process to drop its cached pages.
#pragma once

#include <cstdint>

#include "nzr/index/nzr_index_file.h"
#include "os/file.h"

namespace mxe::nzr {

inline constexpr uint64_t kIndexLockOffset = 999999999;

enum class IndexLockResult {
  Held,      // locked; the file is as this process last saw it
  Changed,   // locked; another process wrote the file: drop every cached page and position of its tags
  TimedOut,  // the byte was not granted in time; nothing was read
};

// Takes the byte through `handle` (waiting up to `timeoutSeconds`, at least
// one) and re-reads the header block. Throws IndexError(2150) naming the file
// when the block cannot be read (the byte is released again), os::OsError
// when the file cannot be locked at all.
IndexLockResult lockIndex(os::File& handle, NzrIndexFile& file, uint32_t timeoutSeconds);

// Releases the byte. After a change (`wrote`) the counter is raised and the
// header block written first; the caller has written its tags' pages before.
// Throws IndexError when the block cannot be written, the byte kept.
void unlockIndex(os::File& handle, NzrIndexFile& file, bool wrote);

}  // namespace mxe::nzr
