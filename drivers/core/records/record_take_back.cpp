// Taking back records this area appended and gives up: a new record whose
// first write failed, the records of a copy that failed on its way. While
// one is the table's last it is cut off; otherwise it stays blank and
// marked deleted, outside every tag, once the disk and the locks let it.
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

bool cutTableAfter(TableArea& table, int32_t count) {
  const int64_t end = table.recordOffset(count + 1);
  if (fioSeek(table.file, end, 0) < 0 || fioWrite(table.file, nullptr, 0, true) != 0) return false;
  if (fioSeek(table.file, end, 0) >= 0) fioWrite(table.file, &dbf::kEndMark, 1);
  return true;
}

bool writePlainImage(WORKAREA* area, TableArea& table, int32_t n, std::vector<uint8_t> plain) {
  std::vector<uint8_t> scrambled;
  const uint8_t* image = recordImageForWrite(area, plain.data(), table.recordLength, scrambled);
  const bool written = fioSeek(table.file, table.recordOffset(n), 0) >= 0 &&
                       fioWrite(table.file, image, table.recordLength) == table.recordLength;
  if (!written) reportCode(kErrFileWrite);
  return written;
}

}  // namespace write_steps

using namespace write_steps;

namespace {

// Writes the header image (its count and today's date) at the file's start.
bool writeHeaderImage(WORKAREA* area, TableArea& table) {
  stampHeaderDate(table.header, table.twoDigitYear(taskOf(area)));
  return fioSeek(table.file, 0, 0) >= 0 && fioWrite(table.file, table.header, kHeaderImageSize) == kHeaderImageSize;
}

}  // namespace

namespace write_steps {

// Takes back record n, which this area appended (`keysIn`: with its keys
// in the orders). While it is the table's last, the header's count goes
// back first: from then on it is no record for anyone. Then its keys go
// out, and only then are its bytes cut off: until they are, they tell the
// next append at that number which keys to take out (as after an append
// killed half-way), should a step fail. One others appended behind, or
// whose count could not go back, is given up (RecordWriteState::appendsGivenUp).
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
  // Marked deleted at once, where the disk lets it: no reader takes it for
  // a record while its keys wait for the index locks. A record without keys
  // goes blank too; one whose keys are in keeps the values they were made
  // of until a write changes its keys (a blank record under another
  // value's keys is what a write killed half-way leaves).
  std::vector<uint8_t> givenUp(table.recordLength);
  if (keysIn) {
    givenUp = *image;
  } else {
    table.blankRecord(givenUp.data());
  }
  givenUp[0] = '*';
  std::optional<std::vector<uint8_t>> keyed;
  if (keysIn) keyed = *image;
  const bool written = writePlainImage(area, table, n, givenUp);
  if (written) image = std::move(givenUp);
  // Blank and deleted without any key, the record leaves the tags holding
  // every live record's key (TableArea::givenUpImage): its write mark goes.
  // Its keys go in when the disk and the locks let them.
  if (written && !keysIn && hasOrders(area)) driverProfile().indexFormat->unmarkWrite(area, n);
  table.writes.appendsGivenUp.push_back({n, std::move(*image), std::move(keyed)});
}

}  // namespace write_steps

void takeBackAppend(WORKAREA* area, TableArea& table, int32_t n, bool keysLeft) {
  table.memoCache.clear();
  table.memosAsWere.clear();
  if (table.writes.pendingAppend == n) table.writes.pendingAppend = 0;
  if (table.writes.appendKeysPending == n) table.writes.appendKeysPending = 0;
  takeBackRecord(area, table, n, keysLeft);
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
    const bool written = table.writes.pendingAppend != *r;
    if (!written) table.writes.pendingAppend = table.writes.appendKeysPending = 0;
    takeBackRecord(area, table, *r, written);
  }
  takeBackGivenUpAppends(area, table);
  goCold(table);
  goPhantom(area, table);
}

// Takes back the records this area gave up (RecordWriteState::appendsGivenUp), each as
// a record write from the image it was written with to a blank record marked
// deleted: its keys change under the same index locks and write mark as any
// record write's, so no reader finds the given-up values once the write is
// through, and a writer killed on the way leaves the mark for the next open.
// Under the record's own lock, taken only while the area holds no other
// (taking it would let that one go). A record someone wrote since is theirs.
void takeBackGivenUpAppends(WORKAREA* area, TableArea& table) {
  if (table.writes.appendsGivenUp.empty() || table.readOnly) return;
  std::vector<uint8_t> blank(table.recordLength);
  table.blankRecord(blank.data());
  blank[0] = '*';
  if (!hasOrders(area) || !keyedWrite) {
    // Without orders the blank deleted record is all the take-back writes.
    std::erase_if(table.writes.appendsGivenUp, [&](const RecordWriteState::AppendGivenUp& given) {
      return given.stored == blank || writePlainImage(area, table, given.recNo, blank);
    });
    return;
  }
  const bool lockEach = table.shared && !table.fileLocked();
  if (lockEach && (table.recordLock != 0 || !table.lockList.empty())) return;
  auto none = [] { return true; };
  std::erase_if(table.writes.appendsGivenUp, [&](const RecordWriteState::AppendGivenUp& given) {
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
      KeysIn keys = KeysIn::None;
      done = keyedWrite(area, table, r, given.keyed ? given.keyed->data() : nullptr, true, none, writeBlank,
                        restoreGiven, keys);
    }
    if (lockEach) locks().unlock(area, r);
    return done;
  });
}

}  // namespace mxe::driver
