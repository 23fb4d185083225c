#include <algorithm>

#include "area/table_area.h"
#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/index_format.h"
#include "file/dbf_file.h"
#include "locks/lock_scheme.h"

namespace mxe::driver {

namespace {
bool inList(const TableArea& table, int32_t r) {
  return std::find(table.lockList.begin(), table.lockList.end(), r) != table.lockList.end();
}
}  // namespace

LockRange RangeLockScheme::rangeOf(WORKAREA* area, int32_t r) const {
  TableArea& table = *tableOf(area);
  // The layout is chosen once: a lock taken before the production index was
  // closed or created must be released at the same bytes, and peers that
  // opened the table meanwhile lock where this area does.
  if (table.lockLayout < 0) table.lockLayout = area->productionIndexOpen != 0 ? 1 : 0;
  const bool productionIndex = table.lockLayout == 1;
  if (r < 0) return fileRange(table.recordLength, productionIndex);
  if (r == 0) return headerRange(productionIndex);
  return recordRange(r, table.recordLength, table.headerLength(), productionIndex);
}

int RangeLockScheme::lockTest(WORKAREA* area, int32_t r) {
  TableArea* table = tableOf(area);
  if (!table || !table->shared || !table->file) return 0;
  if (r < -1) r = -1;
  if (table->fileLocked()) return 0;
  if (r > 0 && (table->recordLock == r || inList(*table, r))) return 0;
  if (r == 0 && table->lockState == 0) return 0;
  const LockRange range = rangeOf(area, r);
  // Also a lock of another area of this process counts as another user's.
  return fioRangeLocked(table->file, range.offset, range.length) == 1 ? 1 : 0;
}

int16_t RangeLockScheme::lock(WORKAREA* area, int32_t r, int listFlag) {
  TableArea* table = tableOf(area);
  if (!table || !table->shared) return 0;
  // Under the file lock nothing another user could change is left to
  // protect, and what was read under it stays as the file has it.
  if (table->fileLocked()) return 0;
  // What the lock protects is read afresh from now on.
  table->readRun.drop();
  if (r < -1) r = -1;
  if (r == -1) {
    if (unlock(area, -1) != 0) return -1;
  } else if (r == 0) {
    if (table->lockState == 0) return 0;
  } else {
    if (listFlag == 0 && table->recordLock == r) return 0;
    if (inList(*table, r)) return 0;
    if (table->recordLock && unlock(area, table->recordLock) != 0) return -1;
  }
  const LockRange range = rangeOf(area, r);
  const int result = fioLockRange(taskOf(area), table->file, range.offset, range.length);
  if (result != 0) return int16_t(result);
  if (r == -1) {
    table->lockState = 1;
  } else if (r == 0) {
    table->lockState = 0;
  } else if (listFlag) {
    table->lockList.push_back(r);
  } else {
    table->recordLock = r;
  }
  return 0;
}

int16_t RangeLockScheme::unlock(WORKAREA* area, int32_t r) {
  TableArea* table = tableOf(area);
  if (!table || !table->shared) return 0;
  // Others may change what the lock protected from now on; while the file
  // lock stays, nothing.
  if (!table->fileLocked() || r <= -1) table->readRun.drop();
  int16_t result = 0;
  auto release = [&](int32_t which) {
    const LockRange range = rangeOf(area, which);
    if (fioUnlockRange(table->file, range.offset, range.length) != 0) result = -1;
  };
  if (r < -1) r = -1;
  if (r == -1) {
    if (table->fileLocked()) {
      // The index pages written under the file lock go with its release: a
      // release that could not write them fails.
      if (!driverProfile().indexFormat->releaseHeldIndexLocks(area)) result = -1;
      release(-1);
    }
    if (table->lockState == 0) release(0);
    table->lockState = -1;
    for (int32_t n : table->lockList) release(n);
    table->lockList.clear();
  } else if (r == 0 && table->lockState == 0) {
    release(0);
    table->lockState = -1;
  }
  if ((r == -1 || r > 0) && table->recordLock) {
    release(table->recordLock);
    table->recordLock = 0;
  }
  if (r > 0) {
    auto it = std::find(table->lockList.begin(), table->lockList.end(), r);
    if (it != table->lockList.end()) {
      release(r);
      table->lockList.erase(it);
    }
  }
  return result;
}

}  // namespace mxe::driver
