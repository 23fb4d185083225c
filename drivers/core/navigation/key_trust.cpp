#include "navigation/key_trust.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "base/memo_format.h"
#include "expr/code_block.h"
#include "file/dbf_file.h"
#include "locks/lock_scheme.h"
#include "navigation/key_checks_passed.h"
#include "orders/index_layer.h"
#include "orders/order_scope.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "records/record_position.h"
#include "records/record_scrambling.h"

namespace mxe::driver {

namespace {


IndexFormat& format() { return *driverProfile().indexFormat; }

// The maintained key of the record in the buffer, when the order holds one for it.
std::optional<std::vector<uint8_t>> keyOf(WORKAREA* area, TableArea& table, DbfOrder& order) {
  if (!idxTestFor(area, order)) return std::nullopt;
  std::vector<uint8_t> key(order.keyLength);
  if (!idxBuildKey(area, table, order, key.data())) return std::nullopt;
  return key;
}

// Deletes key with record n when the order holds it; with `mustHold` a key
// it does not hold is reported. False when the key is there but could not
// be deleted, or the tag could not be read to tell (reported).
bool deleteKeyOf(DbfOrder& order, const std::vector<uint8_t>& key, int32_t n, IndexLockGuard& lock,
                 bool mustHold) {
  bool deleted = true;
  const KeyLookup found = idxLookupKeyRecord(order, key.data(), n);
  if (found == KeyLookup::Held) {
    deleted = format().deleteKey(&order) == 0;
    if (deleted) {
      --order.keyBalance;
      lock.markWritten();
    }
  } else if (found == KeyLookup::Unreadable) {
    deleted = false;
  } else if (mustHold) {
    idxReportMissingKey(order, n);
  }
  order.currentRecord = 0;
  order.keyNumber = 0;
  return deleted;
}

}  // namespace

bool removeStaleKeys(WORKAREA* area, TableArea& table, int32_t n, const uint8_t* image) {
  std::vector<uint8_t> current(table.record, table.record + table.recordLength);
  std::memcpy(table.record, image, table.recordLength);
  bool removed = true;
  for (auto& slot : table.orders) {
    if (!slot || slot->custom()) continue;
    const std::optional<std::vector<uint8_t>> key = keyOf(area, table, *slot);
    if (!key) continue;
    IndexLockGuard lock(slot.get());
    if (!lock.held() || !deleteKeyOf(*slot, *key, n, lock, false)) {
      removed = false;
      break;
    }
  }
  std::memcpy(table.record, current.data(), table.recordLength);
  // Under full commits an exclusive table holds its index pages until the
  // commit, but the appended record's bytes, and its header's count, may
  // reach the file before that: the keys go out of the index file first, or
  // a writer killed in between leaves them for good.
  if (!table.shared && table.fullCommits) format().writeChangedPages(area);
  return removed;
}

bool keyStaleUnderOthersWrite(WORKAREA* area, TableArea& table, DbfOrder& order, int32_t r) {
  if (order.custom() || !format().markedByOthers(&order, r)) return false;
  const std::optional<std::vector<uint8_t>> image = readPlainImage(area, table, r);
  if (!image) return false;  // beyond the file: the count passes it
  std::optional<std::vector<uint8_t>> key;
  {
    OldImageInBuffer stored(table, image->data(), r);
    key = keyOf(area, table, order);
  }
  if (!key) return true;  // the record is not the order's at all now
  // The order's keys may be kept shorter than the key length, padded with
  // the fill byte.
  const std::vector<uint8_t>& at = order.currentKey;
  const size_t common = std::min(at.size(), key->size());
  if (std::memcmp(at.data(), key->data(), common) != 0) return true;
  const auto& longer = at.size() > key->size() ? at : *key;
  return std::any_of(longer.begin() + ptrdiff_t(common), longer.end(),
                     [&](uint8_t b) { return b != order.fillByte; });
}

bool writeWithKeys(WORKAREA* area, TableArea& table, int32_t n, const uint8_t* oldImage, bool quiet,
                   const std::function<bool()>& storeMemos, const std::function<bool()>& writeBytes,
                   const std::function<bool()>& restoreBytes, KeysIn& keys) {
  keys = KeysIn::None;
  const uint64_t reportsAtStart = reportsMade();
  struct Change {
    DbfOrder* order;
    std::optional<std::vector<uint8_t>> oldKey, newKey;
    bool added = false;    // the new key is in
    bool removed = false;  // the old key is out
    bool kept = false;     // the key stays as it is, where the order has it
    IndexLockGuard* held = nullptr;  // the round's lock of the order
  };
  std::vector<Change> changes;
  if (oldImage) {
    OldImageInBuffer old(table, oldImage);
    for (auto& slot : table.orders)
      if (slot && !slot->custom()) changes.push_back({slot.get(), keyOf(area, table, *slot), std::nullopt});
  } else {
    for (auto& slot : table.orders)
      if (slot && !slot->custom()) changes.push_back({slot.get(), std::nullopt, std::nullopt});
  }
  for (Change& c : changes) c.newKey = keyOf(area, table, *c.order);
  // A blank deleted record a take-back left may stand in no tag
  // (TableArea::givenUpImage): a key that stays goes in where it is
  // missing, and an old key missing is no fault. Only such a record's
  // write looks; every other leaves its unchanged keys alone.
  const bool mayLackKeys = oldImage && table.givenUpImage(oldImage);
  if (mayLackKeys) {
    for (Change& c : changes) c.kept = c.oldKey == c.newKey;
  } else {
    std::erase_if(changes, [](const Change& c) { return c.oldKey == c.newKey; });
  }
  // One round holds the index locks of every order the write changes, taken
  // before anything of the write moves and kept until it has landed whole
  // or been undone: a lock another user keeps fails the write with nothing
  // changed, and none is asked for once anything moved. The changed pages
  // go to the files under these locks at each step that needs them there:
  // the new keys before the record, the old ones out before the write's
  // mark leaves. A step that fails undoes the steps before it, under the
  // same locks, so that a failed write leaves the files as they were: the
  // caller's commit tried again writes it whole, and a program that does
  // its operation again finds nothing of the first attempt. Where the undo
  // itself fails, the write's mark stays for the next open to report.
  std::vector<std::unique_ptr<IndexLockGuard>> round;
  bool pagesWritten = true;
  // A release that could not write what it owed (a page, the change
  // counter, a mark taken out) is tried once more at once, where the index
  // lock is free: a write the disk refused once lands whole then, and says
  // so. Only the second failure is reported; what it still owes goes with
  // the area's next write or its close.
  auto endRound = [&] {
    const uint64_t reportsBefore = reportsMade();
    bool released = true;
    {
      ReportsWithheld triedAgainBelow;
      for (auto& guard : round) released = guard->release() && released;
    }
    round.clear();
    if (released || format().writeOwedReleases(area, false)) return;
    pagesWritten = false;
    // Tried again without the lock (another user took it meanwhile): the
    // release's own failure, a write refused, is the report.
    if (reportsMade() == reportsBefore) reportCode(kErrFileWrite);
  };
  auto writePages = [&] {
    bool all = true;
    for (auto& guard : round) all = guard->writePages() && all;
    return all;
  };
  // A shared table's files name the record as keyed where it is the last
  // the area knows of (index/write_marks.h); an exclusive table's mark stays
  // until its close, which names none.
  auto keyedLast = [&]() -> std::optional<index::KeyedRecord> {
    if (!table.shared || n != table.storedCount()) return std::nullopt;
    return index::KeyedRecord{uint32_t(n), index::recordFingerprint({table.record, table.recordLength})};
  };
  for (Change& c : changes) {
    round.push_back(std::make_unique<IndexLockGuard>(c.order));
    if (!round.back()->held()) {
      endRound();
      return false;
    }
    c.held = round.back().get();
  }
  // An appended record's first write has no keys to leave behind: its record
  // goes first, so that a writer killed before the keys leaves a record
  // short of keys, which its mark shows the open, never keys whose record
  // still holds the blank values.
  const bool firstWrite = oldImage == nullptr;
  const bool phased = !table.shared && table.fullCommits;
  // The write's mark goes into the index files under these locks before any
  // of it, its memo texts included, can reach them (a blank append's first
  // write has its mark from the append).
  const bool marked = !firstWrite && !changes.empty();
  if (marked && !format().markWrite(area, n)) {
    endRound();
    return false;
  }
  // The memo texts go to blocks no record points to yet: one that cannot be
  // stored fails the write with nothing changed.
  if (!storeMemos()) {
    if (marked) format().unmarkWrite(area, n);
    endRound();
    return false;
  }
  bool written = false;
  bool ok = true;
  // Under full commits writeBytes puts the memo texts and then the record
  // into their files before it returns.
  if (firstWrite) ok = written = writeBytes();
  for (Change& c : changes) {
    if (!ok) break;
    if (!c.newKey) continue;
    if (c.kept) {
      // A tag that cannot be read to tell whether it has the key fails the write.
      const KeyLookup held = idxLookupKeyRecord(*c.order, c.newKey->data(), n);
      if (held == KeyLookup::Unreadable) {
        ok = false;
        break;
      }
      if (held == KeyLookup::Held) continue;
    }
    if (format().addKey(c.order, c.newKey->data(), n) != 0) {
      if (!quiet) reportCode(kErrKeyInsert);
      ok = false;
      break;
    }
    ++c.order->keyBalance;
    c.added = true;
    c.held->markWritten();
    c.order->currentRecord = 0;
    c.order->keyNumber = 0;
  }
  // An exclusive table holds its memo blocks, index pages and table blocks in
  // memory; under full commits they go to the files here in the order a
  // killed writer needs: the new keys, the memo texts, then the record (the
  // old keys leave with the commit). A first write's record went first.
  if (ok && !firstWrite) {
    ok = writePages();
    if (phased && ok) ok = format().writeChangedPages(area);
  }
  // A key that could not be added fails the write: the record stays as it was.
  if (ok && !firstWrite) ok = written = writeBytes();
  for (Change& c : changes) {
    if (!ok || firstWrite || !c.oldKey || c.kept) continue;
    // An old key is there when the order holds every record's key. A tag
    // that cannot be read to tell keeps its old key: the write fails.
    const KeyLookup old = idxLookupKeyRecord(*c.order, c.oldKey->data(), n);
    if (old == KeyLookup::Unreadable || (old == KeyLookup::Held && format().deleteKey(c.order) != 0)) {
      ok = false;
      break;
    }
    if (old == KeyLookup::Held) {
      --c.order->keyBalance;
      c.removed = true;
      c.held->markWritten();
    } else if (idxHoldsEveryRecord(*c.order) && !mayLackKeys) {
      idxReportMissingKey(*c.order, n);
    }
    c.order->currentRecord = 0;
    c.order->keyNumber = 0;
  }
  // The last pages of the write: on the disk under the locks before the
  // write counts as landed.
  if (ok) {
    const ReportsWithheld reportedBelow;
    ok = writePages() && (!phased || format().writeChangedPages(area));
  }
  if (ok) {
    keys = KeysIn::All;
    format().unmarkWrite(area, n, keyedLast());
    // Every page of the write is in the files, and the write has landed:
    // what the release could not write after them (the change counter, the
    // mark taken out) goes with the area's next write or its close, which
    // report it if it still cannot, the index lock kept meanwhile, so that
    // no other user reads the file before it.
    {
      const ReportsWithheld owedNotFailed;
      endRound();
    }
    if (!pagesWritten) awaitPagesForMark(table, n);
    return true;
  }
  // Undone, the last step first: the old keys back in, the record's old
  // bytes back, the new keys out. A first write's record is taken back by
  // the caller (keys stay None).
  if (reportsMade() == reportsAtStart) reportCode(kErrFileWrite);
  bool undone = true;
  for (Change& c : changes) {
    if (c.removed) {
      if (format().addKey(c.order, c.oldKey->data(), n) == 0) {
        ++c.order->keyBalance;
        c.removed = false;
      } else {
        undone = false;
      }
    }
  }
  if (written && !firstWrite && !restoreBytes()) undone = false;
  for (Change& c : changes) {
    if (c.added && deleteKeyOf(*c.order, *c.newKey, n, *c.held, true)) c.added = false;
    if (c.added) undone = false;
  }
  for (Change& c : changes) c.order->currentRecord = c.order->keyNumber = 0;
  const bool undoneInFiles = undone && writePages() && (!phased || format().writeChangedPages(area));
  // The files hold what they held before the write: its mark goes (a first
  // write's with the record's take-back). Elsewhere it stays, and the pages
  // go with the next release.
  if (undoneInFiles && !firstWrite) format().unmarkWrite(area, n);
  endRound();
  if (undone && !undoneInFiles) awaitPagesForMark(table, n);
  if (!undone && !table.shared) format().leaveMarks(area);
  if (!undone) keys = KeysIn::Some;
  return false;
}

index::KeyedRecord keyedName(const TableArea& table, uint32_t record, uint64_t recordFingerprint) {
  std::vector<uint8_t> layout;
  layout.reserve(table.fields.size() * 16);
  for (const DbfField& field : table.fields) {
    layout.insert(layout.end(), field.name, field.name + sizeof field.name);
    layout.push_back(uint8_t(field.type));
    for (const uint16_t n : {field.length, field.decimals, field.offset}) {
      layout.push_back(uint8_t(n));
      layout.push_back(uint8_t(n >> 8));
    }
  }
  return {record, index::withLayout(recordFingerprint, layout)};
}

namespace {

// Whether `code` reads a field of the area's table whose value lies in its
// memo file: a memo, or a variable field (whose longer texts go there).
bool readsMemoFile(const uint8_t* code, const WORKAREA* area, const TableArea& table) {
  if (!code) return false;
  for (const uint8_t* p = code + expr::programOffset(code); expr::loadWord(p) >= 0; p += expr::instructionSize(p)) {
    const int16_t op = expr::loadWord(p);
    if (op > 5) continue;
    const uint16_t field = uint16_t(expr::loadWord(p + 2)), areaNumber = uint16_t(expr::loadWord(p + 4));
    if (areaNumber != area->areaNumber || field < 1 || field > table.fields.size()) continue;
    const char type = table.fields[field - 1].type;
    if (type == 'M' || type == 'G' || type == 'V') return true;
  }
  return false;
}

// The keys of `order` that stand for records of the table (those past the
// count stand for none), counted under the index lock; -1 while another
// user holds it: the open does not wait for a check.
int64_t keysOfRecords(TableArea& table, DbfOrder& order, int32_t& count) {
  if (format().indexLockIfFree(&order) != 0) return -1;
  count = countRecords(table);
  int64_t keys = 0;
  // As many keys as records in all: one stride over the leaves tells. Only
  // when that fails are the keys walked one by one, leaving out those past
  // the count. (A key past the count making up for one missing goes unseen.)
  const bool top = idxGoTopKey(order) == 0;
  if (top && count > 0 && (count == 1 || stepOrder(order, count - 1) != 0) && stepOrder(order, 1) == 0)
    keys = count;
  else if (top && idxGoTopKey(order) == 0)
    for (int32_t r = order.currentRecord; r != 0 && keys <= count; r = stepOrder(order, 1))
      if (r <= count) ++keys;
  order.currentRecord = 0;
  order.keyNumber = 0;
  format().indexUnlock(&order, false);
  return keys;
}

// Records near the end of the table that another user holds locked: a
// blank append keeps its record locked until its first write adds its keys.
int64_t lockedByOthers(WORKAREA* area, int32_t count) {
  constexpr int32_t kTail = 64;
  int64_t locked = 0;
  for (int32_t r = count; r > 0 && r > count - kTail; --r)
    if (driverProfile().lockScheme->lockTest(area, r) == 1) ++locked;
  return locked;
}

// Whether the keys of `order` stand for as many records as the table counts,
// allowing for what other users' writes under way hold for a moment. Counts
// every key: only for files whose marks cannot name every write under way.
bool keyCountMatches(WORKAREA* area, TableArea& table, DbfOrder& order) {
  int32_t count = 0;
  int64_t keys = keysOfRecords(table, order, count);
  // Another user's record write holds one key too many for a moment (its
  // new key is in before its old one goes); a killed writer's stays.
  for (int retry = 0; keys > count && retry < 3; ++retry) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    keys = keysOfRecords(table, order, count);
  }
  if (keys < 0 || keys == count) return true;
  return keys < count && table.shared && count - keys <= lockedByOthers(area, count);
}

// The order's index lock, waited for a little: other users' key rounds are
// short. False when it stays taken: the open does not wait for a check.
bool lockForCheck(DbfOrder& order) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (format().indexLockIfFree(&order) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Whether record r is one a take-back left without any key: blank and
// deleted (TableArea::givenUpImage), and no tag of `tags` holds the key such
// a record has. A writer whose append failed gives it up so before it can
// take its mark out (another user's lock may keep it from the index file
// for a while); its tags hold every live record's key meanwhile. A writer
// killed while it blanked a record put the blank keys in first, and a copy
// given up keeps its values until its keys are changed: neither looks so.
bool keylessGivenUp(WORKAREA* area, TableArea& table, const std::vector<DbfOrder*>& tags, int32_t r) {
  const std::optional<std::vector<uint8_t>> image = readPlainImage(area, table, r);
  if (!image || !table.givenUpImage(image->data())) return false;
  OldImageInBuffer inBuffer(table, image->data(), r);
  for (DbfOrder* order : tags) {
    const std::optional<std::vector<uint8_t>> key = keyOf(area, table, *order);
    if (!key) continue;
    const KeyLookup held = idxLookupKeyRecord(*order, key->data(), r);
    order->currentRecord = 0;
    order->keyNumber = 0;
    if (held != KeyLookup::Absent) return false;
  }
  return true;
}

// A mark that no writer is behind any more. A writer holds its record's lock
// (or the file lock) from before it marks until after the mark is out, and
// takes the mark out only under the index lock the caller holds: a marked
// record nobody holds locked is a killed writer's, or one a failed append
// gave up without keys (keylessGivenUp), which leaves no key to doubt. On
// an exclusive table every mark is, and so is an exclusive writer's mark
// on any table. `count`: the table's records; `tags`: the orders of the
// index file the marks are of.
bool deadMarkIn(WORKAREA* area, TableArea& table, const index::WriteMarks& marks, int32_t count,
                const std::vector<DbfOrder*>& tags) {
  const int64_t lastMarkable = int64_t(count) + 1;
  for (const uint32_t record : marks.slots) {
    if (record == 0) continue;
    if (record == index::kWholeTableMark) return true;
    // Not a record of this table: bytes another program put there.
    if (int64_t(record) > lastMarkable) continue;
    if (table.shared && driverProfile().lockScheme->lockTest(area, int32_t(record)) == 1) continue;
    if (table.shared && int64_t(record) <= count && keylessGivenUp(area, table, tags, int32_t(record))) continue;
    return true;
  }
  return false;
}

// The plain image of the table's last record, unless another user holds it
// locked (its keys may be under way) or it cannot be read.
std::optional<std::vector<uint8_t>> lastRecordImage(WORKAREA* area, TableArea& table, int32_t last) {
  if (last < 1 || (table.shared && driverProfile().lockScheme->lockTest(area, last) == 1)) return std::nullopt;
  return readPlainImage(area, table, last);
}

// Whether a key can be made of the record `image`: not of one stored
// scrambled while the area has no table key. A password is given only after
// the open, and a key of the scrambled bytes would be noise.
bool keyCanBeMadeOf(const WORKAREA* area, const std::vector<uint8_t>& image) {
  return area->passwordSet || !scrambledMark(image[0]);
}

// Whether the order holds the key of record `last` as `image` gives it. An
// empty order holds none: that is told from its root before the key is
// built, which may fail and be reported (a failed rebuild leaves a tag
// empty), and even where no key can be made of the record (the caller
// tells that apart).
bool holdsKeyOf(WORKAREA* area, TableArea& table, DbfOrder& order, int32_t last, const std::vector<uint8_t>& image) {
  if (format().tagEmpty(&order)) return false;
  if (!keyCanBeMadeOf(area, image)) return true;
  std::optional<std::vector<uint8_t>> key;
  {
    OldImageInBuffer inBuffer(table, image.data(), last);
    key = keyOf(area, table, order);
  }
  if (!key) return true;
  const bool held = idxFindKeyRecord(order, key->data(), last) == last;
  order.currentRecord = 0;
  order.keyNumber = 0;
  return held;
}

// The stamps of the table and of `order`'s index file before the check, so
// that a change while it runs shows: as the open's reads of their lengths
// found them where it made those (`tableJustSized`: the table's too), else
// as they stand now. False when one cannot be had.
bool stampsBeforeCheck(TableArea& table, DbfOrder& order, bool tableJustSized, CheckedFiles& files) {
  std::optional<os::FileStamp> tableStamp = tableJustSized ? fioLastStamp(table.file) : std::nullopt;
  if (!tableStamp) tableStamp = os::stampOf(fioHandle(table.file));
  std::optional<os::FileStamp> indexStamp = format().fileLastStamp(&order);
  if (!indexStamp) indexStamp = os::stampOf(format().fileHandle(&order));
  if (!tableStamp || !indexStamp) return false;
  files = {*tableStamp, *indexStamp};
  return true;
}

// The stamp of the table's memo file beside the others, for tags whose keys
// read memo texts. False when the table has no memo file open.
bool memoStamped(WORKAREA* area, CheckedFiles& files) {
  const int descriptor = driverProfile().memoFormat->handle(area);
  if (descriptor <= 0) return false;
  files.memo = os::stampOf(descriptor);
  return files.memo.has_value();
}

// The table's last record as the open finds it, named as the index file
// names a keyed one (index/write_marks.h); none while the record cannot be
// read. `count`: the table's records.
std::optional<index::KeyedRecord> keyedAsFound(WORKAREA* area, TableArea& table, int32_t count) {
  const std::optional<std::vector<uint8_t>> image = count > 0 ? readPlainImage(area, table, count) : std::nullopt;
  if (!image) return std::nullopt;
  return keyedName(table, uint32_t(count), index::recordFingerprint(*image));
}

// Whether the index file's marks, as the open read them, are all clear and
// name the table's last record as keyed, its bytes as they are now: the
// tags are as a writer or an earlier check left them, with that record's
// keys in. A writer killed since left a mark; records another program
// appended or a last record it changed do not answer to the name.
bool keyedLastStands(WORKAREA* area, TableArea& table, const index::WriteMarks& marks, bool tableJustSized) {
  if (marks.unknown || !marks.clear() || marks.keyedLast.record == 0) return false;
  const int32_t count = tableJustSized ? table.storedCount() : countRecords(table);
  if (count < 1 || uint32_t(count) != marks.keyedLast.record) return false;
  return keyedAsFound(area, table, count) == marks.keyedLast;
}

// The tags of one index file whose keys the engine keeps (`tags`), and
// those of them the file's marks or its last record's key show damaged. A
// killed writer's mark puts every such tag in doubt, with or without a FOR
// condition; the look at the last record's key, and the count of keys that
// stands in for marks a file cannot give, only serve tags of one key per record.
// Files a check found clean, unchanged since, are not looked at again.
std::vector<DbfOrder*> damagedTags(WORKAREA* area, TableArea& table, const std::vector<DbfOrder*>& tags,
                                   bool tableJustSized) {
  DbfOrder& first = *tags.front();
  // Keys read from the memo file: its changes show in neither the table's
  // stamp nor the name, only in the memo file's stamp.
  const bool memoKeys = std::any_of(tags.begin(), tags.end(), [&](const DbfOrder* order) {
    return readsMemoFile(order->keyCode, area, table) || readsMemoFile(order->forCode, area, table);
  });
  CheckedFiles files;
  const bool stamped = stampsBeforeCheck(table, first, tableJustSized, files) && (!memoKeys || memoStamped(area, files));
  if (stamped && keyCheckPassedOn(files)) return {};
  // The marks as the open read them, without the lock: a write under way
  // then shows as a mark or as a last record other than the one named.
  if (!memoKeys && keyedLastStands(area, table, format().writeMarksOf(&first), tableJustSized)) {
    if (stamped) rememberKeyCheckPassed(files);
    return {};
  }
  if (!lockForCheck(first)) return {};
  std::vector<DbfOrder*> damaged;
  const index::WriteMarks marks = format().writeMarksOf(&first);
  const int32_t last = countRecords(table);
  std::optional<std::vector<uint8_t>> image;
  if (!marks.unknown && deadMarkIn(area, table, marks, last, tags)) {
    damaged = tags;
  } else if ((image = lastRecordImage(area, table, last))) {
    // A blank deleted last record a take-back left may stand in no tag.
    for (DbfOrder* order : tags)
      if (idxHoldsEveryRecord(*order) && !holdsKeyOf(area, table, *order, last, *image) &&
          !table.givenUpImage(image->data()))
        damaged.push_back(order);
    // The file names the record as keyed for the next open, which then
    // looks no further than its bytes: where every key could be looked for.
    if (!memoKeys && damaged.empty() && !marks.unknown && marks.clear() && keyCanBeMadeOf(area, *image))
      format().nameKeyedLast(&first, keyedName(table, uint32_t(last), index::recordFingerprint(*image)));
  }
  format().indexUnlock(&first, false);
  // Nothing in the files was left to a writer under way: the same files
  // give the same answer at the next open.
  if (stamped && damaged.empty() && !marks.unknown && marks.clear() && (image || last < 1))
    rememberKeyCheckPassed(files);
  // Writes that found every slot taken name no record, and a file without a
  // place for marks names none at all: the keys are counted.
  if (damaged.empty() && (marks.unslotted > 0 || marks.unknown))
    for (DbfOrder* order : tags)
      if (idxHoldsEveryRecord(*order) && !keyCountMatches(area, table, *order)) damaged.push_back(order);
  return damaged;
}

}  // namespace

bool checkKeyTrust(WORKAREA* area, TableArea& table, const std::string& bagPath, bool tableJustSized) {
  std::vector<std::vector<DbfOrder*>> byFile;
  for (auto& slot : table.orders) {
    if (!slot || slot->custom() || (!bagPath.empty() && slot->bagPath != bagPath)) continue;
    auto file = std::find_if(byFile.begin(), byFile.end(),
                             [&](const auto& tags) { return tags.front()->bagPath == slot->bagPath; });
    if (file == byFile.end()) byFile.push_back({slot.get()});
    else file->push_back(slot.get());
  }
  bool trusted = true;
  for (const std::vector<DbfOrder*>& tags : byFile) {
    for (DbfOrder* order : damagedTags(area, table, tags, tableJustSized)) {
      trusted = false;
      reportError(kErrIndexFormat, (order->bagPath + ": tag " + order->name +
                                    " may not hold the keys of the table's " + std::to_string(countRecords(table)) +
                                    " records; rebuild the index")
                                       .c_str());
    }
  }
  return trusted;
}

}  // namespace mxe::driver
