// Reading, writing and appending records of a table, and the commit that
// every moving entry point does first: a changed ("hot") record is written
// under its record lock, an appended record's header (date and count) is
// rewritten under the header lock.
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
// The header after an append, then the hot record (dbfCommit). 1 or 0.
// A write lands whole or not at all. `keepOnFailure` (the caller's own
// commit): a write that failed, whatever refused it, leaves the record
// changed, its memo texts with it, so that the commit tried again writes it
// whole (TableArea::changeKept); otherwise, as for a move, a failed change
// and one kept from before are given up. A new record whose first write
// failed is taken back, and the next commit tried again fails with a
// report (TableArea::changeLost).
uint16_t commitArea(WORKAREA* area, TableArea& table, bool keepOnFailure = false);
// Commits when the record is hot or appended, else 1 (dbfFlush); with
// `keepOnFailure`, 0 after a report where values no record holds wait
// (TableArea::changeLost).
uint16_t flushArea(WORKAREA* area, TableArea& table, bool keepOnFailure = false);
// The prologue's commit step: the appended header, else the hot record.
// Inline: every move runs it, and nearly always there is nothing to commit.
uint16_t commitPending(WORKAREA* area, TableArea& table);
inline uint16_t commitStep(WORKAREA* area, TableArea& table) {
  return table.appended || table.hot ? commitPending(area, table) : uint16_t(1);
}
// Writes the current buffer as record n under its record lock. 1 written (or
// nothing to write), 0 on failure (reported). Memo texts, record and keys
// go together or not at all; `keepOnFailure` as for commitArea. `landed`:
// the record's bytes and its keys are in the files.
uint16_t writeRecord(WORKAREA* area, TableArea& table, int32_t n, bool keepOnFailure = false,
                     bool* landed = nullptr);
uint16_t goHot(WORKAREA* area, TableArea& table);
// Gives up the change of record n whose write failed or that a move
// leaves: the buffer holds the record as read again, its memo texts go.
void giveUpChange(TableArea& table, int32_t n);
// Takes back the records this area gave up (TableArea::appendsGivenUp) as
// far as the disk and the locks let it now; the next append and the close
// try again.
void takeBackGivenUpAppends(WORKAREA* area, TableArea& table);
// Writes what a failed release of the index locks still owes (pages, marks,
// the change counter) and takes out the marks of the writes it held back.
// False when it still cannot (reported): their marks stay for the next open.
bool settleOwedWrites(WORKAREA* area, TableArea& table);
// Takes back the record n this area appended and has not written yet (its
// first write failed, or what was to fill it could not be had): cut off
// when it is the table's last, else left blank and deleted.
void takeBackAppend(WORKAREA* area, TableArea& table, int32_t n);
// Takes back `records`, appended by this area (a copy that failed on its
// way), the last first: as takeBackAppend for one not written yet; one
// written with its keys loses them and is cut off while it is the table's
// last, else it is left blank and deleted. The area goes to the phantom.
void takeBackCopies(WORKAREA* area, TableArea& table, const std::vector<int32_t>& records);
// Writes the memo texts put since the record was last written into the memo
// file; their new references go into the record buffer (3900 for each that
// fails). False when one failed.
bool flushMemoCache(WORKAREA* area, TableArea& table);
// Puts a record's old image into the record buffer while its old keys are
// built, its memos read as they were before the record's write (the
// area's memosAsWere); the current buffer comes back at the end. With
// `recNo` (from 1), the image of another record than the current one
// stands under that number meanwhile: RECNO() in a key reads it.
class OldImageInBuffer {
 public:
  OldImageInBuffer(TableArea& table, const uint8_t* image, int32_t recNo = 0);
  ~OldImageInBuffer();
  OldImageInBuffer(const OldImageInBuffer&) = delete;
  OldImageInBuffer& operator=(const OldImageInBuffer&) = delete;

 private:
  TableArea& table_;
  std::vector<uint8_t> current_;
  int32_t currentRecNo_;  // -1 when the number stays
};
void goCold(TableArea& table);
// dbfAppend's work: 0 appended, 1 lock not obtained (also an index lock to
// take out the keys a killed append left at the new number), 3 write failure, 4 a
// key could not be added (mode 3 and above; below, 4750 is reported and the
// result is 0), 5 read-only.
uint16_t appendRecord(WORKAREA* area, TableArea& table, uint16_t mode);

// Writing a record moves its keys in every order of the table. The orders
// stand above the records, so they hand in the function that does it when an
// order first joins a table; before that no table has an order to update.
// The function returns false after a failure it reported (4750 / 4650),
// or left unreported when `quiet`; `oldImage` is as for idxUpdateKeys.
using KeyUpdate = bool (*)(WORKAREA* area, TableArea& table, int32_t recNo, const uint8_t* oldImage, bool quiet);
void setKeyUpdate(KeyUpdate update);

// Keys a killed append left: an append records its bytes and keys before
// the header counts it, so a writer killed in between leaves keys pointing
// past the count. The next append at that number takes out the keys the
// bytes still in the file give before it writes its own bytes there; false
// when they could not all be taken out (reported), and the append is not
// made. The orders stand above the records; the table's open hands in the
// function that does it.
using StaleKeysRemoval = bool (*)(WORKAREA* area, TableArea& table, int32_t recNo, const uint8_t* image);
void setStaleKeysRemoval(StaleKeysRemoval removal);

// A record write stores its memo texts (`storeMemos`) and puts its bytes
// into the file (`writeBytes`) between the key changes, in the order that
// leaves the orders sound when the writer is killed in between; a step that
// fails undoes those before it, the record's old bytes going back through
// `restoreBytes`. As KeyUpdate otherwise. Handed in by the table's open
// like StaleKeysRemoval.
// `keysIn`: the record's new keys all went in (a first write whose keys
// could not is taken back by its caller).
using KeyedWrite = bool (*)(WORKAREA* area, TableArea& table, int32_t recNo, const uint8_t* oldImage, bool quiet,
                            const std::function<bool()>& storeMemos, const std::function<bool()>& writeBytes,
                            const std::function<bool()>& restoreBytes, bool& keysIn);
void setKeyedWrite(KeyedWrite write);

// A record written or appended under a query takes its place in the query
// by the query's condition. The query stands above the records and hands
// in the function that does it when a query is set.
using QueryFollow = void (*)(WORKAREA* area, TableArea& table);
void setQueryFollow(QueryFollow follow);

// The prologue's relation step: a pending relation positions its child first.
void forcePendingRelation(WORKAREA* area);
inline void forceRelation(WORKAREA* area) {
  if (area->pendingRelation) forcePendingRelation(area);
}

// A change to the current record of a shared table (a put, delete or
// recall) takes the record's lock before it touches the buffer, waiting as a
// write does (waitForLock): a change another user's lock refuses then fails
// at once, with the buffer as it was, instead of a call that reports success
// for a write its commit cannot make. A record not yet changed is read again
// under the lock, so the change is made to the record as it is now. False
// after a report; `taken` tells whether the lock was taken here, for
// keepChangeLock.
bool lockForChange(WORKAREA* area, TableArea& table, bool& taken);
// After the change: a lock lockForChange took for a change that did not
// happen (nothing went hot) is released again.
void keepChangeLock(WORKAREA* area, TableArea& table, bool taken);

// Takes lock r of the table's lock scheme, waiting for it without end: after
// each refusal 8200 is reported and the wait goes on, unless the host set the
// task's cancelLockWait in the meantime (cleared here; then false after 1700).
bool waitForLock(WORKAREA* area, int32_t r);

}  // namespace mxe::driver
