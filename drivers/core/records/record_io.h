// Reading records of a table: one by one, and in runs for a walk under turbo
// read. Writing, appending and committing them is the record write's
// (records/record_write.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "area/table_area.h"
#include "mxe_driver.h"
#include "records/record_copy.h"
#include "records/record_scrambling.h"

namespace mxe::driver {

// Reads record n into the current buffer (unless EOF is set) and copies it to
// the as-read copy. 1, or 0 after reporting 2100 for a short read.
uint16_t readRecord(WORKAREA* area, TableArea& table, int32_t n);
// The plain (unscrambled) image of record n as the file holds it, leaving
// the buffers alone; nothing when the file does not hold it whole.
std::optional<std::vector<uint8_t>> readPlainImage(WORKAREA* area, TableArea& table, int32_t n);
// Reads the current record when the buffer does not hold it yet. Inline:
// every read of a value asks it, and nearly always the record is read.
inline uint16_t lazyRead(WORKAREA* area, TableArea& table) {
  return table.recordRead ? uint16_t(1) : readRecord(area, table, table.recNo);
}
// Reads record n (which exists) for one step of a walk in natural order,
// `direction` 1 forward or -1 backward; as readRecord otherwise. While turbo
// read is on for a shared table, the step is served from the table's run,
// which one read fills with the records from n on in the walk's direction.
// How old a record served so may be: the run is read fresh when the walk
// starts and lives only while the walk goes on undisturbed (a go to the next
// record either way is a step of it). Any other read of a record
// (positioning moves: go elsewhere, top, bottom, seeks, relations, the
// record a lock asks to be read again) drops it, and so do every record or
// file lock and unlock, every write, append and commit, turbo read being
// switched off and the table's close; a step that does not start from the
// record the run served last reads a new one. A run never holds a record
// past the count the walk knew when it was read: records found by counting
// again are read afresh. A record this area holds locked is always read
// from the file, so that no change is built on another user's old image.
uint16_t readRecordInWalk(WORKAREA* area, TableArea& table, int32_t n, int direction);
// The usual step of readRecordInWalk forward, as one call: record n + 1
// after the current record n, when the run served n and holds n + 1 and
// nothing else is to be done for the step (no commit pending, no relation,
// no lock of this area on the record). The area stands on it as after
// readRecordInWalk. False, with nothing changed, when that does not hold.
// Inline, with the two below: a walk takes a step per record.
inline bool stepOnInRun(WORKAREA* area, TableArea& table);
// A record this area locked is read as it is now, never from a run read
// before the lock. The file lock is different: taking it drops the run, so
// any run under it was read under it and holds what the file holds.
inline bool lockedHere(const TableArea& table, int32_t n) {
  return !table.fileLocked() && (table.recordLock == n ||
                                 std::find(table.lockList.begin(), table.lockList.end(), n) != table.lockList.end());
}
// The as-read copy the run still owes (ReadRun::asReadOwed), taken now:
// before anything reads the copy or changes the run's bytes.
void takeOwedAsRead(WORKAREA* area, TableArea& table);
inline void settleAsRead(WORKAREA* area, TableArea& table) {
  if (table.readRun.asReadOwed != 0) takeOwedAsRead(area, table);
}
// Record n, which the run holds, becomes the current record; its as-read
// copy stays owed by the run.
inline void serveFromRun(WORKAREA* area, TableArea& table, int32_t n) {
  ReadRun& run = table.readRun;
  table.recNo = n;
  table.recordRead = true;
  copyRecordImage(table.record, run.bytes.data() + size_t(n - run.first) * table.recordLength, table.recordLength);
  unscrambleReadRecord(area, table.record, table.recordLength);
  run.anchor = n;
  run.asReadOwed = n;
}
inline bool stepOnInRun(WORKAREA* area, TableArea& table) {
  const int32_t n = table.recNo + 1;
  const ReadRun& run = table.readRun;
  if (!table.turboRead || !table.shared || table.eof || table.hot || table.appended || area->relations ||
      run.anchor != table.recNo || !run.holds(n) || lockedHere(table, n))
    return false;
  table.eof = table.bof = false;
  serveFromRun(area, table, n);
  return true;
}
}  // namespace mxe::driver
