#include "records/record_position.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#include "area/dbf_header.h"
#include "area/relation_links.h"
#include "base/errors.h"
#include "file/dbf_file.h"
#include "os/endian.h"
#include "records/record_io.h"
#include "records/record_write.h"

namespace mxe::driver {

void childrenFollow(WORKAREA* area) {
  if (area->relations) syncChildren(area);
}

namespace {

// Whole records the table file holds.
int32_t recordsInFile(TableArea& table) {
  const int64_t length = fioFileSize(table.file);
  if (length <= int64_t(table.headerLength()) || table.recordLength == 0) return 0;
  return int32_t(std::min<int64_t>((length - table.headerLength()) / table.recordLength, INT32_MAX));
}

// The count in the file's header: what the last finished append or commit
// wrote there; -1 when it asks to be recounted, nothing when it cannot be
// read (reported).
std::optional<int32_t> committedCount(TableArea& table) {
  const int64_t position = fioSeek(table.file, 0, 1);
  uint8_t bytes[4];
  const bool read = fioSeek(table.file, dbf::kRecordCount, 0) >= 0 && fioRead(table.file, bytes, 4) == 4;
  if (position >= 0) fioSeek(table.file, position, 0);
  if (!read) return std::nullopt;
  return int32_t(os::load_le32(bytes));
}

// countRecords' work; `headerRead` false when the header's count was needed
// and could not be read.
int32_t recount(TableArea& table, bool& headerRead) {
  headerRead = true;
  if (table.shared || table.storedCount() == -1) {
    int32_t count = recordsInFile(table);
    // An append writes its record and its keys before the header's count:
    // a record past that count belongs to an append that never finished (a
    // writer killed in between) and is never taken for a record. While
    // this area's own append is under way the record it wrote counts for it.
    // The header is read only when the length tells of records not counted
    // before, other than this area's own append ending the file, so that a
    // table nobody else appends to costs no read.
    const bool ownAppendLast = table.appended && table.recNo == count;
    if (count > 0 && count != table.storedCount() && !ownAppendLast) {
      const std::optional<int32_t> committed = committedCount(table);
      headerRead = committed.has_value();
      if (committed && *committed >= 0 && *committed < count)
        count = table.appended && table.recNo > *committed && table.recNo <= count ? table.recNo : *committed;
    }
    table.setStoredCount(headerRead ? count : -1);
    return count;
  }
  return table.storedCount();
}

}  // namespace

int32_t countRecords(TableArea& table) {
  bool headerRead = true;
  return recount(table, headerRead);
}

bool countRecordsForWrite(TableArea& table, int32_t& count) {
  bool headerRead = true;
  count = recount(table, headerRead);
  if (!headerRead) reportCode(kErrFileRead);
  return headerRead;
}

namespace {

// The phantom record after the last of `count` records (goTo's result 0).
uint16_t goPastLast(WORKAREA* area, TableArea& table, int32_t count) {
  flushArea(area, table);
  areaMoved(table);
  table.blankRecord(table.record);
  table.recNo = count + 1;
  table.eof = true;
  table.recordRead = true;
  table.bof = count == 0;
  childrenFollow(area);
  return 0;
}

}  // namespace

uint16_t goTo(WORKAREA* area, TableArea& table, int32_t n) {
  if (recordExists(table, n)) {
    // Under turbo read moves to the next record either way walk the table
    // (a join walks its in-memory index of record numbers so), where one
    // system call per record would make up most of the time. The second
    // such move in a row reads on in runs: a lone one reads its record, so
    // that moves between scattered pairs of records read no run for one use.
    const int32_t step = n - table.recNo;
    const bool walkStep = table.turboRead && (step == 1 || step == -1);
    const bool walking = walkStep && table.readRun.anchor == table.recNo;
    flushArea(area, table);
    table.eof = table.bof = false;
    const uint16_t read = walking ? readRecordInWalk(area, table, n, step) : readRecord(area, table, n);
    if (walkStep && !walking) table.readRun.anchor = n;
    childrenFollow(area);
    return read;
  }
  // For n from 1 recordExists has just counted the records: the phantom is
  // numbered after that count, without asking the system a second time.
  return goPastLast(area, table, n >= 1 ? table.storedCount() : countRecords(table));
}

uint16_t goToMissing(WORKAREA* area, TableArea& table) { return goPastLast(area, table, table.storedCount()); }

void goToUnread(WORKAREA* area, TableArea& table, int32_t n) {
  // A move that does not read leaves no run behind that a later step could
  // take for the walk it continues.
  table.readRun.drop();
  flushArea(area, table);
  areaMoved(table);
  table.eof = table.bof = false;
  // On a shared table a move onto the record the area already stands on
  // reads it again all the same: another user may have changed it, or
  // appended it where the area stood on the phantom.
  if (table.recNo != n || table.hot || table.shared) table.recordRead = false;
  table.recNo = n;
  childrenFollow(area);
}

void goPhantom(WORKAREA* area, TableArea& table) {
  areaMoved(table);  // a take-back says what it lost after
  const int32_t count = countRecords(table);
  table.blankRecord(table.record);
  table.recNo = count + 1;
  table.bof = count == 0;
  table.eof = true;
  table.found = false;
  table.recordRead = true;
  childrenFollow(area);
}

}  // namespace mxe::driver
