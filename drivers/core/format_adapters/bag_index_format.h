// The index operations both drivers share, over any format whose index files
// hold tags: the bags (open index files) and the orders of their tags, key
// lookup, seeks, skips and key moves through an order's tag, the bag's index
// lock with its nesting and its guard, the locks the whole-file lock holds
// and the write-back of every changed page, relative positions, and the
// steps of order creation and rebuild that do not depend on the format.
// A change to how bags lock or how keys move is made here, once.
//
// A format hands in what its files make different through `Format`:
//   Format::Tag      its tag class: empty (told from the root alone),
//                    goTop, goBottom, seek (a result with
//                    Found/Following/NotFound), seekRecord, skip,
//                    findRecordKey, positioned, currentRecord, currentKey,
//                    unposition, relativePosition, goRelative, keyNumber
//                    (in tree order), keyCount, flush;
//   Format::BagFile  what a bag holds of the format (its index file, its
//                    directory), a base of the bag;
//   static members   taking and releasing the lock byte, the tag's reaction
//                    to another writer's change, what the bag writes beside
//                    its tags, the key moves with the format's arguments,
//                    and the page file of a new bag:
//     BagLockResult lockFile(FormatBag<Format>&, uint32_t timeoutSeconds)
//     void unlockFile(FormatBag<Format>&, bool wrote)
//     void reloadTag(Tag&)
//     void forgetBagCache(FormatBag<Format>&)
//     void writeBagChanges(FormatBag<Format>&, bool release)
//     void closingOrder(FormatBag<Format>&, bool lastOrder)
//     bool addKey(FormatBag<Format>&, Tag&, std::span<const uint8_t>, uint32_t record)
//     bool deleteKey(FormatBag<Format>&, Tag&, std::span<const uint8_t>, uint32_t record)
//     std::unique_ptr<index::PageFile> pageFile(os::File&, bool shared)
//     void readBagFile(FormatBag<Format>&)  makes the bag's file objects over its pages
//     void dropBagFile(FormatBag<Format>&)  drops them again, before the pages go
//     index::WriteMarks& marksOf(FormatBag<Format>&)  the file's write marks
//     void writeMarks(FormatBag<Format>&)  writes them to the file at once
//     uint64_t pagesEnd(FormatBag<Format>&)  where the file's next new page goes
//     void cutPagesEnd(FormatBag<Format>&, uint64_t)  moves it back (addBesideTags only)
//     kPageBytes  the size of the file's pages
// Each driver derives its IndexFormat from BagIndexFormat<Format> and adds
// the entry points whose rules are its own: opening the bag an order-list
// request names (addListedBag), placing a new tag (orderCreate), rebuilding
// a bag's tags (orderListRebuild) and deleting one (orderDelete).
//
// A bag's write marks (navigation/key_trust.h) are read with every index
// lock, since a mark changes no key and raises no change counter; a mark is
// written before anything of its write reaches a file, and taken out after
// the pages its write changed, in the write that releases the lock byte.
//
// Readers of a shared table take the lock byte too (a read lock through
// their read-only handle), so that they never read a writer's half-written
// pages. Exclusive tables take no lock byte, but holdIndexLocks writes their bags'
// changed pages all the same (and only writes them: nobody else changed
// the file): writeChangedPages relies on it for a full commit, which
// promises the keys in the file when it returns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "area/dbf_order.h"
#include "area/table_area.h"
#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "base/memo_format.h"
#include "core/index/index_error.h"
#include "core/index/page_file.h"
#include "core/index/page_room.h"
#include "core/index/write_marks.h"
#include "file/dbf_file.h"
#include "file/file_names.h"
#include "file/file_swap.h"
#include "format_adapters/order_making.h"
#include "navigation/key_trust.h"
#include "orders/order_list.h"
#include "records/record_write.h"
#include "os/file.h"

namespace mxe::driver {

enum class BagLockResult {
  Held,      // locked; the file is as this process last saw it
  Changed,   // locked; another process wrote the file meanwhile
  TimedOut,  // not granted in time; nothing was read
};

// A format's own lock outcome (with Held, Changed and TimedOut) as the adapter's.
template <class Outcome>
BagLockResult bagLockResultOf(Outcome outcome) {
  if (outcome == Outcome::Held) return BagLockResult::Held;
  if (outcome == Outcome::Changed) return BagLockResult::Changed;
  return BagLockResult::TimedOut;
}

template <class Format>
struct FormatBag;

// The format's part of an order: its tag in its bag.
template <class Format>
struct BagOrder final : OrderFormatState {
  std::shared_ptr<FormatBag<Format>> bag;
  std::unique_ptr<typename Format::Tag> tag;
  DbfOrder* owner = nullptr;
};

// One open index file and the orders of its tags.
template <class Format>
struct FormatBag : Format::BagFile {
  std::string path;
  os::File handle;
  std::unique_ptr<index::PageFile> pages;
  TableArea* table = nullptr;
  bool structural = false;
  bool lockingNeeded = false;  // the table is shared: others change the file too
  bool readOnly = false;       // a reader: it takes the lock byte as a read lock
  const TASKSTATE* task = nullptr;  // whose lock time-out, as it stands at each lock, bounds the wait
  int lockDepth = 0;
  bool wroteUnderLock = false;
  bool heldByFileLock = false;  // one level of the lock belongs to the table's file lock
  index::PageRoom room;         // the disk room key inserts have (index::makePageRoom)
  std::vector<BagOrder<Format>*> orders;
  // The marks this area's writes put into the file (value, slot), and
  // whether a taken-out one waits for the lock byte's release.
  std::vector<std::pair<uint32_t, int>> ownMarks;
  bool marksChanged = false;
  // The last release could not write all it had to (pages, marks, the
  // change counter): the next release writes them again, and until then
  // the file keeps the marks of the writes they belong to.
  bool releaseOwed = false;
  // The last release could not write the change's pages, and kept the
  // lock byte (unlockBag).
  bool pagesHeldBack = false;
  // Marks taken out since the last release that wrote them: after a failed
  // one, the file and what a lock reads of it still hold them, and the next
  // lock takes them out again.
  std::vector<std::pair<uint32_t, int>> marksTakenOut;
  // A pack's new file for this bag, rebuilt before the table's files move
  // (TableArea::PackRebuild): its tags' headers, the orders they are for,
  // and whether it moves with the table's files in the pack's swap.
  struct Staged {
    os::File file;
    std::vector<uint32_t> headers;
    std::vector<DbfOrder*> orders;
    DbfOrder* replaced = nullptr;
    bool inSwap = false;
  };
  std::unique_ptr<Staged> staged;
  // Another process's change could not be taken in (a tag redefined under
  // its orders): the file's change counter is read already, and every
  // later lock takes the change in anew instead of reading stale tags.
  bool changeUnsettled = false;
};

template <class Format>
class BagIndexFormat : public IndexFormat {
 public:
  using Tag = typename Format::Tag;
  using Bag = FormatBag<Format>;
  using OrderState = BagOrder<Format>;

