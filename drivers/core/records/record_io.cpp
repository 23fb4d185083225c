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
// old keys are built from it when the record is written.
void keepMemoAsItWas(WORKAREA* area, TableArea& table, int index) {
  if (!hasOrders(area) || table.recNo < 1) return;
  MemosAsWere& kept = table.memosAsWere;
  if (kept.recNo != table.recNo) {
    kept.clear();
    kept.recNo = table.recNo;
  }
  if (kept.byField.count(index)) return;  // an earlier write of this record's memo kept it
  const DbfField& field = table.fields[size_t(index)];
  const uint8_t* bytes = table.record + field.offset;
  MemosAsWere::Memo& memo = kept.byField[index];
  memo.reference.assign(bytes, bytes + field.length);
  memo.text = driverProfile().memoFormat->readText(area, bytes, field.length, 0).value_or(std::string());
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
      keepMemoAsItWas(area, table, index);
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
      return 0;
    }
    unscrambleReadRecord(area, table.record, table.recordLength);
  }
  std::memcpy(table.asRead, table.record, table.recordLength);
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
  if (!continues && !fillRun(table, n, direction)) return readRecord(area, table, n);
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
  const auto keyless = std::find(table.keylessRecords.begin(), table.keylessRecords.end(), n);
  const bool keysPending = table.appendKeysPending == n || keyless != table.keylessRecords.end();
  if (table.appendKeysPending == n) table.appendKeysPending = 0;
  // The memo texts are stored once every lock the write needs is had, and
  // before any key or byte of the record moves: a memo text that could not
  // be stored, or a lock another user keeps, fails the write with nothing
  // changed, and its texts stay put for the retry.
  auto storeMemos = [&] { return flushMemoCache(area, table); };
  auto writeBytes = [&] {
    // Asked after the memo writes: one of them may have opened the memo file.
    const bool holdBack = mayHoldBack(area, table, n, appendedHere);
    std::vector<uint8_t> scrambled;
    const uint8_t* image = recordImageForWrite(area, table.record, table.recordLength, scrambled);
    written = fioSeek(table.file, table.recordOffset(n), 0) >= 0 &&
              (holdBack ? fioOverwriteHeld(table.file, image, table.recordLength)
                        : fioWrite(table.file, image, table.recordLength)) == table.recordLength;
    // An exclusive table holds its memo blocks and table blocks in memory;
    // under full commits a record with keys is in the file only once its
    // block is, after the memo texts it points to. A block that could not
    // be written gets the record's old bytes back, so that no later flush
    // puts in a record whose keys were taken out again.
    if (written && hasOrders(area) && !table.shared && table.fullCommits) {
      if (table.memoOpen) driverProfile().memoFormat->flushCache(area, false);
      if (!fioCacheFlush(table.file, false)) {
        std::vector<uint8_t> back;
        const uint8_t* old = recordImageForWrite(area, table.asRead, table.recordLength, back);
        if (fioSeek(table.file, table.recordOffset(n), 0) >= 0) fioWrite(table.file, old, table.recordLength);
        written = false;
      }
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
    else if (keyedWrite)
      keysMoved = keyedWrite(area, table, n, old ? old->data() : nullptr, false, storeMemos, writeBytes, keysIn);
    else keysMoved = storeMemos() && updateKeys(area, table, n, old ? old->data() : nullptr) && writeBytes();
  } else {
    storeMemos() && writeBytes();
  }
  table.memosAsWere.clear();
  if (table.memoOpen) driverProfile().memoFormat->recordWritten(area, n, written);
  int16_t released = 0;
  if (table.recordLock) released = locks().unlock(area, table.recordLock);
  if (!written) return 0;
  std::memcpy(table.asRead, table.record, table.recordLength);
  // The record's query bit follows the values it was written with.
  followQuery(area, table);
  forgetKeyPositions(area, table);
  if (released != 0) {
    // The record is on disk, but its lock is still held: the caller must know.
    reportCode(kErrLock);
    return 0;
  }
  // A record written whose keys could not all be put right (reported) is
  // in the file, its write mark left for the next open.
  if (keysMoved && keyless != table.keylessRecords.end()) table.keylessRecords.erase(keyless);
  return keysMoved ? 1 : 0;
}

}  // namespace

