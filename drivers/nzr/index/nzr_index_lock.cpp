#include "nzr/index/nzr_index_lock.h"

#include <algorithm>

#include "os/byte_range_lock.h"

namespace mxe::nzr {

IndexLockResult lockIndex(os::File& handle, NzrIndexFile& file, uint32_t timeoutSeconds) {
  if (!os::lockRange(handle, kIndexLockOffset, 1, std::max<uint32_t>(timeoutSeconds, 1))) return IndexLockResult::TimedOut;
  try {
    return file.refreshAfterLock() ? IndexLockResult::Changed : IndexLockResult::Held;
  } catch (...) {
    os::unlockRange(handle, kIndexLockOffset, 1);
    throw;
  }
}

void unlockIndex(os::File& handle, NzrIndexFile& file, bool wrote) {
  // A change whose counter could not be raised keeps the byte (what throws
  // leaves it held): let go, it would have other users keep pages of the
  // file they cached before the change, and write them over it.
  if (wrote) file.noteChange();
  os::unlockRange(handle, kIndexLockOffset, 1);
}

}  // namespace mxe::nzr