  int16_t findRecordKey(WORKAREA*, DbfOrder* order, int32_t recNo) override {
    try {
      Tag& tag = *stateOf(order).tag;
      const bool found = recNo > 0 && tag.findRecordKey(uint32_t(recNo));
      takePosition(*order, tag);
      return found ? 0 : 1;
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      return 1;
    }
  }

  int32_t skipKeys(DbfOrder* order, int32_t count, int) override {
    try {
      Tag& tag = *stateOf(order).tag;
      if (!tag.positioned()) {
        order->currentRecord = 0;
        return 0;
      }
      const uint32_t r = tag.skip(count);
      takePosition(*order, tag);
      return int32_t(r);
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      order->currentRecord = 0;
      return 0;
    }
  }

  int32_t seekKey(DbfOrder* order, const uint8_t* key, uint16_t keyLength, int mode, int32_t recNo) override {
    try {
      Tag& tag = *stateOf(order).tag;
      uint32_t r = 0;
      if (mode == kSeekFirst) {
        r = tag.goTop();
      } else if (mode == kSeekLast) {
        r = tag.goBottom();
      } else if (mode == kSeekExact && recNo > 0) {
        return findKeyEntry(order, key, keyLength, recNo) == KeyLookup::Held ? recNo : 0;
      } else {
        const auto result = tag.seek({key, keyLength}, mode == kSeekSoft);
        using SeekResult = decltype(result);
        takePosition(*order, tag);
        if (result == SeekResult::NotFound) order->currentRecord = 0;
        return result == SeekResult::Found ? order->currentRecord : 0;
      }
      takePosition(*order, tag);
      if (r == 0) order->currentRecord = 0;
      return int32_t(r);
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      order->currentRecord = 0;
      return 0;
    }
  }

  KeyLookup findKeyEntry(DbfOrder* order, const uint8_t* key, uint16_t keyLength, int32_t recNo) override {
    try {
      Tag& tag = *stateOf(order).tag;
      const bool held = recNo > 0 && tag.seekRecord({key, keyLength}, uint32_t(recNo));
      takePosition(*order, tag);
      if (held) return KeyLookup::Held;
      order->currentRecord = 0;
      return KeyLookup::Absent;
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      order->currentRecord = 0;
      return KeyLookup::Unreadable;
    }
  }

  bool tagEmpty(DbfOrder* order) override {
    try {
      return stateOf(order).tag->empty();
    } catch (const index::IndexError& e) {
      // A root that cannot be read holds no key that could be found.
      reportIndexError(e);
      return true;
    }
  }

  int16_t addKey(DbfOrder* order, const uint8_t* key, int32_t recNo) override {
    try {
      OrderState& state = stateOf(order);
      // The pages the insert may add get their room before it changes one:
      // an insert that fails for want of room leaves the tree as it was.
      Bag& bag = *state.bag;
      const uint64_t end = Format::pagesEnd(bag);
      if (const uint64_t reach = index::insertReach(end, Format::kPageBytes); reach > bag.room.end)
        index::makePageRoom(bag.handle, end, reach, bag.room);
      Format::addKey(*state.bag, *state.tag, {key, order->keyLength}, uint32_t(recNo));
      order->currentRecord = 0;
      return 0;
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      return 1;
    }
  }

  int16_t deleteKey(DbfOrder* order) override {
    try {
      if (order->currentRecord == 0) return 1;
      OrderState& state = stateOf(order);
      const std::vector<uint8_t> key = order->currentKey;
      const bool done = Format::deleteKey(*state.bag, *state.tag, key, uint32_t(order->currentRecord));
      order->currentRecord = 0;
      return done ? 0 : 1;
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      return 1;
    }
  }

  int16_t indexLock(DbfOrder* order) override { return lockBag(*stateOf(order).bag); }
  int16_t indexLockIfFree(DbfOrder* order) override { return lockBag(*stateOf(order).bag, false); }
  int16_t indexUnlock(DbfOrder* order, bool wrote) override { return unlockBag(*stateOf(order).bag, wrote); }
  bool writeOwedReleases(WORKAREA* area, bool waitForLock) override {
    TableArea* table = tableOf(area);
    if (!table) return true;
    bool written = true;
    forEachBag(*table, [&](Bag* bag) {
      if (!bag->releaseOwed || !bag->lockingNeeded) return;
      written = lockBag(*bag, waitForLock) == 0 && unlockBag(*bag, false) == 0 && written;
    });
    return written;
  }
  bool writeLockedPages(DbfOrder* order) override {
    Bag& bag = *stateOf(order).bag;
    // Under the file lock nobody else reads the file: the pages of a
    // statement's writes go together at its release, as they did.
    if (!bag.lockingNeeded || bag.lockDepth == 0 || bag.heldByFileLock) return true;
    try {
      flushAll(bag, false);
      return true;
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      return false;
    }
  }

  bool markedByOthers(DbfOrder* order, int32_t record) override {
    Bag& bag = *stateOf(order).bag;
    const auto& slots = Format::marksOf(bag).slots;
    return std::find(slots.begin(), slots.end(), uint32_t(record)) != slots.end() &&
           ownMark(bag, uint32_t(record)) == bag.ownMarks.end();
  }
  bool markWrite(WORKAREA* area, int32_t record) override {
    TableArea* table = tableOf(area);
    if (!table || table->readOnly || record <= 0) return true;
    bool marked = true;
    forEachBag(*table, [&](Bag* bag) {
      const uint32_t value = bag->lockingNeeded ? uint32_t(record) : index::kWholeTableMark;
      if (ownMark(*bag, value) != bag->ownMarks.end()) return;
      if (lockBag(*bag) != 0) {
        marked = false;
        return;
      }
      try {
        index::WriteMarks& marks = Format::marksOf(*bag);
        // The record the file names as keyed may change under this mark.
        if (value == index::kWholeTableMark || value == marks.keyedLast.record) marks.keyedLast = {};
        bag->ownMarks.emplace_back(value, marks.claim(value));
        Format::writeMarks(*bag);
      } catch (const index::IndexError& e) {
        // Not claimed after all: the next write tries to put it in the file again.
        reportIndexError(e);
        const auto own = ownMark(*bag, value);
        Format::marksOf(*bag).release(own->second, own->first);
        bag->ownMarks.erase(own);
        marked = false;
      }
      unlockBag(*bag, false);
    });
    return marked;
  }

