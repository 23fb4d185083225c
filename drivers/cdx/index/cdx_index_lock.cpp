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
  try {
    if (wrote) file.noteChange();
  } catch (...) {
    if (shared) os::unlockRange(handle, kIndexLockOffset, 1);
    throw;
  }
  if (shared) os::unlockRange(handle, kIndexLockOffset, 1);
}

}  // namespace mxe::cdx