[[gnu::hot]] uint16_t writeRecord(WORKAREA* area, TableArea& table, int32_t n, bool keepOnFailure, bool* landed) {
  const bool newRecord = table.pendingAppend == n || table.appendKeysPending == n;
  const bool retry = keepOnFailure && table.hot && !newRecord;
  bool written = false, keysIn = true;
  const uint64_t reportsBefore = retry ? reportsMade() : 0;
  const uint16_t result = writeChanged(area, table, n, written, keysIn);
  // A new record whose keys did not all go in is no record yet.
  if (landed) *landed = written && keysIn;
  if (result != 0) [[likely]] {
    if (table.unfinishedAppend == n) [[unlikely]] table.unfinishedAppend = 0;
    return result;
  }
  if (written) {
    // In the file, but not all of what goes with it: the commit tried again
    // writes the rest (a new record short of keys is taken back instead).
    if (keepOnFailure && keysIn) table.hot = true;
    if (newRecord && keysIn) table.unfinishedAppend = n;
    return result;
  }
  // Nothing of the record changed. One that failed for a lock another user
  // keeps stays changed, so that the commit tried again writes it whole;
  // one the system refused, or given up by a move, loses the change, its
  // memo texts with it, and none of them reaches the record the area moves
  // to. The buffer then holds the record as stored again: a delete or recall
  // tried again starts from the mark the file holds.
  if (retry && reportsMade() != reportsBefore && lastReported() == kErrLock) {
    table.hot = true;
  } else {
    table.memoCache.clear();
    if (n == table.recNo && !newRecord) std::memcpy(table.record, table.asRead, table.recordLength);
  }
  return 0;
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

// Ends the table file after record `count` with the end mark. False on a
// system failure (reported).
bool cutTableAfter(TableArea& table, int32_t count) {
  const int64_t end = table.recordOffset(count + 1);
  return fioSeek(table.file, end, 0) >= 0 && fioWrite(table.file, &dbf::kEndMark, 1) == 1 &&
         fioSeek(table.file, end + 1, 0) >= 0 && fioWrite(table.file, nullptr, 0, true) == 0;
}

// A record this area appended whose first commit failed goes again, as if
// it had never been appended: the table's last record is cut off (a shared
// table's under the header lock). One that others appended after stays,
// blank and marked deleted, with its keys. The area goes to the phantom.
void takeBackAppend(WORKAREA* area, TableArea& table, int32_t n) {
  table.unfinishedAppend = 0;
  table.memoCache.clear();
  table.memosAsWere.clear();
  const bool headerLocked = table.shared && locks().lock(area, 0, 0) == 0;
  bool keyed = true;
  table.setStoredCount(-1);
  if (countRecords(table) == n && (headerLocked || !table.shared)) {
    table.setStoredCount(n - 1);
    stampHeaderDate(table.header, table.twoDigitYear(taskOf(area)));
    const bool cut = cutTableAfter(table, n - 1) && fioSeek(table.file, 0, 0) >= 0 &&
                     fioWrite(table.file, table.header, kHeaderImageSize) == kHeaderImageSize;
    if (!cut) reportCode(kErrFileWrite);
  } else if (table.recNo == n) {
    table.blankRecord(table.record);
    table.record[0] = '*';
    if (hasOrders(area)) table.appendKeysPending = n;
    table.pendingAppend = n;
    if (writeRecord(area, table, n) == 0 && hasOrders(area)) {
      // Its keys could not go in (a busy index lock, a full index file):
      // the record stays blank and deleted all the same, and it keeps its
      // write mark, so the next open reports the tags that lack it; a later
      // write of it here adds its keys.
      keyed = false;
      std::vector<uint8_t> scrambled;
      const uint8_t* image = recordImageForWrite(area, table.record, table.recordLength, scrambled);
      if (fioSeek(table.file, table.recordOffset(n), 0) < 0 ||
          fioWrite(table.file, image, table.recordLength) != table.recordLength)
        reportCode(kErrFileWrite);
      table.keylessRecords.push_back(n);
      // An exclusive table's one mark would be taken out at the close with
      // the rest of its writes: it stays, for the next open to report.
      if (!table.shared) driverProfile().indexFormat->leaveMarks(area);
    }
  }
  if (headerLocked) locks().unlock(area, 0);
  if (hasOrders(area) && keyed) driverProfile().indexFormat->unmarkWrite(area, n);
  goCold(table);
  table.setStoredCount(-1);
  goPhantom(area, table);
}

uint16_t commitArea(WORKAREA* area, TableArea& table, bool keepOnFailure) {
  if (table.appended || !table.fileLocked()) table.readRun.drop();
  if (table.appended && !table.readOnly) commitAppendedHeader(area, table, false);
  if (!table.hot || table.readOnly) {
    goCold(table);
    return 1;
  }
  if (table.recNo <= 0) {
    reportCode(kErrInvalidRecordWrite);
    return 0;
  }
  const int32_t n = table.recNo;
  // A move or a copy's end gives up a new record whose commit failed after
  // its bytes were in: the failure was reported, so nobody counts on it,
  // and a program that runs its operation again must not find it twice.
  if (table.unfinishedAppend == n && !keepOnFailure) [[unlikely]] {
    giveUpUnfinishedAppend(area, table);
    return 1;
  }
  const bool newRecord = table.pendingAppend == n;
  bool landed = false;
  const uint16_t written = writeRecord(area, table, n, keepOnFailure, &landed);
  if (!written && newRecord && !landed) takeBackAppend(area, table, n);
  // One in the file with its keys, or their pages, still owed stays for a
  // commit tried again; any other caller gives it up now.
  else if (!written && table.unfinishedAppend == n && !keepOnFailure) giveUpUnfinishedAppend(area, table);
  return written;
}

void giveUpUnfinishedAppend(WORKAREA* area, TableArea& table) {
  const int32_t n = table.unfinishedAppend;
  table.unfinishedAppend = 0;
  table.appendsGivenUp.push_back({n, std::vector<uint8_t>(table.record, table.record + table.recordLength)});
  // Its mark leaves with its take-back, not with the pages a later release writes.
  std::erase(table.marksAwaitingPages, n);
  table.memoCache.clear();
  table.memosAsWere.clear();
  goCold(table);
  takeBackGivenUpAppends(area, table);
  goPhantom(area, table);
}

// Takes back the records this area gave up (giveUpUnfinishedAppend), each as
// a record write from the image it was written with to a blank record marked
// deleted: its keys change under the same index locks and write mark as any
// record write's, so no reader finds the given-up values once the write is
// through, and a writer killed on the way leaves the mark for the next open.
// Under the record's own lock, taken only while the area holds no other
// (taking it would let that one go). A record someone wrote since is theirs.
void takeBackGivenUpAppends(WORKAREA* area, TableArea& table) {
  if (table.appendsGivenUp.empty() || !keyedWrite || table.readOnly) return;
  const bool lockEach = table.shared && !table.fileLocked();
  if (lockEach && (table.recordLock != 0 || !table.lockList.empty())) return;
  auto none = [] { return true; };
  std::erase_if(table.appendsGivenUp, [&](const TableArea::AppendGivenUp& given) {
    const int32_t r = given.recNo;
    if (lockEach && locks().lock(area, r, 0) != 0) return false;
    bool done = false;
    const auto stored = readPlainImage(area, table, r);
    if (stored && *stored != given.image) {
      done = true;
    } else if (stored) {
      std::vector<uint8_t> blank(table.recordLength);
      table.blankRecord(blank.data());
      blank[0] = '*';
      auto writeBlank = [&] {
        std::vector<uint8_t> scrambled;
        const uint8_t* image = recordImageForWrite(area, blank.data(), table.recordLength, scrambled);
        const bool written = fioSeek(table.file, table.recordOffset(r), 0) >= 0 &&
                             fioWrite(table.file, image, table.recordLength) == table.recordLength;
        if (!written) reportCode(kErrFileWrite);
        return written;
      };
      OldImageInBuffer inBuffer(table, blank.data());
      bool keysIn = false;
      done = keyedWrite(area, table, r, given.image.data(), true, none, writeBlank, keysIn);
    }
    if (lockEach) locks().unlock(area, r);
    return done;
  });
}

[[gnu::hot]] uint16_t flushArea(WORKAREA* area, TableArea& table, bool keepOnFailure) {
  if (table.hot || table.appended) return commitArea(area, table, keepOnFailure);
  return 1;
}

uint16_t commitPending(WORKAREA* area, TableArea& table) {
  if (table.appended) return commitArea(area, table);
  if (table.hot) {
    if (table.unfinishedAppend == table.recNo) [[unlikely]] {
      giveUpUnfinishedAppend(area, table);
      return 1;
    }
    const uint16_t result = writeRecord(area, table, table.recNo);
    table.hot = false;
    return result;
  }
  return 1;
}

namespace {

// Records this area took back without their keys (a busy or full index file
// at the take-back) get them once the index locks can be had again: under
// the record's own lock, taken only while the area holds no other record
// lock (taking it would let that one go), the keys of the record as the
// file holds it go in, and its write mark leaves with them. One the
// take-back could not even mark deleted (a full disk) is marked now, unless
// someone wrote it meanwhile.
void addKeysTakenBack(WORKAREA* area, TableArea& table) {
  if (table.keylessRecords.empty() || !keyedWrite || !hasOrders(area) || table.readOnly) return;
  // Under the file lock every record is held already.
  const bool lockEach = table.shared && !table.fileLocked();
  if (lockEach && (table.recordLock != 0 || !table.lockList.empty())) return;
  auto none = [] { return true; };
  std::erase_if(table.keylessRecords, [&](int32_t r) {
    if (lockEach && locks().lock(area, r, 0) != 0) return false;
    bool keyed = false;
    auto image = readPlainImage(area, table, r);
    std::vector<uint8_t> blank(table.recordLength);
    table.blankRecord(blank.data());
    if (image && *image == blank) {
      (*image)[0] = '*';
      std::vector<uint8_t> scrambled;
      const uint8_t* stored = recordImageForWrite(area, image->data(), table.recordLength, scrambled);
      if (fioSeek(table.file, table.recordOffset(r), 0) < 0 ||
          fioWrite(table.file, stored, table.recordLength) != table.recordLength)
        image.reset();
    }
    if (image) {
      OldImageInBuffer inBuffer(table, image->data());
      bool keysIn = false;
      keyed = keyedWrite(area, table, r, nullptr, true, none, none, keysIn);
    }
    if (lockEach) locks().unlock(area, r);
    return keyed;
  });
}

}  // namespace

uint16_t appendRecord(WORKAREA* area, TableArea& table, uint16_t mode) {
  settleAsRead(area, table);
  table.readRun.drop();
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
  addKeysTakenBack(area, table);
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
  int32_t newRec = countRecords(table) + 1;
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
        newRec = countRecords(table) + 1;
        continue;
      }
      // A length of just the counted records leaves the count as it was and
      // no record at the new number; any other length is counted again.
      inFile = recordsIn(table, fioFileSize(table.file));
      const int32_t count = inFile + 1 == newRec ? inFile : countRecords(table);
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
  bool keysAdded = true;
  if (hasOrders(area)) {
    if (!copy) {
      table.appendKeysPending = newRec;
    } else {
      keysAdded = updateKeys(area, table, newRec, nullptr, mode >= 3);
      if (keysAdded && table.shared) driverProfile().indexFormat->unmarkWrite(area, newRec);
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
      // The header does not count the record: it is none, for anyone. Its
      // bytes stay past the count, and keys a copy put in go with the next
      // append at its number (staleKeysRemoval), under its mark.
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
  if (table.pendingAppend) table.hot = true;
  return keysAdded || mode < 3 ? 0 : 4;
}

}  // namespace mxe::driver