  void unmarkWrite(WORKAREA* area, int32_t record, std::optional<index::KeyedRecord> keyedLast) override {
    TableArea* table = tableOf(area);
    if (!table) return;
    forEachBag(*table, [&](Bag* bag) {
      const auto own = ownMark(*bag, uint32_t(record));
      // A mark that cannot be taken out stays: the next open reports the tags.
      if (!bag->lockingNeeded || own == bag->ownMarks.end() || lockBag(*bag) != 0) return;
      index::WriteMarks& marks = Format::marksOf(*bag);
      marks.release(own->second, own->first);
      if (keyedLast) marks.keyedLast = keyedName(*table, keyedLast->record, keyedLast->fingerprint);
      bag->marksTakenOut.push_back(*own);
      bag->ownMarks.erase(own);
      bag->marksChanged = true;
      unlockBag(*bag, false);
    });
  }

  void settleWrites(WORKAREA* area) override {
    TableArea* table = tableOf(area);
    if (!table) return;
    forEachBag(*table, [](Bag* bag) {
      if (!bag->lockingNeeded) settleBag(*bag);
    });
  }

  bool forgetDeadMarks(WORKAREA* area) override {
    TableArea* table = tableOf(area);
    if (!table || table->readOnly) return true;
    bool written = true;
    for (const std::shared_ptr<Bag>& bag : bagsOf(*table)) {
      BagLockGuard lock(*bag);
      if (!lock.held()) continue;
      index::WriteMarks& marks = Format::marksOf(*bag);
      if (marks.clear()) continue;
      index::WriteMarks kept;
      for (const auto& [value, slot] : bag->ownMarks) {
        if (slot < 0) ++kept.unslotted;
        else if (size_t(slot) < kept.slots.size()) kept.slots[size_t(slot)] = value;
      }
      marks = kept;
      try {
        Format::writeMarks(*bag);
      } catch (const index::IndexError& e) {
        reportIndexError(e);
        written = false;
      }
    }
    return written;
  }

  void leaveMarks(WORKAREA* area) override {
    TableArea* table = tableOf(area);
    if (!table) return;
    // The marks are in the files already: only their taking out is given up.
    for (const std::shared_ptr<Bag>& bag : bagsOf(*table)) bag->ownMarks.clear();
  }

  index::WriteMarks writeMarksOf(DbfOrder* order) override { return Format::marksOf(*stateOf(order).bag); }
  void nameKeyedLast(DbfOrder* order, index::KeyedRecord keyedLast) override {
    Bag& bag = *stateOf(order).bag;
    index::WriteMarks& marks = Format::marksOf(bag);
    if (bag.readOnly || marks.unknown || !marks.clear() || marks.keyedLast == keyedLast) return;
    marks.keyedLast = keyedLast;
    try {
      Format::writeMarks(bag);
    } catch (const index::IndexError&) {
      // The block is as it was or holds the name: either is true.
    }
  }

  bool ordersAllStaged(WORKAREA* area) override {
    TableArea* table = tableOf(area);
    if (!table) return false;
    for (const std::shared_ptr<Bag>& bag : bagsOf(*table))
      if (!bag->staged || !bag->staged->inSwap) return false;
    return true;
  }

  bool adoptStagedFiles(WORKAREA* area) override {
    TableArea* table = tableOf(area);
    if (!table) return false;
    bool adopted = true;
    for (const std::shared_ptr<Bag>& bag : bagsOf(*table)) {
      if (!bag->staged) {
        adopted = false;  // not rebuilt: its keys name the records as they were
        continue;
      }
      std::unique_ptr<typename Bag::Staged> staged = std::move(bag->staged);
      try {
        // A file the swap could not take moves in now, after the table's.
        if (!staged->inSwap) staged->file.moveOver(throughLinks(bag->path), table->fullCommits);
        adoptNewFile(*bag, staged->orders, std::move(staged->file), staged->headers, staged->replaced);
      } catch (const index::IndexError& e) {
        reportIndexError(e);
        adopted = false;
      } catch (const os::OsError& e) {
        reportOsError(e);
        adopted = false;
      }
      if (staged->file.isOpen()) {
        std::error_code ignored;
        std::filesystem::remove(staged->file.path(), ignored);
      }
    }
    return adopted;
  }

  void dropStagedFiles(WORKAREA* area) override {
    TableArea* table = tableOf(area);
    if (!table) return;
    for (const std::shared_ptr<Bag>& bag : bagsOf(*table)) {
      if (!bag->staged) continue;
      // A file in the swap went with it; one outside it goes here.
      if (!bag->staged->inSwap) {
        std::error_code ignored;
        std::filesystem::remove(bag->staged->file.path(), ignored);
      }
      bag->staged.reset();
    }
  }

  int closeOrder(WORKAREA* area, uint16_t position) override {
    TableArea* table = tableOf(area);
    DbfOrder* order = table ? orderInSlot(*table, position) : nullptr;
    if (!order) return 0;
    OrderState& state = stateOf(order);
    std::shared_ptr<Bag> bag = state.bag;
    int result = 1;
    try {
      if (!table->readOnly) {
        if (!state.tag->flush(true)) {
          reportIndexError(index::pageWriteError(*bag->pages, bag->path));
          result = 0;
        }
        const bool lastOrder = bag->orders.size() == 1;
        Format::closingOrder(*bag, lastOrder);
        if (!bag->pages->flush()) {
          reportIndexError(index::pageWriteError(*bag->pages, bag->path));
          result = 0;
        } else if (result && lastOrder && !bag->lockingNeeded && !bag->ownMarks.empty() && table->file) {
          // The records and memos the keys stand for go first: a writer
          // killed before they are in the file leaves the mark, and so does
          // a close that could not write them.
          const bool memosIn = !table->memoOpen || driverProfile().memoFormat->flushCache(area, false);
          if (fioCacheFlush(table->file, false) && memosIn) settleBag(*bag);
        }
      }
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      result = 0;
    }
    std::erase(bag->orders, &state);
    if (table->controllingOrder == order) table->controllingOrder = nullptr;
    table->orders[position - 1].reset();  // the slot stays, empty
    if (bag->orders.empty()) {
      giveBackRoom(*bag);
      try {
        bag->handle.close();
      } catch (const os::OsError&) {
        reportError(kErrOrderClose, bag->path.c_str());
        result = 0;
      }
    }
    mirrorOrders(area, *table);
    return result;
  }

  int32_t keyNumber(WORKAREA*, DbfOrder* order) override {
    try {
      // Counted from the top of the order's walk: a descending order, made
      // so or turned round since, reads the tree from its last key.
      Tag& tag = *stateOf(order).tag;
      const uint32_t n = tag.keyNumber();
      if (n == 0 || !order->descending) return int32_t(n);
      return int32_t(tag.keyCount() - n + 1);
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      return 0;
    }
  }

  double relativePosition(WORKAREA*, DbfOrder* order) override {
    try {
      // The tag measures in key order, 0..1 whatever it finds; a descending
      // order, made so or turned round since, measures from its own first key.
      const double p = std::clamp(stateOf(order).tag->relativePosition(), 0.0, 1.0);
      return order->descending ? 1.0 - p : p;
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      return 0.0;
    }
  }

