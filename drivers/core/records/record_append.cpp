// Appending a record, blank or copied, under the shared tables' locking
// protocol, and the batches of new records one operation appends.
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

using namespace write_steps;

namespace {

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

// A copy's keys, the record already in the file: in one key round, as a
// first write adds them, whole or not at all, the append's mark taken out
// with them. False after a report (4750 unless `quiet`).
bool addCopyKeys(WORKAREA* area, TableArea& table, int32_t n, bool quiet) {
  if (!keyedWrite) return updateKeys(area, table, n, nullptr, quiet);
  auto inFile = [] { return true; };
  KeysIn keys = KeysIn::None;
  return keyedWrite(area, table, n, nullptr, quiet, inFile, inFile, inFile, keys) && keys == KeysIn::All;
}

}  // namespace

uint16_t appendRecord(WORKAREA* area, TableArea& table, uint16_t mode) {
  settleAsRead(area, table);
  table.readRun.drop();
  table.writes.changeLost = false;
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
  if (table.writes.pendingAppend && hasOrders(area)) {
    table.hot = true;
    commitArea(area, table);
  } else {
    table.hot = table.appended = false;
    table.writes.pendingAppend = 0;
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
      table.writes.appendKeysPending = newRec;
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
  if (!copy) table.writes.pendingAppend = newRec;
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
      table.writes.pendingAppend = 0;
      if (table.writes.appendKeysPending == newRec) table.writes.appendKeysPending = 0;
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
  if (table.writes.pendingAppend) table.hot = true;
  if (table.writes.gatheredAppends) table.writes.gatheredAppends->push_back(newRec);
  return 0;
}

bool gatherAppends(WORKAREA* area, TableArea& table, int32_t step) {
  if (step > 0) {
    table.writes.gatheredAppends.emplace();
    return true;
  }
  std::optional<std::vector<int32_t>> gathered = std::exchange(table.writes.gatheredAppends, std::nullopt);
  if (step == 0 || !gathered || gathered->empty()) return true;
  // A new record whose first write failed was taken back by its commit
  // (RecordWriteState::changeLost): its number may be another user's
  // record by now.
  if (table.writes.changeLost && table.writes.pendingAppend == 0 && gathered->back() > countRecords(table))
    gathered->pop_back();
  const uint64_t reportsBefore = reportsMade();
  takeBackCopies(area, table, *gathered);
  return reportsMade() == reportsBefore;
}

AppendBatch::~AppendBatch() {
  if (!done_) abandon();
}

bool AppendBatch::next() {
  // The record filled before is written first: a batch that lost a record
  // has failed (the append would give it up without a word).
  if (commitStep(area_, table_) == 0) return fail();
  if (appendRecord(area_, table_, 0) != 0) {
    abandon();
    return false;
  }
  appended_.push_back(table_.recNo);
  return true;
}

bool AppendBatch::finish() {
  if (done_) return false;
  if (commitStep(area_, table_) == 0) return fail();
  done_ = true;
  return true;
}

bool AppendBatch::fail() {
  // A new record whose first write failed was taken back by its commit,
  // which says so (RecordWriteState::changeLost): its number may be
  // another user's record by now, and is no longer the batch's to take back.
  if (table_.writes.changeLost && !appended_.empty()) appended_.pop_back();
  abandon();
  return false;
}

void AppendBatch::handOver() { done_ = true; }

void AppendBatch::abandon() {
  done_ = true;
  if (appended_.empty()) return;
  takeBackCopies(area_, table_, appended_);
  appended_.clear();
}

}  // namespace mxe::driver
