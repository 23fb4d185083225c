#include "locks/table_locks.h"

#include <algorithm>

#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "locks/lock_scheme.h"

namespace mxe::driver {

int dbfFileLock(WORKAREA* area, TableArea& table, bool dropPages) {
  if (!table.shared) return 0;
  LockScheme& scheme = *driverProfile().lockScheme;
  if (scheme.lockTest(area, -1) == 0 && scheme.unlock(area, -1) != 0) return -1;
  const int result = scheme.lock(area, -1, 0);
  if (result != 0) return result;
  // Whole-file work must see the index files as other users left them, and
  // nobody may change them under it: their index locks go with the file
  // lock, until everything is released.
  if (driverProfile().indexFormat->holdIndexLocks(area, dropPages) != 0) {
    scheme.unlock(area, -1);
    return -1;
  }
  return 0;
}

uint16_t lockRequest(WORKAREA* area, TableArea& table, DBLOCKINFO* info) {
  LockScheme& scheme = *driverProfile().lockScheme;
  info->result = 0;
  uint16_t result = 0;
  switch (info->method) {
    case MXE_LOCK_FILE:
      result = dbfFileLock(area, table, true) == 0 ? 1 : 0;
      // A record that is not hot is read again at its next use, and from
      // then on it and every other record stay as read until the release.
      if (result != 0) table.recordRead = table.hot;
      break;
    case MXE_LOCK_RECORD: {
      const bool underFileLock = table.fileLocked();
      if (scheme.lock(area, info->recNo, 1) == 0) {
        // A record that is not hot is read again at its next use.
        if (!underFileLock) table.recordRead = table.hot;
        result = 1;
      }
      break;
    }
    case MXE_LOCK_TEST: {
      const int32_t r = info->recNo;
      if (r == 0 || r == -1) {
        result = table.fileLocked() ? 1 : uint16_t(scheme.lockTest(area, -1));
      } else {
        const bool held = table.recordLock == r ||
                          std::find(table.lockList.begin(), table.lockList.end(), r) != table.lockList.end();
        result = held ? 1 : uint16_t(scheme.lockTest(area, r));
      }
      break;
    }
    case MXE_LOCK_LIST: {
      if (!info->list && !table.lockList.empty()) {
        reportCode(kErrBadAddress);
        break;
      }
      size_t cell = 0;
      bool fits = true;
      for (int32_t n : table.lockList) {
        if (cell >= info->count) {
          fits = false;
          break;
        }
        info->list[cell++] = n;
      }
      if (!fits) {
        reportCode(kErrBadAddress);
        break;
      }
      result = 1;
      break;
    }
    case MXE_LOCK_COUNT:
      info->count = uint16_t(table.lockList.size());
      result = 1;
      break;
    default:
      break;
  }
  info->result = result;
  return result;
}

}  // namespace mxe::driver