  int32_t goRelative(WORKAREA*, DbfOrder* order, double position) override {
    try {
      Tag& tag = *stateOf(order).tag;
      const double p = std::clamp(position, 0.0, 1.0);
      const uint32_t r = tag.goRelative(order->descending ? 1.0 - p : p);
      takePosition(*order, tag);
      return int32_t(r);
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      return 0;
    }
  }

  int16_t orderListAdd(WORKAREA* area, DBORDERINFO* info) final {
    TableArea* table = tableOf(area);
    if (!table || !info) return 0;
    return addListedBag(area, *table, listedName(*info), *info);
  }

  ProductionIndexOpen openProductionIndex(WORKAREA* area) final {
    TableArea* table = tableOf(area);
    if (!table) return ProductionIndexOpen::Unreachable;
    const std::optional<std::string> path = findCompanionFile(table->fileName, driverProfile().productionIndexExt);
    if (!path) return ProductionIndexOpen::Opened;
    // Opened by the path just found: working its name out once more costs
    // every open a second round of path splitting and folder look-ups.
    DBORDERINFO info{};
    const uint64_t reportsBefore = reportsMade();
    const uint64_t readFailuresBefore = os::systemReadFailures();
    if (addProductionBag(area, *table, *path, info) != 0) return ProductionIndexOpen::Opened;
    // A tag header without its signature is passed over without a report;
    // the file is refused all the same, and its user must learn it.
    if (reportsMade() == reportsBefore) reportError(kErrIndexFormat, path->c_str());
    // A file whose read the system refused may hold every tag whole: opened
    // without them, the area's writes would leave them stale.
    if (os::systemReadFailures() != readFailuresBefore) return ProductionIndexOpen::Unreachable;
    return isAccessFailure(lastReported()) ? ProductionIndexOpen::Unreachable : ProductionIndexOpen::Refused;
  }

  int fileHandle(DbfOrder* order) override { return order ? stateOf(order).bag->handle.descriptor() : 0; }
  std::optional<os::FileStamp> fileLastStamp(DbfOrder* order) override {
    return order ? stateOf(order).bag->handle.lastStamp() : std::nullopt;
  }

  int16_t holdIndexLocks(WORKAREA* area, bool dropPages) override {
    TableArea* table = tableOf(area);
    if (!table) return 0;
    std::vector<Bag*> taken;
    auto giveBack = [&] {
      for (Bag* bag : taken) {
        bag->heldByFileLock = false;
        unlockBag(*bag, false);
      }
      return int16_t(-1);
    };
    for (const std::shared_ptr<Bag>& bag : bagsOf(*table)) {
      if (bag->heldByFileLock) continue;
      if (lockBag(*bag) != 0) return giveBack();
      bag->heldByFileLock = true;
      taken.push_back(bag.get());
      if (!dropPages) continue;
      try {
        // A file that takes no lock byte is this area's alone: nobody else
        // changed it, so its pages are written and its tags keep what they
        // cached. Read again, a header whose read failed would fail a full
        // commit whose every page is in the file already.
        if (bag->lockingNeeded) dropCachedPages(*bag);
        else flushAll(*bag, true);
      } catch (const index::IndexError& e) {
        reportIndexError(e);
        return giveBack();
      }
    }
    return 0;
  }

  bool releaseHeldIndexLocks(WORKAREA* area) override {
    TableArea* table = tableOf(area);
    if (!table) return true;
    bool written = true;
    for (const std::shared_ptr<Bag>& bag : bagsOf(*table)) {
      if (!bag->heldByFileLock) continue;
      bag->heldByFileLock = false;
      written = unlockBag(*bag, false) == 0 && written;
    }
    return written;
  }

 protected:
  // Opens the bag an order-list request names (`name` null or empty: the
  // table's production index) and appends the orders of its tags, or
  // answers for a bag open already (listAgain); the first new order's slot
  // goes to info.result. 0 after a report.
  virtual int16_t addListedBag(WORKAREA* area, TableArea& table, const char* name, DBORDERINFO& info) = 0;
  // The same for the table's production index at `path`, the existing file
  // found for it.
  virtual int16_t addProductionBag(WORKAREA* area, TableArea& table, const std::string& path, DBORDERINFO& info) = 0;

 public:
  // The shared steps the format's own entry points are made of.
  static OrderState& stateOf(DbfOrder* order) { return static_cast<OrderState&>(*order->state); }

  static void takePosition(DbfOrder& order, Tag& tag) {
    order.currentRecord = int32_t(tag.positioned() ? tag.currentRecord() : 0);
    if (tag.positioned()) order.currentKey.assign(tag.currentKey().begin(), tag.currentKey().end());
  }

  // Writes the bag's changed pages: its tags', then what the format keeps
  // beside them, then what the page file holds back. Throws IndexError(2500).
  static void flushAll(Bag& bag, bool release) {
    for (OrderState* o : bag.orders)
      if (!o->tag->flush(release)) throw index::pageWriteError(*bag.pages, bag.path + ": changed pages cannot be written");
    Format::writeBagChanges(bag, release);
    writeHeldPages(bag);
  }

  // Writes what the bag's page file holds back of its written pages. Throws IndexError(2500).
  static void writeHeldPages(Bag& bag) {
    if (!bag.pages->flush()) throw index::pageWriteError(*bag.pages, bag.path);
  }

  // Gives back the room set aside past the end of a file nobody else
  // writes (best effort). Another user's pages may lie past the length
  // seen here: a shared file keeps its room (zero bytes written as room
  // are cut off when the lock byte goes, unlockBag).
  static void giveBackRoom(Bag& bag) {
    if (bag.lockingNeeded || !bag.handle.isOpen()) return;
    if (bag.room.zeros) index::cutBack(bag.handle, Format::pagesEnd(bag), bag.room);
    if (bag.room.end == 0) return;
    bag.room.end = 0;
    try {
      bag.handle.releaseReservedPast(bag.handle.size());
    } catch (const os::OsError&) {
    }
  }

  // Every order of the bag forgets its position; its tag reads its header again.
  static void forgetPositions(Bag& bag) {
    for (OrderState* o : bag.orders) {
      o->tag->unposition();
      Format::reloadTag(*o->tag);
      o->owner->currentRecord = 0;
      o->owner->keyNumber = 0;
      o->owner->keyListCache.clear();  // the key order of a query's records may have changed
    }
  }

