// The record write: the one route by which a changed record or a new one
// reaches the table's files. It owns a write's steps, in the order that
// leaves the files sound where the writer is killed between two of them
// (the memo texts into blocks no record points to yet, the new keys, the
// record's bytes, the old keys out, the header's count, the sync at the
// full commit level), and their take-back: a write that fails has undone
// its earlier steps under the same locks and keeps its change for the
// commit tried again (a move gives it up), a new record whose first write
// failed is taken back, and a batch of new records lands whole or not at
// all. What it keeps between calls is the area's RecordWriteState.
// Everything that changes records goes through it: puts and commits,
// appends blank and copied, copies between tables, text files read in,
// whole-table conversions.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// The header after an append, then the hot record (dbfCommit). 1 or 0.
// A write lands whole or not at all. `keepOnFailure` (the caller's own
// commit): a write that failed, whatever refused it, leaves the record
// changed, its memo texts with it, so that the commit tried again writes it
// whole (RecordWriteState::changeKept); otherwise, as for a move, a failed change
// and one kept from before are given up. A new record whose first write
// failed is taken back, and the next commit tried again fails with a
// report (RecordWriteState::changeLost).
uint16_t commitArea(WORKAREA* area, TableArea& table, bool keepOnFailure = false);
// Commits when the record is hot or appended, else 1 (dbfFlush); with
// `keepOnFailure`, 0 after a report where values no record holds wait
// (RecordWriteState::changeLost).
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
// the record's bytes and its keys are in the files; `keysLeft`: some of its
// new keys stayed in the orders after a failure whose undo failed.
uint16_t writeRecord(WORKAREA* area, TableArea& table, int32_t n, bool keepOnFailure = false,
                     bool* landed = nullptr, bool* keysLeft = nullptr);
uint16_t goHot(WORKAREA* area, TableArea& table);
// Gives up the change of record n whose write failed or that a move
// leaves: the buffer holds the record as read again, its memo texts go.
void giveUpChange(TableArea& table, int32_t n);
// Takes back the records this area gave up (RecordWriteState::appendsGivenUp) as
// far as the disk and the locks let it now; the next append and the close
// try again.
void takeBackGivenUpAppends(WORKAREA* area, TableArea& table);
// Writes what a failed release of the index locks still owes (pages, marks,
// the change counter) and takes out the marks of the writes it held back.
// False when it still cannot (reported): their marks stay for the next open.
bool settleOwedWrites(WORKAREA* area, TableArea& table);
// Takes back the record n this area appended and has not written yet (its
// first write failed, or what was to fill it could not be had): cut off
// when it is the table's last, else left blank and deleted. `keysLeft`: its
// failed write left some of its keys in the orders.
void takeBackAppend(WORKAREA* area, TableArea& table, int32_t n, bool keysLeft = false);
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
// `keys`: which of the record's new keys a write leaves in the orders: all
// (it landed), none (it failed and was undone), or some (its undo failed
// too). A first write whose keys did not all go in is taken back by its
// caller.
enum class KeysIn : uint8_t { None, Some, All };
using KeyedWrite = bool (*)(WORKAREA* area, TableArea& table, int32_t recNo, const uint8_t* oldImage, bool quiet,
                            const std::function<bool()>& storeMemos, const std::function<bool()>& writeBytes,
                            const std::function<bool()>& restoreBytes, KeysIn& keys);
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


// What the layers above ask of the write's state.
// The current record is a new one this area appended whose first write is
// still to come (and has not failed): values put on it go into that write.
inline bool newRecordUnwritten(const TableArea& table) {
  return table.writes.pendingAppend == table.recNo && !table.writes.changeKept;
}
// Values were put on the phantom record: only a copy append stores them,
// and a commit tried before one fails with a report.
inline void valuesOnNoRecord(TableArea& table) { table.writes.changeLost = true; }
// The program moved: values no record held are let go.
inline void areaMoved(TableArea& table) { table.writes.changeLost = false; }
// A write landed with its keys whose index pages the release could not
// write: its mark goes once a later release has written them.
inline void awaitPagesForMark(TableArea& table, int32_t recNo) { table.writes.marksAwaitingPages.push_back(recNo); }
// Records this area appended and gave up still wait to be taken back:
// they are short of their keys until then.
inline bool givenUpRecordsWait(const TableArea& table) { return !table.writes.appendsGivenUp.empty(); }
// A pack or zap wrote the table anew: nothing of an earlier write is owed.
void forgetWrites(TableArea& table);

// The host's appends that land whole (tableInfo 95): `step` 1 starts
// gathering the records this area appends; 0 ends it, keeping them; -1 ends
// it and takes back every one (takeBackCopies), the last one too where its
// first write is still to come. False when a take-back reported a failure
// (the records it could not take back are given up, RecordWriteState).
bool gatherAppends(WORKAREA* area, TableArea& table, int32_t step);

// New records one operation appends (a copy into a table, a text file read
// in), which land all or none: each is appended blank and filled, and is
// written by the next one's append or by finish(). A record that cannot be
// appended, filled or written fails the batch, and every record it
// appended is taken back (takeBackCopies), so that the operation done
// again stores each record once. A batch left unfinished takes its records
// back too.
class AppendBatch {
 public:
  AppendBatch(WORKAREA* area, TableArea& table) : area_(area), table_(table) {}
  ~AppendBatch();
  AppendBatch(const AppendBatch&) = delete;
  AppendBatch& operator=(const AppendBatch&) = delete;
  // Writes the record filled before, then appends a blank one to fill; the
  // area stands on it. False after a report (the batch has failed).
  bool next();
  // The record appended last is filled: its values go in with its write.
  void filled() { goHot(area_, table_); }
  // Writes the last record. False after a report: every record is taken back.
  bool finish();
  // Takes back every record appended so far (the operation failed on its way).
  void abandon();
  // The last record stays to be written by the caller's commit, as a record
  // filled through puts: a copy of one record into another table.
  void handOver();
  const std::vector<int32_t>& records() const { return appended_; }

 private:
  bool fail();  // a write failed: every record goes back; false

  WORKAREA* area_;
  TableArea& table_;
  std::vector<int32_t> appended_;
  bool done_ = false;
};

}  // namespace mxe::driver
