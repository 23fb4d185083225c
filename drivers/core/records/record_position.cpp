#include "records/record_position.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "area/relation_links.h"
#include "file/dbf_file.h"
#include "records/record_io.h"

namespace mxe::driver {

void childrenFollow(WORKAREA* area) {
  if (area->relations) syncChildren(area);
}

int32_t countRecords(TableArea& table) {
  if (table.shared || table.storedCount() == -1) {
    const int64_t length = fioFileSize(table.file);
    int32_t count = 0;
    if (length > int64_t(table.headerLength()) && table.recordLength > 0)
      count = int32_t((length - table.headerLength()) / table.recordLength);
    table.setStoredCount(count);
    return count;
  }
  return table.storedCount();
}

int32_t recordsKnown(TableArea& table) {
  if (!table.shared) return table.storedCount() != -1 ? table.storedCount() : countRecords(table);
  const int64_t length = fioLengthKnown(table.file);
  if (table.recordLength == 0 || length <= int64_t(table.headerLength())) return 0;
  return int32_t(std::min<int64_t>((length - table.headerLength()) / table.recordLength, INT32_MAX));
}

bool recordExists(TableArea& table, int32_t n) {
  if (n < 1) return false;
  return n <= recordsKnown(table) || n <= countRecords(table);
}

uint16_t goTo(WORKAREA* area, TableArea& table, int32_t n) {
  if (recordExists(table, n)) {
    flushArea(area, table);
    table.eof = table.bof = false;
    const uint16_t read = readRecord(area, table, n);
    childrenFollow(area);
    return read;
  }
  const int32_t count = countRecords(table);
  flushArea(area, table);
  std::memset(table.record, ' ', table.recordLength);
  table.recNo = count + 1;
  table.eof = true;
  table.recordRead = true;
  table.bof = count == 0;
  childrenFollow(area);
  return 0;
}

void goToUnread(WORKAREA* area, TableArea& table, int32_t n) {
  flushArea(area, table);
  table.eof = table.bof = false;
  if (table.recNo != n || table.hot) table.recordRead = false;
  table.recNo = n;
  childrenFollow(area);
}

void goPhantom(WORKAREA* area, TableArea& table) {
  const int32_t count = countRecords(table);
  std::memset(table.record, ' ', table.recordLength);
  table.recNo = count + 1;
  table.bof = count == 0;
  table.eof = true;
  table.found = false;
  table.recordRead = true;
  childrenFollow(area);
}

}  // namespace mxe::driver
