#include "records/record_io.h"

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
#include "records/record_position.h"
#include "records/record_scrambling.h"
#include "records/variable_fields.h"

namespace mxe::driver {

namespace {

LockScheme& locks() { return *driverProfile().lockScheme; }

bool hasOrders(const WORKAREA* area) { return area->orderCount > 0; }

KeyUpdate keyUpdate = nullptr;
QueryFollow queryFollow = nullptr;
StaleKeysRemoval staleKeysRemoval = nullptr;
KeyedWrite keyedWrite = nullptr;

// Whole records a file of `length` bytes holds.
int32_t recordsIn(const TableArea& table, int64_t length) {
  if (length <= int64_t(table.headerLength()) || table.recordLength == 0) return 0;
  return int32_t(std::min<int64_t>((length - table.headerLength()) / table.recordLength, INT32_MAX));
}

// The plain image of a record a killed append left at position n, when the
// file holds one whole (`inFile`: the whole records it holds): its keys may
// be in the orders.
std::optional<std::vector<uint8_t>> leftRecord(WORKAREA* area, TableArea& table, int32_t n, int32_t inFile) {
  if (inFile < n) return std::nullopt;
  return readPlainImage(area, table, n);
}

bool updateKeys(WORKAREA* area, TableArea& table, int32_t n, const uint8_t* oldImage, bool quiet = false) {
  return keyUpdate ? keyUpdate(area, table, n, oldImage, quiet) : true;
}

// The current record's query bit follows the query's condition.
void followQuery(WORKAREA* area, TableArea& table) {
  if (queryFollow && table.query.bitmap && table.query.condition && !table.eof) queryFollow(area, table);
}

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

std::optional<std::vector<uint8_t>> readPlainImage(WORKAREA* area, TableArea& table, int32_t n) {
  std::vector<uint8_t> image(table.recordLength);
  if (n < 1 || fioSeek(table.file, table.recordOffset(n), 0) < 0 ||
      fioRead(table.file, image.data(), image.size()) != int64_t(image.size()))
    return std::nullopt;
  unscrambleReadRecord(area, image.data(), image.size());
  return image;
}

void setKeyUpdate(KeyUpdate update) { keyUpdate = update; }

void setQueryFollow(QueryFollow follow) { queryFollow = follow; }

void setStaleKeysRemoval(StaleKeysRemoval removal) { staleKeysRemoval = removal; }

void setKeyedWrite(KeyedWrite write) { keyedWrite = write; }

bool settleOwedWrites(WORKAREA* area, TableArea& table) {
  IndexFormat& format = *driverProfile().indexFormat;
  if (!format.writeOwedReleases(area)) return false;
  for (const int32_t r : table.marksAwaitingPages) format.unmarkWrite(area, r);
  table.marksAwaitingPages.clear();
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

void takeOwedAsRead(WORKAREA* area, TableArea& table) {
  ReadRun& run = table.readRun;
  const int32_t n = run.asReadOwed;
  run.asReadOwed = 0;
  std::memcpy(table.asRead, run.bytes.data() + size_t(n - run.first) * table.recordLength, table.recordLength);
  unscrambleReadRecord(area, table.asRead, table.recordLength);
}

uint16_t readRecord(WORKAREA* area, TableArea& table, int32_t n) {
  settleAsRead(area, table);  // kept as it is when the read below fails
  table.readRun.drop();
  if (!table.eof) {
    table.recNo = n;
    table.recordRead = true;
    if (fioSeek(table.file, table.recordOffset(n), 0) < 0 ||
        fioRead(table.file, table.record, table.recordLength) != table.recordLength) {
      reportCode(kErrFileRead);
      // What the buffer holds now is not the record: the next use reads it
      // again, and nothing copies, writes or keys these bytes meanwhile.
      table.recordRead = false;
      return 0;
    }
    unscrambleReadRecord(area, table.record, table.recordLength);
  }
  std::memcpy(table.asRead, table.record, table.recordLength);
  table.changeLost = false;  // the area moved on
  return 1;
}

namespace {

// The bytes one run reads at most: a walk through a shared table then costs
// a system call per run of records.
constexpr size_t kRunBytes = 64 * 1024;

// Reads the run that serves record n to a walk in `direction`: as many
// records as kRunBytes holds, none past the count known now. A walk that
// jumps far between the records it shows (a sparse query) would use little
// of a run: it reads the one record. False when the file did not give
// record n.
bool fillRun(TableArea& table, int32_t n, int direction) {
  ReadRun& run = table.readRun;
  run.drop();
  const int32_t length = table.recordLength;
  int32_t perRun = std::max<int32_t>(1, int32_t(kRunBytes / size_t(length)));
  if ((int64_t(n) - table.recNo) * direction > perRun / 8) perRun = 1;
  const int32_t last = direction > 0 ? int32_t(std::min<int64_t>(recordsKnown(table), int64_t(n) + perRun - 1)) : n;
  const int32_t first = direction > 0 ? n : std::max(1, n - (perRun - 1));
  if (last < n) return false;
  const size_t size = size_t(last - first + 1) * size_t(length);
  if (run.bytes.size() < size) run.bytes.resize(size);
  if (fioSeek(table.file, table.recordOffset(first), 0) < 0) return false;
  const int64_t got = fioRead(table.file, run.bytes.data(), size);
  if (got < 0) return false;
  run.first = first;
  run.count = int32_t(got / length);
  if (run.holds(n)) return true;
  run.drop();
  return false;
}

}  // namespace

uint16_t readRecordInWalk(WORKAREA* area, TableArea& table, int32_t n, int direction) {
  if (!table.turboRead || !table.shared || table.eof || lockedHere(table, n)) return readRecord(area, table, n);
  ReadRun& run = table.readRun;
  const bool continues = run.anchor == table.recNo && run.holds(n);
  if (!continues) settleAsRead(area, table);  // a new read overwrites the bytes it is owed from
  if (!continues) {
    // A run is a way to read fewer times: where it cannot be read, the
    // record is read alone, and that read tells its own failure.
    bool filled = false;
    {
      const ReportsWithheld quiet;
      filled = fillRun(table, n, direction);
    }
    if (!filled) return readRecord(area, table, n);
  }
  serveFromRun(area, table, n);
  return 1;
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

// Under the file lock nobody else changes a record, so at the commit level
// none (a data-changing statement's, which writes many records in one call)
// the write of record n (`appendedHere`: the first write of a record this
// area appended) may wait in the file object, gathered with the writes near
// it, until the lock's release or any other use of the file
// (fioOverwriteHeld). A writer killed meanwhile then loses only record
// changes no commit promised were in the file. Not where it would leave
// more: keys in the orders for bytes that never reached the file, a memo
// file whose blocks the record's old image still names after a later memo
// write took them, a record past the header's count. At the other levels a
// commit's changes are in the file when it returns.
bool mayHoldBack(const WORKAREA* area, const TableArea& table, int32_t n, bool appendedHere) {
  return table.commitsMayWait && table.fileLocked() && !hasOrders(area) && !table.memoOpen && !table.fullCommits &&
         !appendedHere && n <= table.storedCount();
}

// Under full commits a write counts once it is on the disk: an exclusive
// table's cached memo and table blocks go to the files, then the memo file
// and the table are synced. False when a step failed (reported).
bool reachesDisk(WORKAREA* area, TableArea& table) {
  MemoFormat& memos = *driverProfile().memoFormat;
  bool ok = !table.memoOpen || memos.flushCache(area, false);
  ok = ok && fioCacheFlush(table.file, false);
  ok = ok && (!table.memoOpen || memos.flushToDisk(area));
  return ok && fioFlushToDisk(table.file);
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
[[gnu::hot]] uint16_t writeChanged(WORKAREA* area, TableArea& table, int32_t n, bool& written, bool& keysIn) {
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
    if (table.pendingAppend == 0 && !table.memoCache.pending() &&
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
  if (!area->passwordSet && scrambledMark(table.asRead[0]) && table.pendingAppend != n && !table.convertingMemos)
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
  const bool appendedHere = table.pendingAppend != 0 || table.appendKeysPending == n;
  table.pendingAppend = 0;
  // A record given up without its keys in the orders (a take-back the disk
  // refused) that the program writes gets them as a first write does.
  const auto keyless = std::find_if(table.appendsGivenUp.begin(), table.appendsGivenUp.end(),
                                    [n](const TableArea::AppendGivenUp& given) { return given.recNo == n; });
  const bool givenUp = keyless != table.appendsGivenUp.end();
  const bool keysPending = table.appendKeysPending == n || (givenUp && !keyless->keyed);
  if (table.appendKeysPending == n) table.appendKeysPending = 0;
  // The memo texts are stored once every lock the write needs is had, and
  // before any key or byte of the record moves: a memo text that could not
  // be stored, or a lock another user keeps, fails the write with nothing
  // changed, and its texts stay put for the retry.
  auto storeMemos = [&] { return flushMemoCache(area, table); };
  // The bytes the file holds for record n before this write: the record
  // as read (an append's blank, or, on a shared table, as keyedImage read it
  // under the lock); what a failed write puts back.
  std::vector<uint8_t> oldBytes(table.asRead, table.asRead + table.recordLength);
  auto putBack = [&](std::vector<uint8_t> plain) {
    std::vector<uint8_t> scrambled;
    const uint8_t* image = recordImageForWrite(area, plain.data(), table.recordLength, scrambled);
    return fioSeek(table.file, table.recordOffset(n), 0) >= 0 &&
           fioWrite(table.file, image, table.recordLength) == table.recordLength &&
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
                             restoreBytes, keysIn);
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
  if (givenUp) table.appendsGivenUp.erase(keyless);
  return 1;
}

}  // namespace

[[gnu::hot]] uint16_t writeRecord(WORKAREA* area, TableArea& table, int32_t n, bool keepOnFailure, bool* landed) {
  const bool newRecord = table.pendingAppend == n || table.appendKeysPending == n;
  bool written = false, keysIn = true;
  const uint16_t result = writeChanged(area, table, n, written, keysIn);
  // A new record whose keys did not all go in is no record yet.
  if (landed) *landed = written && keysIn;
  if (result != 0) [[likely]] {
    table.changeKept = false;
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
    table.changeKept = true;
  } else {
    giveUpChange(table, n);
  }
  return 0;
}

void giveUpChange(TableArea& table, int32_t n) {
  table.memoCache.clear();
  table.memosAsWere.clear();
  if (n == table.recNo) std::memcpy(table.record, table.asRead, table.recordLength);
  table.changeKept = false;
  goCold(table);
}

namespace {

// Writes the header's count and date after an append and releases the
// header lock. `countKnown`: the header image holds the count already (a
// shared append that held the header lock since it counted). False when the
// header could not be written (reported).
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

}  // namespace

// Ends the table file after record `count`, then puts the end mark behind
// it: a disk that refuses writes still lets the file be cut, and a file
// without its end mark ends all the same for every reader. False when the
// cut failed (reported).
bool cutTableAfter(TableArea& table, int32_t count) {
  const int64_t end = table.recordOffset(count + 1);
  if (fioSeek(table.file, end, 0) < 0 || fioWrite(table.file, nullptr, 0, true) != 0) return false;
  if (fioSeek(table.file, end, 0) >= 0) fioWrite(table.file, &dbf::kEndMark, 1);
  return true;
}

namespace {

// Writes `plain` as record n, scrambled where the area has a key. False
// after a report.
bool writePlainImage(WORKAREA* area, TableArea& table, int32_t n, std::vector<uint8_t> plain) {
  std::vector<uint8_t> scrambled;
  const uint8_t* image = recordImageForWrite(area, plain.data(), table.recordLength, scrambled);
  const bool written = fioSeek(table.file, table.recordOffset(n), 0) >= 0 &&
                       fioWrite(table.file, image, table.recordLength) == table.recordLength;
  if (!written) reportCode(kErrFileWrite);
  return written;
}

// Writes the header image (its count and today's date) at the file's start.
bool writeHeaderImage(WORKAREA* area, TableArea& table) {
  stampHeaderDate(table.header, table.twoDigitYear(taskOf(area)));
  return fioSeek(table.file, 0, 0) >= 0 && fioWrite(table.file, table.header, kHeaderImageSize) == kHeaderImageSize;
}

// Takes back record n, which this area appended (`keysIn`: with its keys
// in the orders). While it is the table's last, the header's count goes
// back first: from then on it is no record for anyone. Then its keys go
// out, and only then are its bytes cut off: until they are, they tell the
// next append at that number which keys to take out (as after an append
// killed half-way), should a step fail. One others appended behind, or
// whose count could not go back, is given up (TableArea::appendsGivenUp).
void takeBackRecord(WORKAREA* area, TableArea& table, int32_t n, bool keysIn) {
  std::optional<std::vector<uint8_t>> image = readPlainImage(area, table, n);
  const bool headerLocked = table.shared && locks().lock(area, 0, 0) == 0;
  table.setStoredCount(-1);
  int32_t count = 0;
  bool last = (headerLocked || !table.shared) && countRecordsForWrite(table, count) && count == n;
  if (last) {
    table.setStoredCount(n - 1);
    last = writeHeaderImage(area, table);
    if (!last) reportCode(kErrFileWrite);
  }
  if (last && image && (!hasOrders(area) || !staleKeysRemoval || staleKeysRemoval(area, table, n, image->data())))
    cutTableAfter(table, n - 1);
  if (headerLocked) locks().unlock(area, 0);
  table.setStoredCount(-1);
  if (last) {
    if (hasOrders(area)) driverProfile().indexFormat->unmarkWrite(area, n);
    return;
  }
  if (!image) image.emplace(table.record, table.record + table.recordLength);
  // Marked deleted and blank at once, where the disk lets it: no reader
  // takes it for a record while its keys wait for the index locks.
  std::vector<uint8_t> blank(table.recordLength);
  table.blankRecord(blank.data());
  blank[0] = '*';
  std::optional<std::vector<uint8_t>> keyed;
  if (keysIn) keyed = *image;
  if (writePlainImage(area, table, n, blank)) image = std::move(blank);
  table.appendsGivenUp.push_back({n, std::move(*image), std::move(keyed)});
}

}  // namespace

void takeBackAppend(WORKAREA* area, TableArea& table, int32_t n) {
  table.memoCache.clear();
  table.memosAsWere.clear();
  if (table.pendingAppend == n) table.pendingAppend = 0;
  if (table.appendKeysPending == n) table.appendKeysPending = 0;
  takeBackRecord(area, table, n, false);
  takeBackGivenUpAppends(area, table);
  goCold(table);
  goPhantom(area, table);
}

void takeBackCopies(WORKAREA* area, TableArea& table, const std::vector<int32_t>& records) {
  if (table.readOnly) return;
  table.memoCache.clear();
  table.memosAsWere.clear();
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    if (*r > countRecords(table)) continue;  // taken back by its own failed commit
    const bool written = table.pendingAppend != *r;
    if (!written) table.pendingAppend = table.appendKeysPending = 0;
    takeBackRecord(area, table, *r, written);
  }
  takeBackGivenUpAppends(area, table);
  goCold(table);
  goPhantom(area, table);
}

uint16_t commitArea(WORKAREA* area, TableArea& table, bool keepOnFailure) {
  if (table.appended || !table.fileLocked()) table.readRun.drop();
  if (table.appended && !table.readOnly && !commitAppendedHeader(area, table, false)) [[unlikely]] {
    // The header does not count the new record: it is none, and its bytes
    // go (takeBackAppend), or a reader that reads up to the end mark would
    // find it. Records appended before it and written already are counted
    // by the next header write.
    if (table.pendingAppend > 0 && table.pendingAppend == table.recNo) {
      takeBackAppend(area, table, table.recNo);
      table.changeLost = true;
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
  if (table.changeKept && !keepOnFailure) [[unlikely]] {
    giveUpChange(table, n);
    return 1;
  }
  const bool newRecord = table.pendingAppend == n;
  bool landed = false;
  const uint16_t written = writeRecord(area, table, n, keepOnFailure, &landed);
  if (!written && newRecord && !landed) {
    takeBackAppend(area, table, n);
    // The commit tried again says so: the record it would write is gone.
    table.changeLost = true;
  }
  return written;
}

// Takes back the records this area gave up (TableArea::appendsGivenUp), each as
// a record write from the image it was written with to a blank record marked
// deleted: its keys change under the same index locks and write mark as any
// record write's, so no reader finds the given-up values once the write is
// through, and a writer killed on the way leaves the mark for the next open.
// Under the record's own lock, taken only while the area holds no other
// (taking it would let that one go). A record someone wrote since is theirs.
void takeBackGivenUpAppends(WORKAREA* area, TableArea& table) {
  if (table.appendsGivenUp.empty() || table.readOnly) return;
  std::vector<uint8_t> blank(table.recordLength);
  table.blankRecord(blank.data());
  blank[0] = '*';
  if (!hasOrders(area) || !keyedWrite) {
    // Without orders the blank deleted record is all the take-back writes.
    std::erase_if(table.appendsGivenUp, [&](const TableArea::AppendGivenUp& given) {
      return given.stored == blank || writePlainImage(area, table, given.recNo, blank);
    });
    return;
  }
  const bool lockEach = table.shared && !table.fileLocked();
  if (lockEach && (table.recordLock != 0 || !table.lockList.empty())) return;
  auto none = [] { return true; };
  std::erase_if(table.appendsGivenUp, [&](const TableArea::AppendGivenUp& given) {
    const int32_t r = given.recNo;
    if (lockEach && locks().lock(area, r, 0) != 0) return false;
    bool done = false;
    const auto stored = readPlainImage(area, table, r);
    if (stored && *stored != given.stored) {
      done = true;  // someone wrote it since: theirs
    } else if (stored) {
      auto writeBlank = [&] { return writePlainImage(area, table, r, blank); };
      auto restoreGiven = [&] { return writePlainImage(area, table, r, given.stored); };
      OldImageInBuffer inBuffer(table, blank.data());
      bool keysIn = false;
      done = keyedWrite(area, table, r, given.keyed ? given.keyed->data() : nullptr, true, none, writeBlank,
                        restoreGiven, keysIn);
    }
    if (lockEach) locks().unlock(area, r);
    return done;
  });
}

[[gnu::hot]] uint16_t flushArea(WORKAREA* area, TableArea& table, bool keepOnFailure) {
  if (table.hot || table.appended) return commitArea(area, table, keepOnFailure);
  if (keepOnFailure && table.changeLost) [[unlikely]] {
    table.changeLost = false;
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

namespace {

// A copy's keys, the record already in the file: in one key round, as a
// first write adds them, whole or not at all, the append's mark taken out
// with them. False after a report (4750 unless `quiet`).
bool addCopyKeys(WORKAREA* area, TableArea& table, int32_t n, bool quiet) {
  if (!keyedWrite) return updateKeys(area, table, n, nullptr, quiet);
  auto inFile = [] { return true; };
  bool keysIn = false;
  return keyedWrite(area, table, n, nullptr, quiet, inFile, inFile, inFile, keysIn) && keysIn;
}

}  // namespace

uint16_t appendRecord(WORKAREA* area, TableArea& table, uint16_t mode) {
  settleAsRead(area, table);
  table.readRun.drop();
  table.changeLost = false;
  const bool quiet = mode >= 2;
  const bool copy = mode & 1;
  if (table.readOnly) {
    if (!quiet) reportReadOnly(table);
    return 5;
  }
  if (!copy || table.hot) commitStep(area, table);
  // A wrong key would scramble the new record so that the table's own
  // password reads it as noise.
  if (keyRefused(area, table)) return 3;
  takeBackGivenUpAppends(area, table);
  if (!copy) {
    table.blankRecord(table.record);
  } else if (!table.eof) {
    // A copy never takes over the memo references, even while the memo file
    // is closed: two records sharing blocks would overwrite each other's memo
    // when either is rewritten in place. A V field keeps its value: what it
    // holds in the memo file is copied into blocks of its own.
    const bool variableCopied = vfldRewriteMemos(area, table, area->passwordSet != 0);
    for (const DbfField& field : table.fields) {
      if (field.type == 'V' && !variableCopied) std::memset(table.record + field.offset, ' ', field.length);
      if (field.type == 'M' || field.type == 'G') table.clearMemoReference(table.record + field.offset, field.length);
    }
  }
  table.eof = table.bof = false;
  if (table.pendingAppend && hasOrders(area)) {
    table.hot = true;
    commitArea(area, table);
  } else {
    table.hot = table.appended = false;
    table.pendingAppend = 0;
  }
  TASKSTATE* task = taskOf(area);
  auto cancelled = [&] {
    if (!task || !task->cancelLockWait) return false;
    task->cancelLockWait = 0;
    reportCode(kErrLock);
    return true;
  };
  if (table.shared) {
    while (locks().lock(area, 0, 0) != 0) {
      if (quiet) return 1;
      reportCode(kErrWaitingForLock);
      if (cancelled()) return 1;
    }
  }
  // The count taken at the last append stands: on an exclusive table nobody
  // else appends, and on a shared one countRecords reads the header's count
  // when, and only when, the file's length tells of records added since.
  int32_t newRec = 0;
  if (!countRecordsForWrite(table, newRec)) {
    if (table.shared) locks().unlock(area, 0);
    return 3;
  }
  ++newRec;
  // Whole records in the file: a killed append may have left one at the new number.
  int32_t inFile = -1;
  if (table.shared) {
    // Another user may append between the count and the record lock: the
    // locked number must still be count + 1 once the lock is held.
    for (;;) {
      if (locks().lock(area, newRec, 0) != 0) {
        if (quiet) {
          locks().unlock(area, 0);
          return 1;
        }
        reportCode(kErrWaitingForLock);
        if (cancelled()) {
          locks().unlock(area, 0);
          return 1;
        }
        if (!countRecordsForWrite(table, newRec)) {
          locks().unlock(area, 0);
          return 3;
        }
        ++newRec;
        continue;
      }
      // A length of just the counted records leaves the count as it was and
      // no record at the new number; any other length is counted again.
      inFile = recordsIn(table, fioFileSize(table.file));
      int32_t count = inFile;
      if (inFile + 1 != newRec && !countRecordsForWrite(table, count)) {
        locks().unlock(area, newRec);
        locks().unlock(area, 0);
        return 3;
      }
      if (count + 1 == newRec) break;
      newRec = count + 1;
    }
  }
  table.setStoredCount(newRec);
  // With a key the new record goes to the file scrambled like every write;
  // without one a copy keeps the mark it was copied with.
  std::vector<uint8_t> image(table.record, table.record + table.recordLength);
  if (area->passwordSet) {
    std::vector<uint8_t> scrambled;
    const uint8_t* stored = recordImageForWrite(area, table.record, table.recordLength, scrambled);
    std::memcpy(image.data(), stored, table.recordLength);
  }
  image.push_back(dbf::kEndMark);
  std::optional<std::vector<uint8_t>> left;
  // Only a file opened from disk can hold such bytes: a table this area
  // created and still has on its uncached handle holds none, and looking
  // would cost a system call per append.
  if (hasOrders(area) && staleKeysRemoval && (table.shared || table.file->kind != FileKind::Direct)) {
    if (inFile < 0) inFile = recordsIn(table, fioFileSize(table.file));
    left = leftRecord(area, table, newRec, inFile);
  }
  auto giveUp = [&](uint16_t result) {
    // Nothing of the record is left for its mark to stand for.
    if (hasOrders(area)) driverProfile().indexFormat->unmarkWrite(area, newRec);
    locks().unlock(area, 0);
    locks().unlock(area, newRec);
    // The new number was never a record: the count comes from the file again.
    table.setStoredCount(-1);
    goPhantom(area, table);
    return result;
  };
  // The left keys go before the bytes they were taken from: only those
  // bytes tell which keys a killed append left, and a writer killed after
  // its own bytes went over them would leave the keys for good.
  table.recNo = newRec;
  if (left && !staleKeysRemoval(area, table, newRec, left->data())) return giveUp(1);
  // The record's write mark is in the index files before any of its bytes
  // or keys: a mark that cannot be written fails the append with nothing
  // changed.
  if (hasOrders(area) && !driverProfile().indexFormat->markWrite(area, newRec)) return giveUp(3);
  // A disk too full for the new record fails this write, also on an
  // exclusive table, whose cache makes the room a record needs before it
  // takes its bytes (fioWrite).
  const bool written = fioSeek(table.file, table.recordOffset(newRec), 0) >= 0 &&
                       fioWrite(table.file, image.data(), image.size()) == int64_t(image.size());
  if (!written) {
    if (!quiet) reportCode(kErrFileWrite);
    // A write straight to the system may have put part of the record in the
    // file: the table ends where it did, with its end mark, for every reader.
    if (table.file->kind == FileKind::Direct) cutTableAfter(table, newRec - 1);
    return giveUp(3);
  }
  // Under full commits an exclusive table's blocks wait in its cache, and a
  // commit writes the keys before the table: a copy's keys are added below,
  // so its bytes go to the file now. Keys a killed writer leaves past the
  // count then always have the bytes the next append takes them out by.
  if (copy && hasOrders(area) && !table.shared && table.fullCommits) fioCacheFlush(table.file, false);
  table.recordRead = true;
  // From here on the record counts for this area (countRecords), though not
  // yet for others: the header's count moves last.
  table.appended = true;
  std::memcpy(table.asRead, table.record, table.recordLength);
  // A blank record's keys would only be replaced at its first write: they
  // wait for it and go in once, with the values put meanwhile. Its write
  // mark went into the index files before its bytes, and on a shared
  // table the record stays locked until then, which tells an open that the
  // missing keys are under way (checkKeyTrust). A copy's keys go in before
  // the header counts it, under a mark all the same: a writer killed while
  // a key's pages were half written (a leaf split) leaves a tag that walks
  // short, which only the mark tells the next open. On a shared table the
  // mark goes once the keys are all in; one whose keys could not all go in
  // keeps it.
  if (hasOrders(area)) {
    if (!copy) {
      table.appendKeysPending = newRec;
    } else if (!addCopyKeys(area, table, newRec, mode >= 3)) {
      // A copy whose keys could not all go in is no record: those that did
      // went out again with the key round, and its bytes go too, the header
      // lock still held. Where a key could not be taken out, the bytes stay
      // past the count for the next append at the number to take it out by.
      table.appended = false;
      if (staleKeysRemoval(area, table, newRec, table.record)) cutTableAfter(table, newRec - 1);
      return giveUp(4);
    }
  }
  if (!copy) table.pendingAppend = newRec;
  // A copy is a whole record at once: it takes its place in the query now.
  if (copy) followQuery(area, table);
  table.hot = false;
  table.changed = table.appended = true;
  // Nobody appended while the header lock was held: the count is the new number.
  if (table.shared) {
    if (!commitAppendedHeader(area, table, true)) {
      // The header does not count the record: it is none, for anyone. Nor
      // do its bytes stay, for readers that read records up to the end mark:
      // they are cut off again under the header lock, while nobody appended
      // behind them, a copy's keys taken out first. Where that fails, the
      // keys a copy put in go with the next append at its number
      // (staleKeysRemoval), under its mark.
      if (locks().lock(area, 0, 0) == 0) {
        // The count from the header, not the one this append took.
        table.setStoredCount(-1);
        int32_t count = 0;
        if (countRecordsForWrite(table, count) && count == newRec - 1 &&
            recordsIn(table, fioFileSize(table.file)) == newRec &&
            (!copy || !hasOrders(area) || staleKeysRemoval(area, table, newRec, table.record)))
          cutTableAfter(table, newRec - 1);
        locks().unlock(area, 0);
      }
      table.pendingAppend = 0;
      if (table.appendKeysPending == newRec) table.appendKeysPending = 0;
      goCold(table);
      if (!copy && hasOrders(area)) driverProfile().indexFormat->unmarkWrite(area, newRec);
      locks().unlock(area, newRec);
      table.setStoredCount(-1);
      goPhantom(area, table);
      return 3;
    }
    goCold(table);
  }
  // Under full commits a copy counts once it is on the disk: its bytes, its
  // keys and the count that takes it in (an exclusive table's header is
  // written now, not at the commit). A sync that fails takes it back.
  if (copy && table.fullCommits) {
    const bool counted = table.shared || commitAppendedHeader(area, table, false);
    if (!counted || !reachesDisk(area, table)) {
      table.appended = false;
      takeBackRecord(area, table, newRec, true);
      takeBackGivenUpAppends(area, table);
      {
        const ReportsWithheld toldAlready;
        reachesDisk(area, table);
      }
      if (table.shared) locks().unlock(area, newRec);
      goCold(table);
      goPhantom(area, table);
      return 3;
    }
  }
  if (table.pendingAppend) table.hot = true;
  return 0;
}

}  // namespace mxe::driver
