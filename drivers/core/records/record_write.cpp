#include "records/record_write.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "area/dbf_header.h"
#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "base/memo_format.h"
#include "file/dbf_file.h"
#include "locks/lock_scheme.h"
#include "records/key_check.h"
#include "records/record_io.h"
#include "records/record_position.h"
#include "records/record_scrambling.h"
#include "records/record_write_steps.h"
#include "records/variable_fields.h"

namespace mxe::driver {

namespace write_steps {

LockScheme& locks() { return *driverProfile().lockScheme; }

KeyUpdate keyUpdate = nullptr;
QueryFollow queryFollow = nullptr;
StaleKeysRemoval staleKeysRemoval = nullptr;
KeyedWrite keyedWrite = nullptr;

bool updateKeys(WORKAREA* area, TableArea& table, int32_t n, const uint8_t* oldImage, bool quiet) {
  return keyUpdate ? keyUpdate(area, table, n, oldImage, quiet) : true;
}

void followQuery(WORKAREA* area, TableArea& table) {
  if (queryFollow && table.query.bitmap && table.query.condition && !table.eof) queryFollow(area, table);
}

bool reachesDisk(WORKAREA* area, TableArea& table) {
  MemoFormat& memos = *driverProfile().memoFormat;
  bool ok = !table.memoOpen || memos.flushCache(area, false);
  ok = ok && fioCacheFlush(table.file, false);
  ok = ok && (!table.memoOpen || memos.flushToDisk(area));
  return ok && fioFlushToDisk(table.file);
}

bool commitAppendedHeader(WORKAREA* area, TableArea& table, bool countKnown) {
  if (!countKnown) {
    table.setStoredCount(-1);
    countRecords(table);
  }
  stampHeaderDate(table.header, table.twoDigitYear(taskOf(area)));
  // After a shared append the area holds the header lock already.
  locks().lock(area, 0, 0);
  const bool written =
      fioSeek(table.file, 0, 0) >= 0 && fioWrite(table.file, table.header, kHeaderImageSize) == kHeaderImageSize;
  if (!written) reportCode(kErrFileWrite);
  table.appended = false;
  locks().unlock(area, 0);
  return written;
}

}  // namespace write_steps

using namespace write_steps;

namespace {

// The image of record n whose keys the orders hold: the record as the file
// holds it. On a shared table another user may have changed it since it was
// read, and its keys are those of that change. Nothing after a failed read
// (reported).
std::optional<std::vector<uint8_t>> keyedImage(WORKAREA* area, TableArea& table, int32_t n) {
  std::vector<uint8_t> old(table.asRead, table.asRead + table.recordLength);
  if (!table.shared) return old;
  if (fioSeek(table.file, table.recordOffset(n), 0) < 0 ||
      fioRead(table.file, old.data(), table.recordLength) != table.recordLength) {
    reportCode(kErrFileRead);
    return std::nullopt;
  }
  unscrambleReadRecord(area, old.data(), old.size());
  return old;
}

}  // namespace

void setKeyUpdate(KeyUpdate update) { keyUpdate = update; }

void setQueryFollow(QueryFollow follow) { queryFollow = follow; }

void setStaleKeysRemoval(StaleKeysRemoval removal) { staleKeysRemoval = removal; }

void setKeyedWrite(KeyedWrite write) { keyedWrite = write; }

bool settleOwedWrites(WORKAREA* area, TableArea& table) {
  IndexFormat& format = *driverProfile().indexFormat;
  if (!format.writeOwedReleases(area)) return false;
  for (const int32_t r : table.writes.marksAwaitingPages) format.unmarkWrite(area, r);
  table.writes.marksAwaitingPages.clear();
  return true;
}

namespace {

// Before a memo of the current record is written, what it held: the record's
// old keys are built from it when the record is written. False when the old
// text could not be read (reported): keys built from another text would
// not be found, and the write fails.
bool keepMemoAsItWas(WORKAREA* area, TableArea& table, int index) {
  if (!hasOrders(area) || table.recNo < 1) return true;
  MemosAsWere& kept = table.memosAsWere;
  if (kept.recNo != table.recNo) {
    kept.clear();
    kept.recNo = table.recNo;
  }
  if (kept.byField.count(index)) return true;  // an earlier write of this record's memo kept it
  const DbfField& field = table.fields[size_t(index)];
  const uint8_t* bytes = table.record + field.offset;
  const uint64_t reportsBefore = reportsMade();
  std::optional<std::string> text = driverProfile().memoFormat->readText(area, bytes, field.length, 0);
  if (reportsMade() != reportsBefore) return false;
  MemosAsWere::Memo& memo = kept.byField[index];
  memo.reference.assign(bytes, bytes + field.length);
  memo.text = std::move(text).value_or(std::string());
  return true;
}

}  // namespace

OldImageInBuffer::OldImageInBuffer(TableArea& table, const uint8_t* image, int32_t recNo)
    : table_(table), current_(table.record, table.record + table.recordLength),
      currentRecNo_(recNo > 0 ? table.recNo : -1) {
  std::memcpy(table.record, image, table.recordLength);
  table.memosAsWere.oldImageInBuffer = true;
  if (recNo > 0) table.recNo = recNo;
}

OldImageInBuffer::~OldImageInBuffer() {
  std::memcpy(table_.record, current_.data(), table_.recordLength);
  table_.memosAsWere.oldImageInBuffer = false;
  if (currentRecNo_ >= 0) table_.recNo = currentRecNo_;
}

bool flushMemoCache(WORKAREA* area, TableArea& table) {
  if (!table.memoCache.pending()) return true;
  MemoFormat& memos = *driverProfile().memoFormat;
  bool ok = true;
  // A text whose blocks could not be written (a disk without room for them
  // fails the write at once, also where the memo file is cached) leaves its
  // field the reference it had: the record keeps its old text.
  std::vector<uint8_t> replaced;
  for (auto& [index, entry] : table.memoCache.entries()) {
    if (!entry.pending) continue;
    if (index >= 0 && size_t(index) < table.fields.size()) {
      DbfField& field = table.fields[size_t(index)];
      if (!keepMemoAsItWas(area, table, index)) {
        ok = false;
        continue;  // stays to be written by the commit tried again
      }
      uint8_t* reference = table.record + field.offset;
      replaced.assign(reference, reference + field.length);
      if (!memos.write(area, reference, field.length, reinterpret_cast<const uint8_t*>(entry.text.data()),
                       int32_t(entry.text.size()))) {
        std::copy(replaced.begin(), replaced.end(), reference);
        reportCode(kErrMemoWrite);
        ok = false;
        continue;  // stays to be written by the commit tried again
      }
    }
    entry.pending = false;
  }
  if (ok) table.memoCache.donePending();
  return ok;
}

void forcePendingRelation(WORKAREA* area) {
  DBRELINFO* pending = area->pendingRelation;
  if (!pending) return;
  // The commit must not force the relation again.
  area->pendingRelation = nullptr;
  if (TableArea* table = tableOf(area)) commitStep(area, *table);
  const COREFUNCTABLE* core = driverContext().core;
  if (core && core->childForce) core->childForce(pending);
}

bool waitForLock(WORKAREA* area, int32_t r) {
  TASKSTATE* task = taskOf(area);
  while (locks().lock(area, r, 0) != 0) {
    reportCode(kErrWaitingForLock);
    if (task && task->cancelLockWait) {
      task->cancelLockWait = 0;
      reportCode(kErrLock);
      return false;
    }
  }
  return true;
}

bool lockForChange(WORKAREA* area, TableArea& table, bool& taken) {
  taken = false;
  const int32_t n = table.recNo;
  if (!table.shared || table.eof || n < 1 || table.fileLocked() || lockedHere(table, n)) return true;
  settleAsRead(area, table);
  if (!waitForLock(area, n)) return false;
  taken = true;
  return table.hot || readRecord(area, table, n) != 0;
}

void keepChangeLock(WORKAREA* area, TableArea& table, bool taken) {
  if (taken && !table.hot && table.recordLock == table.recNo) locks().unlock(area, table.recordLock);
}

void goCold(TableArea& table) {
  table.hot = false;
  table.appended = false;
}

namespace {

// The orders' remembered key positions are stale once a record changes;
// a table without orders has none to forget.
void forgetKeyPositions(WORKAREA* area, const TableArea& table) {
  if (!table.orders.empty()) idxResetPositions(area);
}

// True when no memo text waits for the record's write and every field that
// may name memo blocks (any but the plain fixed ones) holds in the new image
// what the file holds: the old image then names no block the new one gave up.
bool memoReferencesKept(const TableArea& table) {
  if (table.memoCache.pending()) return false;
  for (const DbfField& field : table.fields) {
    switch (field.type) {
      case 'C': case 'N': case 'F': case 'D': case 'L': case 'I': case 'Y': case 'T': continue;
      default: break;
    }
    if (std::memcmp(table.asRead + field.offset, table.record + field.offset, field.length) != 0) return false;
  }
  return true;
}

// Under the file lock nobody else changes a record, so at the commit level
// none (a data-changing statement's, which writes many records in one call)
// the write of record n (`appendedHere`: the first write of a record this
// area appended) may wait in the file object, gathered with the writes near
// it, until the lock's release or any other use of the file
// (fioOverwriteHeld). A writer killed meanwhile then loses only record
// changes no commit promised were in the file. Not where it would leave
// more: keys in the orders for bytes that never reached the file, a memo
// file whose blocks the record's old image still names after a later memo
// write took them (a record whose memo references change), a record past
// the header's count. At the other levels a commit's changes are in the
// file when it returns.
bool mayHoldBack(const WORKAREA* area, const TableArea& table, int32_t n, bool appendedHere) {
  return table.commitsMayWait && table.fileLocked() && !hasOrders(area) && !table.fullCommits && !appendedHere &&
         n <= table.storedCount() && (!table.memoOpen || memoReferencesKept(table));
}

[[gnu::cold]] void refuseScrambledWrite(const TableArea& table, int32_t n) {
  const std::string text = table.fileName + ": record " + std::to_string(n) +
                           " is stored scrambled; set the table's password first";
  reportError(kErrPasswordRequired, text.c_str());
}

}  // namespace

// Hot: runs for every record a data-changing statement walks or writes. Kept
// together, this code misses less after each system write, which leaves the
// processor's caches and page translations cold.
[[gnu::hot]] uint16_t goHot(WORKAREA* area, TableArea& table) {
  if (!table.eof) table.hot = true;
  lazyRead(area, table);
  table.changed = true;
  followQuery(area, table);
  forgetKeyPositions(area, table);
  return 1;
}

namespace {

// writeRecord's work; `written`: the record's bytes reached the file.
[[gnu::hot]] uint16_t writeChanged(WORKAREA* area, TableArea& table, int32_t n, bool& written, KeysIn& keys) {
  // The write below compares with the as-read copy and puts the new image
  // into the run's bytes, which may still owe that copy.
  settleAsRead(area, table);
  // Under the file lock a walk's run stays true: the record written here is
  // put into it as well.
  const bool keepRun = table.fileLocked();
  if (!keepRun) table.readRun.drop();
  if (n <= 0) return 0;
  goCold(table);
  if (table.readOnly) return 0;
  // Under the file lock every record is held already.
  if (table.shared && !table.fileLocked() && !waitForLock(area, n)) return 0;
  if (hasOrders(area)) {
    // Key maintenance of the orders belongs to the index layer; a record that
    // did not change needs no write at all.
    // A write that landed but whose index locks' release could not write
    // all it had to (a change counter, the write's mark taken out) is
    // finished by the next write, the commit tried again first of all.
    if (!settleOwedWrites(area, table)) {
      if (table.recordLock) locks().unlock(area, table.recordLock);
      return 0;
    }
    if (table.writes.pendingAppend == 0 && !table.memoCache.pending() &&
        std::memcmp(table.asRead, table.record, table.recordLength) == 0) {
      if (table.recordLock) locks().unlock(area, table.recordLock);
      return 1;
    }
  }
  // Without the password a record stored scrambled reads as noise, and with
  // a wrong one it decodes into noise: written, it would be stored as such
  // (plain, or scrambled again), its old keys not found and its new ones
  // ordering it by noise. The write is refused before a memo or a key
  // changes, as a build is. A conversion writes its records plain on purpose.
  if (!area->passwordSet && scrambledMark(table.asRead[0]) && table.writes.pendingAppend != n && !table.convertingMemos)
      [[unlikely]] {
    refuseScrambledWrite(table, n);
    if (table.recordLock) locks().unlock(area, table.recordLock);
    return 0;
  }
  if (keyRefused(area, table)) [[unlikely]] {
    if (table.recordLock) locks().unlock(area, table.recordLock);
    return 0;
  }
  table.recNo = n;
  const bool appendedHere = table.writes.pendingAppend != 0 || table.writes.appendKeysPending == n;
  table.writes.pendingAppend = 0;
  // A record given up without its keys in the orders (a take-back the disk
  // refused) that the program writes gets them as a first write does.
  const auto keyless = std::find_if(table.writes.appendsGivenUp.begin(), table.writes.appendsGivenUp.end(),
                                    [n](const RecordWriteState::AppendGivenUp& given) { return given.recNo == n; });
  const bool givenUp = keyless != table.writes.appendsGivenUp.end();
  const bool keysPending = table.writes.appendKeysPending == n || (givenUp && !keyless->keyed);
  if (table.writes.appendKeysPending == n) table.writes.appendKeysPending = 0;
  // The memo texts are stored once every lock the write needs is had, and
  // before any key or byte of the record moves: a memo text that could not
  // be stored, or a lock another user keeps, fails the write with nothing
  // changed, and its texts stay put for the retry.
  auto storeMemos = [&] { return flushMemoCache(area, table); };
  // The bytes the file holds for record n before this write: the record
  // as read (an append's blank, or, on a shared table, as keyedImage read it
  // under the lock); what a failed write puts back.
  std::vector<uint8_t> oldBytes(table.asRead, table.asRead + table.recordLength);
  // The old bytes go back as they were stored: scrambled again only where
  // their mark says so and the area read them through its key (a
  // conversion switches the key off for its own write alone), so that a
  // record keeps the form its memo texts are in.
  auto putBack = [&](std::vector<uint8_t> stored) {
    const bool readWithKey = area->passwordSet || table.convertingMemos;
    if (readWithKey && scrambledMark(stored[0]) && stored.size() > 1)
      cryptEncodeBytes(stored.data() + 1, stored.data() + 1, area->tableKey, stored.size() - 1);
    return fioSeek(table.file, table.recordOffset(n), 0) >= 0 &&
           fioWrite(table.file, stored.data(), table.recordLength) == table.recordLength &&
           (!table.fullCommits || reachesDisk(area, table));
  };
  auto restoreBytes = [&] {
    if (!putBack(oldBytes)) return false;
    written = false;
    return true;
  };
  auto writeBytes = [&] {
    // Asked after the memo writes: one of them may have opened the memo file.
    const bool holdBack = mayHoldBack(area, table, n, appendedHere);
    std::vector<uint8_t> scrambled;
    const uint8_t* image = recordImageForWrite(area, table.record, table.recordLength, scrambled);
    written = fioSeek(table.file, table.recordOffset(n), 0) >= 0 &&
              (holdBack ? fioOverwriteHeld(table.file, image, table.recordLength)
                        : fioWrite(table.file, image, table.recordLength)) == table.recordLength;
    // Under full commits a record is in the file only once it is on the
    // disk, after the memo texts it points to: an exclusive table's blocks
    // go from its cache first, then both files are synced. A record whose
    // block or sync failed gets its old bytes back, so that nothing of it
    // lands later (a flush, the close), and its write fails.
    if (written && table.fullCommits && !reachesDisk(area, table)) {
      putBack(oldBytes);
      written = false;
    }
    if (keepRun) {
      if (!written) table.readRun.drop();
      else if (table.readRun.holds(n))
        std::memcpy(table.readRun.bytes.data() + static_cast<size_t>(n - table.readRun.first) * table.recordLength,
                    image, table.recordLength);
    }
    if (!written) reportCode(kErrFileWrite);
    return written;
  };
  bool keysMoved = true;
  if (hasOrders(area)) {
    // An appended record of an exclusive table gets its keys with its first write.
    std::optional<std::vector<uint8_t>> old;
    if (!keysPending && !(old = keyedImage(area, table, n))) keysMoved = false;
    if (old) oldBytes = *old;
    if (keysMoved && keyedWrite)
      keysMoved = keyedWrite(area, table, n, old ? old->data() : nullptr, false, storeMemos, writeBytes,
                             restoreBytes, keys);
    else if (keysMoved)
      keysMoved = storeMemos() && updateKeys(area, table, n, old ? old->data() : nullptr) && writeBytes();
  } else {
    storeMemos() && writeBytes();
  }
  table.memosAsWere.clear();
  // A record its failed write put back points to its old memos still.
  if (table.memoOpen) driverProfile().memoFormat->recordWritten(area, n, written && keysMoved);
  // A lock that could not be given back after the record landed takes
  // nothing from the write (the lock layer gave the range up, the close
  // frees it): the write is in the file, whole.
  if (table.recordLock) locks().unlock(area, table.recordLock);
  if (!written || !keysMoved) return 0;
  std::memcpy(table.asRead, table.record, table.recordLength);
  // The record's query bit follows the values it was written with.
  followQuery(area, table);
  forgetKeyPositions(area, table);
  if (givenUp) table.writes.appendsGivenUp.erase(keyless);
  return 1;
}

}  // namespace

[[gnu::hot]] uint16_t writeRecord(WORKAREA* area, TableArea& table, int32_t n, bool keepOnFailure, bool* landed,
                                  bool* keysLeft) {
  const bool newRecord = table.writes.pendingAppend == n || table.writes.appendKeysPending == n;
  bool written = false;
  KeysIn keys = KeysIn::All;
  const uint16_t result = writeChanged(area, table, n, written, keys);
  // A new record whose keys did not all go in is no record yet.
  if (landed) *landed = written && keys == KeysIn::All;
  if (keysLeft) *keysLeft = keys == KeysIn::Some;
  if (result != 0) [[likely]] {
    table.writes.changeKept = false;
    return result;
  }
  // Nothing of the write landed (or, where even its undo failed, its mark
  // stays for the next open). A new record is taken back by the caller.
  // A change the caller's commit tries again stays, whatever refused it;
  // one given up by a move goes, its memo texts with it, and none of them
  // reaches the record the area moves to. The buffer then holds the record
  // as stored again: a delete or recall tried again starts from the mark
  // the file holds.
  if (newRecord) return 0;
  if (keepOnFailure) {
    table.hot = true;
    table.writes.changeKept = true;
  } else {
    giveUpChange(table, n);
  }
  return 0;
}

void giveUpChange(TableArea& table, int32_t n) {
  table.memoCache.clear();
  table.memosAsWere.clear();
  if (n == table.recNo) std::memcpy(table.record, table.asRead, table.recordLength);
  table.writes.changeKept = false;
  goCold(table);
}

uint16_t commitArea(WORKAREA* area, TableArea& table, bool keepOnFailure) {
  if (table.appended || !table.fileLocked()) table.readRun.drop();
  if (table.appended && !table.readOnly && !commitAppendedHeader(area, table, false)) [[unlikely]] {
    // The header does not count the new record: it is none, and its bytes
    // go (takeBackAppend), or a reader that reads up to the end mark would
    // find it. Records appended before it and written already are counted
    // by the next header write.
    if (table.writes.pendingAppend > 0 && table.writes.pendingAppend == table.recNo) {
      takeBackAppend(area, table, table.recNo);
      table.writes.changeLost = true;
      return 0;
    }
    table.appended = true;
  }
  if (!table.hot || table.readOnly) {
    goCold(table);
    return 1;
  }
  if (table.recNo <= 0) {
    reportCode(kErrInvalidRecordWrite);
    return 0;
  }
  const int32_t n = table.recNo;
  // A change whose write failed is written by the commit tried again only:
  // a move, an append, an unlock or the close gives it up. The failure was
  // reported, so nobody counts on it, and a program that does its operation
  // again (reads the record afresh, adds to a number) does it once.
  if (table.writes.changeKept && !keepOnFailure) [[unlikely]] {
    giveUpChange(table, n);
    return 1;
  }
  const bool newRecord = table.writes.pendingAppend == n;
  bool landed = false, keysLeft = false;
  const uint16_t written = writeRecord(area, table, n, keepOnFailure, &landed, &keysLeft);
  if (!written && newRecord && !landed) {
    takeBackAppend(area, table, n, keysLeft);
    // The commit tried again says so: the record it would write is gone.
    table.writes.changeLost = true;
  }
  return written;
}

[[gnu::hot]] uint16_t flushArea(WORKAREA* area, TableArea& table, bool keepOnFailure) {
  if (table.hot || table.appended) return commitArea(area, table, keepOnFailure);
  // Every commit tried on lost values fails, not only the first: the area
  // stands on no record of its own until the program moves (a move or an
  // append lets them go), and a later success would tell it that values
  // were stored that no record holds.
  if (keepOnFailure && table.writes.changeLost) [[unlikely]] {
    const std::string text = table.fileName +
                             ": no record holds the values to commit (a new record whose write failed was taken "
                             "back, or the values were put on the phantom record); append the record again";
    reportError(kErrInvalidRecordWrite, text.c_str());
    return 0;
  }
  return 1;
}

uint16_t commitPending(WORKAREA* area, TableArea& table) {
  if (table.appended || table.hot) return commitArea(area, table);
  return 1;
}

void forgetWrites(TableArea& table) { table.writes = RecordWriteState{}; }

}  // namespace mxe::driver