  // The bag's index lock byte, taken once however deep the calls nest. One
  // wait bounded by the task's lock time-out; a lock that cannot be taken at
  // all ends the wait at once. When another process changed the file
  // meanwhile, every tag of the bag forgets what it cached and reads its
  // header again. `wait`: up to the lock time-out, then 1700; otherwise one
  // attempt, unreported.
  static int16_t lockBag(Bag& bag, bool wait = true) {
    if (!bag.lockingNeeded) return 0;
    if (bag.lockDepth++ > 0) return 0;
    bool byteTaken = false;
    try {
      // A byte the last release kept (pagesHeldBack) is still this
      // process's, and nobody else wrote meanwhile.
      const BagLockResult result =
          bag.pagesHeldBack ? BagLockResult::Held : Format::lockFile(bag, wait ? lockTimeoutOf(bag.task) : 0);
      if (result == BagLockResult::TimedOut) {
        --bag.lockDepth;
        if (wait) reportCode(kErrLock);
        return -1;
      }
      byteTaken = true;
      if (result == BagLockResult::Changed || bag.changeUnsettled) {
        bag.changeUnsettled = true;
        bag.pages->dropResident();
        for (OrderState* o : bag.orders) o->tag->flush(true);
        forgetPositions(bag);
        Format::forgetBagCache(bag);
        bag.changeUnsettled = false;
      }
      if (bag.releaseOwed) {
        for (const auto& [value, slot] : bag.marksTakenOut)
          if (slot >= 0) Format::marksOf(bag).release(slot, value);
        bag.marksChanged = !bag.marksTakenOut.empty();
      }
      noteOthersWriting(bag);
      bag.wroteUnderLock = false;
      return 0;
    } catch (const index::IndexError& e) {
      --bag.lockDepth;
      reportIndexError(e);
      if (byteTaken) releaseUnusedByte(bag);
      return -1;
    } catch (const os::OsError& e) {
      --bag.lockDepth;
      reportOsError(e);
      if (byteTaken) releaseUnusedByte(bag);
      return -1;
    }
  }

  // Tells the bag's orders whether the marks the lock read name a record
  // another user is writing. Under the lock no write of theirs is half-way
  // but one that failed and could not be taken back, whose writer keeps
  // its record: its record may stand under a key it does not have.
  static void noteOthersWriting(Bag& bag) {
    bool others = false;
    for (const uint32_t value : Format::marksOf(bag).slots)
      if (value != 0 && value != index::kWholeTableMark && ownMark(bag, value) == bag.ownMarks.end()) {
        others = true;
        break;
      }
    for (OrderState* o : bag.orders) o->owner->othersWriting = others;
  }

  // A lock that failed after its byte was taken (the file changed in a way
  // the tags cannot follow) gives the byte back at once: nothing was written
  // under it, and a byte kept would make every later lock of this process
  // wait for itself.
  static void releaseUnusedByte(Bag& bag) {
    try {
      Format::unlockFile(bag, false);
    } catch (const index::IndexError& e) {
      reportIndexError(e);
    } catch (const os::OsError& e) {
      reportOsError(e);
    }
  }

  // Releases one level; the last writes the bag's changes before the byte
  // goes. Where they could not all be written (reported), the byte stays
  // until a later release writes them (releaseOwed).
  static int16_t unlockBag(Bag& bag, bool wrote) {
    if (!bag.lockingNeeded || bag.lockDepth == 0) return 0;
    bag.wroteUnderLock = bag.wroteUnderLock || wrote || bag.releaseOwed;
    if (--bag.lockDepth > 0) return 0;
    int16_t result = 0;
    try {
      if (bag.wroteUnderLock) {
        bag.pagesHeldBack = true;
        flushAll(bag, false);
        bag.pagesHeldBack = false;
      }
      // Zero bytes held as room must be gone before others see the file's
      // length: they would take it for pages and put theirs after it.
      if (bag.room.zeros) index::cutBack(bag.handle, Format::pagesEnd(bag), bag.room);
      // A mark taken out goes after the pages of its write; the header write
      // that raises the change counter carries it.
      if (bag.marksChanged && !bag.wroteUnderLock) Format::writeMarks(bag);
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      result = -1;
    }
    bag.marksChanged = false;
    // Pages of a change that did not all reach the file leave its tree half
    // changed there: the byte stays, so that no other user reads the tree
    // until the next release writes the rest (or this process ends and its
    // mark tells the next open).
    if (bag.pagesHeldBack) {
      bag.wroteUnderLock = false;
      bag.releaseOwed = true;
      return -1;
    }
    try {
      Format::unlockFile(bag, bag.wroteUnderLock);
    } catch (const index::IndexError& e) {
      // The change counter could not be raised: the byte stays, as for
      // pages held back, until a release writes it.
      reportIndexError(e);
      bag.pagesHeldBack = true;
      result = -1;
    }
    bag.wroteUnderLock = false;
    bag.releaseOwed = result != 0;
    if (!bag.releaseOwed) bag.marksTakenOut.clear();
    return result;
  }

  static auto ownMark(Bag& bag, uint32_t value) {
    return std::find_if(bag.ownMarks.begin(), bag.ownMarks.end(), [&](const auto& own) { return own.first == value; });
  }

  // Takes an exclusive table's mark out of the bag's file: its changes are
  // all there.
  static void settleBag(Bag& bag) {
    const auto own = ownMark(bag, index::kWholeTableMark);
    if (own == bag.ownMarks.end()) return;
    // Records given up and not yet taken back are short of their keys: the
    // mark stays for the next open to report them.
    if (bag.table && givenUpRecordsWait(*bag.table)) return;
    const std::pair<uint32_t, int> mark = *own;
    Format::marksOf(bag).release(mark.second, mark.first);
    bag.ownMarks.erase(own);
    try {
      Format::writeMarks(bag);
    } catch (const index::IndexError& e) {
      // The mark stays in the file, and this area's: the close takes it out.
      reportIndexError(e);
      bag.ownMarks.push_back({mark.first, Format::marksOf(bag).claim(mark.first)});
    }
  }

  // Holds a bag's index lock for a scope, also while its orders are closed
  // and made anew.
  class BagLockGuard {
   public:
    explicit BagLockGuard(Bag& bag) : bag_(bag), held_(lockBag(bag) == 0) {}
    ~BagLockGuard() {
      if (held_) unlockBag(bag_, wrote_);
    }
    BagLockGuard(const BagLockGuard&) = delete;
    BagLockGuard& operator=(const BagLockGuard&) = delete;
    bool held() const { return held_; }
    void markWritten() { wrote_ = true; }
    // Lets the lock go now, as the destructor would; false when the release
    // could not write what it owed (reported).
    bool release() {
      if (!held_) return true;
      held_ = false;
      return unlockBag(bag_, wrote_) == 0;
    }

   private:
    Bag& bag_;
    bool held_;
    bool wrote_ = false;
  };

