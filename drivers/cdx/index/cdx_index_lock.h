// The index lock of a shared compact index file: one byte at 0x7FFFFFFE of
// the file, taken around every change of its keys, with the change counter
// at offset 8 read when the lock is taken and raised when it is released
// after a change, so that every other process notices the change.
#pragma once

#include <cstdint>

#include "cdx/index/cdx_index_file.h"
#include "os/file.h"

namespace mxe::cdx {

enum class IndexLockResult {
  Held,      // locked; the file is as this process last saw it
  Changed,   // locked; another process changed the file: drop every cached page and position of its tags
  TimedOut,  // the lock byte was not granted in time; nothing was read
};

// Takes the lock byte through `handle` (only when the table is shared;
// otherwise no byte is locked) and reads the change counter. Throws
// IndexError(2150) when the counter cannot be read (the byte is released
// again), os::OsError when the file cannot be locked at all.
IndexLockResult lockIndex(os::File& handle, CdxIndexFile& file, bool shared, uint32_t timeoutSeconds);

// Releases the lock. After a change (`wrote`) the counter is raised and
// written first; the caller has written its tags' dirty pages before.
// Throws IndexError when the counter cannot be written, the byte kept.
void unlockIndex(os::File& handle, CdxIndexFile& file, bool shared, bool wrote);

}  // namespace mxe::cdx
