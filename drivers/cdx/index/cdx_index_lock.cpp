#include "cdx/index/cdx_index_lock.h"

#include "core/index/index_error.h"
#include "os/byte_range_lock.h"

namespace mxe::cdx {

IndexLockResult lockIndex(os::File& handle, CdxIndexFile& file, bool shared, uint32_t timeoutSeconds) {
  if (shared && !os::lockRange(handle, kIndexLockOffset, 1, timeoutSeconds)) return IndexLockResult::TimedOut;
  try {
    return file.refreshAfterLock() ? IndexLockResult::Changed : IndexLockResult::Held;
  } catch (const index::IndexError&) {
    if (shared) os::unlockRange(handle, kIndexLockOffset, 1);
    throw;
  }
}

void unlockIndex(os::File& handle, CdxIndexFile& file, bool shared, bool wrote) {
  // A change whose counter could not be raised keeps the byte (what throws
  // leaves it held): let go, it would have other users keep pages of the
  // file they cached before the change, and write them over it.
  if (wrote) file.noteChange();
  if (shared) os::unlockRange(handle, kIndexLockOffset, 1);
}

}  // namespace mxe::cdx