  // Lets go of the index lock a tag change was made under, the change whole
  // in the file. A release that could not write what it owes after it
  // (pages held back, the change counter that tells other users) is tried
  // once more at once; where it still cannot, the bag keeps its lock byte,
  // so that no other user reads the file meanwhile, and the area's next
  // write or its close writes what is owed, reporting it where that still
  // cannot be done. The change has landed, and its entry point says so.
  static void releaseLandedChange(BagLockGuard& lock, Bag& bag) {
    const ReportsWithheld owedNotFailed;
    if (lock.release()) return;
    if (lockBag(bag, false) == 0) unlockBag(bag, false);
  }

  // Writes a bag's changed pages and forgets every page and position, so
  // that its tags are read again from the file.
  static void dropCachedPages(Bag& bag) {
    flushAll(bag, true);
    bag.pages->dropResident();
    forgetPositions(bag);
  }

  // The area's index files, each once, in the order of their first order.
  static std::vector<std::shared_ptr<Bag>> bagsOf(TableArea& table) {
    std::vector<std::shared_ptr<Bag>> bags;
    for (auto& slot : table.orders)
      if (slot && std::find(bags.begin(), bags.end(), stateOf(slot.get()).bag) == bags.end())
        bags.push_back(stateOf(slot.get()).bag);
    return bags;
  }

  // Calls `visit` once for each of the area's index files, without the list
  // bagsOf makes: key writes call it for every record.
  template <class Visit>
  static void forEachBag(TableArea& table, Visit visit) {
    for (auto& slot : table.orders) {
      if (!slot) continue;
      Bag* bag = stateOf(slot.get()).bag.get();
      if (!bag->orders.empty() && bag->orders.front()->owner == slot.get()) visit(bag);
    }
  }

  // The area's orders of `bag`, in slot order.
  static std::vector<DbfOrder*> ordersOf(TableArea& table, const std::shared_ptr<Bag>& bag) {
    std::vector<DbfOrder*> orders;
    for (auto& slot : table.orders)
      if (slot && stateOf(slot.get()).bag == bag) orders.push_back(slot.get());
    return orders;
  }

  // The header offsets the tags of `orders` stand on, in their order. A tag
  // creation that copies the file keeps every other tag's header where it
  // was, so these are the copy's too; a search of the copy's directory by
  // order name could miss a tag whose stored name is not the name its order
  // was given (a foreign or damaged directory entry).
  static std::vector<uint32_t> headerOffsetsOf(const std::vector<DbfOrder*>& orders) {
    std::vector<uint32_t> headers;
    for (DbfOrder* order : orders) headers.push_back(stateOf(order).tag->headerOffset());
    return headers;
  }

  static std::shared_ptr<Bag> bagOfPath(TableArea& table, const std::string& path) {
    for (auto& slot : table.orders)
      if (slot && namesEqualIgnoringCase(stateOf(slot.get()).bag->path, path)) return stateOf(slot.get()).bag;
    return nullptr;
  }

  // The bag name an order-list request gives; null or empty for the production index.
  static const char* listedName(const DBORDERINFO& info) {
    return info.value.type == MXE_VT_STRING ? static_cast<const char*>(info.value.data.ptr) : nullptr;
  }

  // Answers an order-list request for a bag that is open already: a file of
  // a single order (`singleOrderFile`) makes that order the controlling one
  // again. Returns 1.
  static int16_t listAgain(WORKAREA* area, TableArea& table, const Bag& open, bool singleOrderFile,
                           DBORDERINFO& info) {
    if (singleOrderFile && !open.orders.empty()) {
      DbfOrder* first = open.orders.front()->owner;
      info.result.data.i16 = int16_t(first->orderNumber);
      setControllingSlot(area, table, slotOf(table, first));
    }
    return 1;
  }

  // A bag of `path` for `table`, its file not yet open.
  static std::shared_ptr<Bag> newBag(WORKAREA* area, TableArea& table, const std::string& path, bool structural) {
    auto bag = std::make_shared<Bag>();
    bag->path = path;
    bag->table = &table;
    bag->structural = structural;
    bag->lockingNeeded = table.shared;
    bag->readOnly = table.readOnly;
    bag->task = taskOf(area);
    return bag;
  }

  // A bag of an existing index file, opened with the table's access and
  // share mode. Null after reporting 1800.
  static std::shared_ptr<Bag> openBagFile(WORKAREA* area, TableArea& table, const std::string& path,
                                          bool structural) {
    auto bag = newBag(area, table, path, structural);
    try {
      bag->handle = os::File::open(path, table.readOnly ? os::Access::ReadOnly : os::Access::ReadWrite,
                                   table.shared ? os::Share::DenyNone : os::Share::Exclusive);
    } catch (const os::OsError&) {
      reportError(kErrFileOpen, path.c_str());
      return nullptr;
    }
    bag->pages = Format::pageFile(bag->handle, table.shared);
    return bag;
  }

  // A bag of a new, empty index file at `path` (an old one is cut to
  // nothing), or of the file as it stands. Throws os::OsError.
  static std::shared_ptr<Bag> createBagFile(WORKAREA* area, TableArea& table, const std::string& path,
                                            bool structural, bool truncate) {
    auto bag = newBag(area, table, path, structural);
    bag->handle = os::File::open(path, os::Access::ReadWrite, table.shared ? os::Share::DenyNone : os::Share::Exclusive,
                                 truncate ? os::Disposition::CreateOrTruncate : os::Disposition::OpenExisting);
    bag->pages = Format::pageFile(bag->handle, table.shared);
    return bag;
  }

  // Gives `order` its tag in `bag`.
  // The tag whose header lies at `header` of the bag's file, for an order
  // a creation just wrote: the tag is in the file, whole, and the creation
  // has landed. A read the disk refuses is tried again; only a file that
  // still cannot be read fails (IndexError).
  static std::unique_ptr<Tag> landedTag(Bag& bag, uint32_t header, uint8_t fill) {
    constexpr int kReads = 3;
    for (int attempt = 1;; ++attempt) {
      try {
        return std::make_unique<Tag>(*bag.file, header, fill);
      } catch (const index::IndexError&) {
        if (attempt == kReads) throw;
      }
    }
  }

  static void attachTag(DbfOrder& order, const std::shared_ptr<Bag>& bag, std::unique_ptr<Tag> tag) {
    auto state = std::make_unique<OrderState>();
    state->bag = bag;
    state->owner = &order;
    state->tag = std::move(tag);
    bag->orders.push_back(state.get());
    order.state = std::move(state);
  }

  // The slot behind the last order of `bag`; 0 (the end) when it has none.
  static uint16_t slotBehind(TableArea& table, const Bag& bag) {
    uint16_t slot = 0;
    for (OrderState* o : bag.orders) slot = std::max(slot, slotOf(table, o->owner));
    return slot ? uint16_t(slot + 1) : uint16_t(0);
  }

