#include "navigation/key_trust.h"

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
#include "file/dbf_file.h"
#include "locks/lock_scheme.h"
#include "orders/index_layer.h"
#include "orders/order_scope.h"
#include "records/record_io.h"
#include "records/record_position.h"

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
// it does not hold is reported.
void deleteKeyOf(DbfOrder& order, const std::vector<uint8_t>& key, int32_t n, IndexLockGuard& lock,
                 bool mustHold) {
  if (idxFindKeyRecord(order, key.data(), n) == n) {
    if (format().deleteKey(&order) == 0) {
      --order.keyBalance;
      lock.markWritten();
    }
  } else if (mustHold) {
    idxReportMissingKey(order, n);
  }
  order.currentRecord = 0;
  order.keyNumber = 0;
}

}  // namespace

void removeStaleKeys(WORKAREA* area, TableArea& table, int32_t n, const uint8_t* image) {
  std::vector<uint8_t> current(table.record, table.record + table.recordLength);
  std::memcpy(table.record, image, table.recordLength);
  for (auto& slot : table.orders) {
    if (!slot || slot->custom()) continue;
    const std::optional<std::vector<uint8_t>> key = keyOf(area, table, *slot);
    if (!key) continue;
    IndexLockGuard lock(slot.get());
    if (lock.held()) deleteKeyOf(*slot, *key, n, lock, false);
  }
  std::memcpy(table.record, current.data(), table.recordLength);
  // Under full commits an exclusive table holds its index pages until the
  // commit, but the appended record's bytes, and its header's count, may
  // reach the file before that: the keys go out of the index file first, or
  // a writer killed in between leaves them for good.
  if (!table.shared && table.fullCommits) format().writeChangedPages(area);
}

bool writeWithKeys(WORKAREA* area, TableArea& table, int32_t n, const uint8_t* oldImage, bool quiet,
                   const std::function<bool()>& writeBytes) {
  struct Change {
    DbfOrder* order;
    std::optional<std::vector<uint8_t>> oldKey, newKey;
    bool added = false;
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
  std::erase_if(changes, [](const Change& c) { return c.oldKey == c.newKey; });
  // Each round holds the index locks of every order it changes and releases
  // them together, which writes the changed pages: the new keys are in the
  // file before the record is, the old ones leave it only after.
  std::vector<std::unique_ptr<IndexLockGuard>> round;
  auto lock = [&](Change& c) -> IndexLockGuard* {
    round.push_back(std::make_unique<IndexLockGuard>(c.order));
    return round.back()->held() ? round.back().get() : nullptr;
  };
  // An appended record's first write has no keys to leave behind: its record
  // goes first, so that a writer killed before the keys leaves a record
  // short of keys, which the open's count finds, never keys whose record
  // still holds the blank values.
  const bool firstWrite = oldImage == nullptr;
  const bool phased = !table.shared && table.fullCommits;
  bool written = false;
  bool ok = true;
  if (firstWrite) {
    if (phased && table.memoOpen) driverProfile().memoFormat->flushCache(area, false);
    ok = written = writeBytes();
    if (phased && written) fioCacheFlush(table.file, false);
  }
  for (Change& c : changes) {
    if (!ok) break;
    if (!c.newKey) continue;
    IndexLockGuard* held = lock(c);
    if (!held) {
      ok = false;
      break;
    }
    if (format().addKey(c.order, c.newKey->data(), n) != 0) {
      if (!quiet) reportCode(kErrKeyInsert);
      ok = false;
      break;
    }
    ++c.order->keyBalance;
    c.added = true;
    held->markWritten();
    c.order->currentRecord = 0;
    c.order->keyNumber = 0;
  }
  round.clear();
  // An exclusive table holds its memo blocks, index pages and table blocks in
  // memory; under full commits they go to the files here in the order a
  // killed writer needs: the memo texts and new keys, then the record (the
  // old keys leave with the commit).
  if (!firstWrite) {
    if (phased && ok) {
      if (table.memoOpen) driverProfile().memoFormat->flushCache(area, false);
      format().writeChangedPages(area);
    }
    // A key that could not be added fails the write: the record stays as it was.
    written = ok && writeBytes();
    if (phased && written) fioCacheFlush(table.file, false);
  }
  for (Change& c : changes) {
    const std::optional<std::vector<uint8_t>>* gone = written ? &c.oldKey : c.added ? &c.newKey : nullptr;
    if (!gone || !*gone) continue;
    // A key just added is there; an old key is there when the order holds
    // every record's key.
    const bool mustHold = !written || idxHoldsEveryRecord(*c.order);
    if (IndexLockGuard* held = lock(c)) deleteKeyOf(*c.order, **gone, n, *held, mustHold);
  }
  return ok;
}

namespace {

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

}  // namespace

bool checkKeyCounts(WORKAREA* area, TableArea& table) {
  bool trusted = true;
  for (auto& slot : table.orders) {
    if (!slot || slot->custom() || slot->unique || slot->forCode) continue;
    DbfOrder& order = *slot;
    int32_t count = 0;
    int64_t keys = keysOfRecords(table, order, count);
    // Another user's record write holds one key too many for a moment (its
    // new key is in before its old one goes); a killed writer's stays.
    for (int retry = 0; keys > count && retry < 3; ++retry) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      keys = keysOfRecords(table, order, count);
    }
    if (keys < 0 || keys == count) continue;
    if (keys < count && table.shared && count - keys <= lockedByOthers(area, count)) continue;
    trusted = false;
    reportError(kErrIndexFormat, (order.bagPath + ": tag " + order.name + " does not hold one key for each of the " +
                                  std::to_string(count) + " records; rebuild the index")
                                     .c_str());
  }
  return trusted;
}

}  // namespace mxe::driver
