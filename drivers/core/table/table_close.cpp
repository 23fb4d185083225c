#include <algorithm>
#include <cstring>

#include "area/dbf_header.h"
#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "base/memo_format.h"
#include "file/dbf_file.h"
#include "locks/lock_scheme.h"
#include "navigation/navigation.h"
#include "orders/order_list.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "records/record_position.h"
#include "table/table_lifecycle.h"

namespace mxe::driver {

uint16_t closeTable(WORKAREA* area) {
  TableArea* table = tableOf(area);
  if (!table) return 0;
  if (!table->file) {
    // A definition that was never created.
    releaseTable(area);
    return 1;
  }
  commitStep(area, *table);
  takeBackGivenUpAppends(area, *table);
  uint16_t result = 1;
  // What a release of the index locks could not write goes now, or the
  // marks it would take out stay for the next open to report.
  if (!table->orders.empty() && !settleOwedWrites(area, *table)) result = 0;
  result = clearOrders(area, *table) && result;
  LockScheme& locks = *driverProfile().lockScheme;
  if (table->memoOpen && !driverProfile().memoFormat->close(area)) result = 0;
  table->memoOpen = false;
  // The release writes back the record changes held under the file lock.
  if (locks.unlock(area, -1) != 0) result = 0;
  if (table->changed) {
    int32_t count = 0;
    if (locks.lock(area, 0, 0) == 0) {
      // A count that cannot be read is not taken from the file's length:
      // that may end in a record an append killed half-way left.
      const bool counted = countRecordsForWrite(*table, count);
      if (!counted) result = 0;
      stampHeaderDate(table->header, table->twoDigitYear(taskOf(area)));
      if (counted && !table->readOnly) {
        if (fioSeek(table->file, 0, 0) < 0 || fioWrite(table->file, table->header, kHeaderImageSize) != kHeaderImageSize) {
          reportCode(kErrFileWrite);
          result = 0;
        }
      }
      if (locks.unlock(area, 0) != 0) result = 0;
    } else {
      // Another user keeps the header locked: the header's date stays as it
      // was, and the close says why it failed.
      reportCode(kErrLock);
      result = 0;
    }
  }
  if (fioClose(table->file) != 0) result = 0;
  table->file = nullptr;
  destroyTable(area);
  std::memset(area->alias, 0, sizeof area->alias);
  return result;
}

int32_t updateCustomHeader(WORKAREA* area) {
  TableArea* table = tableOf(area);
  if (!table || !table->file) return 0;
  if (table->headerCopy.empty()) {
    const uint16_t length = table->headerLength();
    table->headerCopy.assign(std::max<size_t>(length, kHeaderImageSize), 0);
    if (length > kHeaderImageSize) {
      fioSeek(table->file, kHeaderImageSize, 0);
      const int64_t want = length - kHeaderImageSize;
      if (fioRead(table->file, table->headerCopy.data() + kHeaderImageSize, size_t(want)) < want) {
        table->headerCopy.clear();
        return 0;
      }
    }
  }
  std::memcpy(table->headerCopy.data(), table->header, kHeaderImageSize);
  return 1;
}

}  // namespace mxe::driver