  // The order of `bag` named `tagName`, whose tag a creation beside the
  // file replaces; null when there is none. It stays open on its tag as it
  // is until the new file is in place (rebuildIntoNewFile), so that a
  // creation that fails leaves it open, kept and right.
  static DbfOrder* replacedOrderOf(TableArea& table, const Bag& bag, const std::string& tagName) {
    DbfOrder* old = findOrderByName(table, tagName);
    return old && stateOf(old).bag.get() == &bag ? old : nullptr;
  }

  // On a shared table the tags of an index file that others have open are
  // their orders too, as they read them when they opened the file: a tag
  // built again as it was defined keeps its header where they read it and
  // they follow its new keys, but a tag defined anew would fail every read
  // of theirs, and a tag added beside the others would miss every key their
  // writes make. Either waits until no one else has the file open: false
  // after reporting 750 unless `created` builds the tag of `bag` of its
  // name again as it is, or the file is this area's alone.
  static bool othersFollowCreation(TableArea& table, const Bag& bag, const DbfOrder& created) {
    if (bag.orders.empty()) return true;  // a file without tags is nobody's order
    const DbfOrder* old = replacedOrderOf(table, bag, created.name);
    if (old && sameDefinition(*old, created)) return true;
    if (!openElsewhere(bag.handle)) return true;
    reportCode(kErrExclusiveNeeded);
    return false;
  }

  // True when a handle other than `own` has its file open: another area or
  // process, which may hold its tags as orders. One that cannot be asked
  // counts as open.
  static bool openElsewhere(const os::File& own) {
    try {
      return own.openElsewhere();
    } catch (const os::OsError&) {
      return true;
    }
  }

  // True when an area or process has the index file at `path` open (none
  // has a missing one).
  static bool fileInUse(const std::string& path) {
    try {
      return openElsewhere(os::File::open(path, os::Access::ReadOnly, os::Share::DenyNone));
    } catch (const os::SharingViolation&) {
      return true;  // held alone by someone
    } catch (const os::OsError&) {
      return false;  // missing, or not to be read: the creation meets it itself
    }
  }

  static bool sameDefinition(const DbfOrder& a, const DbfOrder& b) {
    constexpr uint16_t kCustomBits = kOrderCustom | kOrderCustomKeyText;
    return a.keyText == b.keyText && a.forText == b.forText && a.keyType == b.keyType &&
           a.keyLength == b.keyLength && a.unique == b.unique && a.descending == b.descending &&
           (a.flags & kCustomBits) == (b.flags & kCustomBits);
  }

  // Takes the orders of `bag`, which a step that failed had opened, out of
  // the area again: the area keeps the orders it had before the step.
  void closeBagOrders(WORKAREA* area, TableArea& table, const std::shared_ptr<Bag>& bag) {
    while (!bag->orders.empty()) {
      const uint16_t slot = slotOf(table, bag->orders.front()->owner);
      closeOrder(area, slot);
      removeSlot(area, table, slot);
    }
    mirrorOrders(area, table);
  }

  // Lets go of the order whose tag the bag's new file replaced: it leaves
  // the bag with the old file, and its slot stays empty for the new order.
  static void retireReplacedOrder(Bag& bag, DbfOrder& old) {
    TableArea& table = *bag.table;
    stateOf(&old).tag.reset();
    std::erase(bag.orders, &stateOf(&old));
    if (table.controllingOrder == &old) table.controllingOrder = nullptr;
    table.orders[slotOf(table, &old) - 1].reset();
  }

  // Writes the tags of `bag` anew into a new file beside its own, which takes
  // the old one's place in one step once it is complete: a rebuild killed or
  // failed half-way leaves the old file, its tags and the definitions they
  // are rebuilt from as they were. A bag made by newBag, without a file yet,
  // gets its first file so (an old file of its path, not open, is replaced). `build(pages)` writes the new file
  // through `pages` and returns the header offset of each of `orders`' tags,
  // in their order. The orders then stand on the new file, which holds no
  // mark but this area's own; `replaced`, an order of the bag whose tag the
  // new file holds anew, is let go of with the old file. Throws the format's
  // IndexError and os::OsError (the bag, `replaced` among its orders, still
  // on its old file then).
  template <class Build>
  static void rebuildIntoNewFile(Bag& bag, const std::vector<DbfOrder*>& orders, Build&& build,
                                 DbfOrder* replaced = nullptr) {
    if (bag.pages) flushAll(bag, true);  // a bag whose file is yet to be made has none
    const std::filesystem::path path = throughLinks(bag.path);  // a linked-to index file is replaced, the link kept
    os::File fresh = os::createTemporaryFile(path.has_parent_path() ? path.parent_path() : ".",
                                             "." + path.filename().string() + "~");
    std::vector<uint32_t> headers;
    try {
      std::unique_ptr<index::PageFile> pages = Format::pageFile(fresh, false);
      headers = build(*pages);
      if (!pages->flush()) throw index::pageWriteError(*pages, fresh.path().string());
      pages.reset();
      takePermissionsOf(fresh.path(), path, bag.table->fileName);
      if (const TableArea::PackRebuild* packing = bag.table->packRebuild) {
        // A pack's: the file waits to move with the table's.
        auto staged = std::make_unique<typename Bag::Staged>();
        staged->file = std::move(fresh);
        staged->headers = std::move(headers);
        staged->orders = orders;
        staged->replaced = replaced;
        staged->inSwap = packing->stage(staged->file, path);
        bag.staged = std::move(staged);
        return;
      }
      // Either file is whole, so a process killed at any moment leaves one
      // of them; only the full commit level asks the move to outlive a
      // crash of the system, as it asks of every other write.
      fresh.moveOver(path, bag.table->fullCommits);
    } catch (...) {
      std::error_code ignored;
      std::filesystem::remove(fresh.path(), ignored);
      throw;
    }
    // A shared table's index file is open to its other users too: the
    // handle that made it alone gives way to one that shares it.
    if (bag.lockingNeeded) {
      fresh.close();
      fresh = os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone);
    }
    adoptNewFile(bag, orders, std::move(fresh), headers, replaced);
  }

  // The orders of `bag` stand on its new file `fresh`, now at the bag's
  // path, whose tags' headers are `headers` (in the orders' order); the
  // old file goes, and `replaced` with it.
  static void adoptNewFile(Bag& bag, const std::vector<DbfOrder*>& orders, os::File fresh,
                           const std::vector<uint32_t>& headers, DbfOrder* replaced) {
    for (DbfOrder* order : orders) stateOf(order).tag.reset();
    if (replaced) retireReplacedOrder(bag, *replaced);
    Format::dropBagFile(bag);
    bag.pages.reset();
    bag.room = {};  // the room made went with the old file
    bag.handle = std::move(fresh);
    // The new file is in place, and the orders stand on it once it is read.
    // A read the disk refuses is tried again; a file that still cannot be
    // read takes its orders with it (forsakeOrders), never leaving an order
    // without a tag.
    constexpr int kReads = 3;
    for (int attempt = 1;; ++attempt) {
      try {
        bag.pages = Format::pageFile(bag.handle, bag.lockingNeeded);
        Format::readBagFile(bag);
        index::WriteMarks& marks = Format::marksOf(bag);
        // A file made as a copy of the old one holds this area's marks already:
        // each is claimed once.
        for (const auto& [value, slot] : bag.ownMarks) marks.release(slot, value);
        for (auto& [value, slot] : bag.ownMarks) slot = marks.claim(value);
        if (!bag.ownMarks.empty()) Format::writeMarks(bag);
        for (size_t i = 0; i < orders.size() && i < headers.size(); ++i) {
          stateOf(orders[i]).tag = std::make_unique<Tag>(*bag.file, headers[i], orders[i]->fillByte);
          orders[i]->currentRecord = 0;
        }
        return;
      } catch (...) {
        for (DbfOrder* order : orders) stateOf(order).tag.reset();
        Format::dropBagFile(bag);
        bag.pages.reset();
        if (attempt == kReads) {
          forsakeOrders(bag, orders);
          throw;
        }
      }
    }
  }

  // The orders of `bag`, whose new file could not be read, leave the area,
  // which writes nothing more until it is closed: a write would leave their
  // keys behind. The next open reads the file anew.
  static void forsakeOrders(Bag& bag, const std::vector<DbfOrder*>& orders) {
    TableArea& table = *bag.table;
    for (DbfOrder* order : orders) {
      std::erase(bag.orders, &stateOf(order));
      if (table.controllingOrder == order) table.controllingOrder = nullptr;
      if (const uint16_t slot = slotOf(table, order)) table.orders[slot - 1].reset();
    }
    table.readOnly = true;
  }

  // Changes a tag of the file of `bag` (adds one beside the others, builds
  // one anew, takes one out) at the cost of its own pages alone, not a copy
  // of the others': `write()` writes them where no tag stands (pages the
  // file holds unreferenced, or from its pages end on; room is set aside up
  // to `reach` first where that can be done, index::setAsideRoom) and
  // returns the offset of the page that makes the change, which it does not
  // write (a page the file holds, that names the tags or the tag's tree);
  // once they are all written, `link()` makes the change with one write of
  // that page. Until that write nothing names the new pages: a process
  // killed before it leaves the file's tags as they were, with pages behind
  // them that nothing references, which the format allows (the next build
  // takes them, a rebuild drops them); a failure puts the page back as it
  // was and cuts the pages past the end off again, so the file is as it was
  // (what the format keeps of the page in memory is its caller's to read
  // again). A process killed at any moment leaves the writes it made, in
  // their order: the link never without the pages. Where the commit level
  // asks writes to outlive a crash of the system, the pages are synced
  // before the link is written (a crash then never keeps the link without
  // them) and the link after it; elsewhere, as every other write there, the
  // tag is not synced (a sync costs what writing the pages out costs, more
  // than the copy of the other tags it spares in most files). The format's
  // pagesEnd moves back with the cut through Format::cutPagesEnd. Throws
  // IndexError and os::OsError.
  template <class Write, class Link>
  static void addBesideTags(Bag& bag, uint64_t reach, Write&& write, Link&& link) {
    flushAll(bag, false);
    const uint64_t end = Format::pagesEnd(bag);
    // Room only where nobody else writes: a shared file keeps what its
    // users set aside for their inserts, which a give-back would take.
    if (!bag.lockingNeeded) index::setAsideRoom(bag.handle, std::max(end, bag.room.end), reach);
    uint64_t linkOffset = 0;
    std::vector<uint8_t> before(Format::kPageBytes);
    try {
      linkOffset = write();
      writeHeldPages(bag);
      if (bag.table->fullCommits) bag.handle.flush();
      if (!bag.pages->readPage(linkOffset, before))
        throw index::IndexError(index::kIndexPageReadError, bag.path + ": page at " + std::to_string(linkOffset));
    } catch (...) {
      cutAddedPages(bag, end);
      throw;
    }
    if (!bag.lockingNeeded) {
      // What the pages did not take goes back at once (the estimate asks
      // more than a build writes), and with it any room made ahead.
      try {
        const uint64_t length = bag.handle.size();
        bag.handle.releaseReservedPast(length);
        bag.room.end = std::min(bag.room.end, length);
      } catch (const os::OsError&) {
        // Kept until the close gives it back.
      }
    }
    try {
      link();
      writeHeldPages(bag);
      if (bag.table->fullCommits) bag.handle.flush();
    } catch (...) {
      // The page as it was goes back (held, where the file holds writes,
      // until a write gets it in), so the file never names pages cut off.
      if (bag.pages->writePage(linkOffset, before)) bag.pages->flush();
      cutAddedPages(bag, end);
      throw;
    }
  }

  // Takes the pages a failed addBesideTags wrote from `end` on off the file
  // again, with the room made for them (best effort: pages left behind are
  // referenced by nothing).
  static void cutAddedPages(Bag& bag, uint64_t end) noexcept {
    Format::cutPagesEnd(bag, end);
    bag.room = {};
    try {
      bag.pages->setLength(end);
    } catch (const os::OsError&) {
    }
  }

  // Where an order being created goes, as the format's creation steps
  // leave it: its bag, whether the bag's file was made for it (and goes
  // again when the creation fails), and its slot (0: behind the others;
  // `intoGap`: the empty slot of the order it replaces).
  struct Creation {
    std::shared_ptr<Bag> bag;
    bool created = false;
    uint16_t slot = 0;
    bool intoGap = false;
  };

  // Runs a format's creation steps `make(creation, order)`, which give the
  // order its tag, and places the order; false from `make` means it failed
  // after a report. An index or system failure is reported, and a file made
  // for the order goes again. Returns the entry point's result.
  template <class Make>
  static int16_t createOrder(WORKAREA* area, TableArea& table, std::unique_ptr<DbfOrder> order,
                             const std::string& path, DBORDERCREATEINFO& info, Make&& make) {
    Creation creation;
    try {
      if (!make(creation, *order)) {
        discardCreated(creation.bag, creation.created, path);
        return 0;
      }
    } catch (const index::IndexError& e) {
      reportIndexError(e);
      discardCreated(creation.bag, creation.created, path);
      return 0;
    } catch (const os::OsError& e) {
      reportOsError(e);
      discardCreated(creation.bag, creation.created, path);
      return 0;
    }
    return placeCreatedOrder(area, table, std::move(order), creation.slot, creation.intoGap, info);
  }

  // After a failed creation: a file made for it and left without orders goes.
  static void discardCreated(const std::shared_ptr<Bag>& bag, bool created, const std::string& path) {
    if (!created || !bag || !bag->orders.empty()) return;
    bag->handle.close();
    fioDeleteFile(path);
  }
};

}  // namespace mxe::driver
