// The index operations the core calls without knowing an index file's layout:
// keys, orders and index locks. Each driver supplies one implementation in
// its profile; a driver without index support yet uses NoIndexFormat, which
// holds no orders and refuses every order request.
//
// Orders live in the table area's order array (orders/order_list.h); the
// format creates them in orderListAdd/orderCreate and frees them in
// closeOrder. Members that position an order leave its current record and
// current key set, or the current record 0 when it stands on no key.
#pragma once

#include <cstdint>
#include <optional>

#include "core/index/write_marks.h"
#include "mxe_driver.h"
#include "os/file.h"

namespace mxe::driver {

struct DbfOrder;  // per-order context shared by the core and the format

// seekKey modes.
inline constexpr int kSeekFirst = 1;
inline constexpr int kSeekLast = 2;
inline constexpr int kSeekSoft = 4;
inline constexpr int kSeekExact = 8;

// What a look for a record's entry in a tag found (findKeyEntry).
enum class KeyLookup {
  Held,        // the order stands on the entry
  Absent,      // the tag holds no entry of that key and record
  Unreadable,  // a page on the way could not be read (reported): the tag may hold it
};

// What became of a table's production index at its open (openProductionIndex).
enum class ProductionIndexOpen { Opened, Refused, Unreachable };

class IndexFormat {
 public:
  virtual ~IndexFormat() = default;

  // False while the driver cannot open index files at all.
  virtual bool hasIndexFiles() const { return true; }

  // 0 when the order stands on the record's key afterwards, non-zero when the record has none.
  virtual int16_t findRecordKey(WORKAREA* area, DbfOrder* order, int32_t recNo) = 0;
  // Moves `count` keys through the tree (negative: backwards); the record
  // number of the key reached, 0 when the walk ran off either end.
  virtual int32_t skipKeys(DbfOrder* order, int32_t count, int flag) = 0;
  // Record number of the key found, 0 when none. Exact with a record number:
  // that record's entry among equal keys.
  virtual int32_t seekKey(DbfOrder* order, const uint8_t* key, uint16_t keyLength, int mode, int32_t recNo) = 0;
  // Positions the order on the entry of `key` (keyLength bytes) and record
  // `recNo`. A key change tells by it whether the old key is there to go:
  // a page that cannot be read is no answer, and the change fails.
  virtual KeyLookup findKeyEntry(DbfOrder* order, const uint8_t* key, uint16_t keyLength, int32_t recNo) {
    return seekKey(order, key, keyLength, kSeekExact, recNo) == recNo && recNo > 0 ? KeyLookup::Held
                                                                                   : KeyLookup::Absent;
  }
  // True when the order's tag holds no key. The default goes to the first
  // key; a format may tell it from the tag's root alone, and say false for
  // a tree whose leaves all lost their keys.
  virtual bool tagEmpty(DbfOrder* order) { return seekKey(order, nullptr, 0, kSeekFirst, 0) == 0; }
  // 0 done (also when a unique order holds the key already), non-zero
  // failure (reported by the core as 4750). The caller holds the index lock.
  virtual int16_t addKey(DbfOrder* order, const uint8_t* key, int32_t recNo) = 0;
  // Removes the key the order stands on; 0 done.
  virtual int16_t deleteKey(DbfOrder* order) = 0;
  // 0 when the order's index lock is held afterwards (nested calls count).
  // A file another process changed meanwhile loses its cached pages and
  // positions of every order of its bag.
  virtual int16_t indexLock(DbfOrder* order) = 0;
  // As indexLock, but when another user holds the lock it gives up at once,
  // without a report: for work that may as well be left undone then.
  virtual int16_t indexLockIfFree(DbfOrder* order) { return indexLock(order); }
  // Releases one level of the order's index lock; `wrote` after a key change
  // (the bag's pages are written and its change counter raised first).
  virtual int16_t indexUnlock(DbfOrder* order, bool wrote) = 0;
  // Writes the pages changed under the order's index lock, which the caller
  // holds and keeps. False when they could not all be written (reported).
  virtual bool writeLockedPages(DbfOrder*) { return true; }
  // Writes what a release of the area's index locks could not (its pages,
  // marks and change counter), under the lock again. False when it still
  // cannot (reported).
  virtual bool writeOwedReleases(WORKAREA*, bool /*waitForLock*/ = true) { return true; }
  // Whether the order's index file, as its lock last read it, marks a write
  // of `record` by another user (DbfOrder::othersWriting).
  virtual bool markedByOthers(DbfOrder*, int32_t /*record*/) { return false; }
  // Frees the order in array position `position` (its slot stays, empty) and
  // closes its index file with its last order. Non-zero on success.
  virtual int closeOrder(WORKAREA* area, uint16_t position) = 0;
  // Ordinal from 1 of the order's current key in the order's direction, 0 when none.
  virtual int32_t keyNumber(WORKAREA* area, DbfOrder* order) = 0;
  // Where the order's current key lies, 0..1 in the order's direction.
  virtual double relativePosition(WORKAREA* area, DbfOrder* order) = 0;
  // Positions the order at relative position p (clamped to 0..1); the record
  // number of the key reached, 0 when the order is empty.
  virtual int32_t goRelative(WORKAREA* area, DbfOrder* order, double position) = 0;
  virtual int16_t orderListAdd(WORKAREA* area, DBORDERINFO* info) = 0;
  virtual int16_t orderCreate(WORKAREA* area, DBORDERCREATEINFO* info) = 0;
  virtual int16_t orderListRebuild(WORKAREA* area) = 0;
  // Driver-table slot 79.
  virtual int16_t orderDelete(WORKAREA* area, const char* tagName) = 0;
  // Opens the production index of a table just opened, when it has one.
  // Refused: the file was read and its tags cannot be used (damaged, or an
  // expression that does not compile), so the table may open without them
  // for a rebuild. Unreachable: the file could not be opened or its index
  // lock taken within the lock time-out, or the system failed; the table
  // must not open then, as its writes would skip the keys. Both reported.
  virtual ProductionIndexOpen openProductionIndex(WORKAREA*) { return ProductionIndexOpen::Opened; }
  // The operating-system descriptor of the order's index file, 0 when none.
  virtual int fileHandle(DbfOrder*) { return 0; }
  // The stamp of the order's index file as the last read of its length
  // found it (the open reads it); nullopt when none.
  virtual std::optional<os::FileStamp> fileLastStamp(DbfOrder*) { return std::nullopt; }
  // With the whole-file lock: takes the index lock of every index file of
  // the area's orders and keeps it until releaseHeldIndexLocks, so that
  // whole-file work sees what other users changed in them; `dropPages`
  // writes and drops every cached page first. 0 when every lock is held
  // afterwards; otherwise none is (reported).
  virtual int16_t holdIndexLocks(WORKAREA*, bool /*dropPages*/) { return 0; }
  // Releases what holdIndexLocks took, writing the changes made meanwhile;
  // false when they could not all be written (reported).
  virtual bool releaseHeldIndexLocks(WORKAREA*) { return true; }
  // Marks of key writes under way in the area's index files (what they are
  // for: navigation/key_trust.h). Before a change of record `record`'s keys
  // or bytes can reach a file, markWrite marks it in each index file (an
  // exclusive table: its changes not yet all in the files, once); once every
  // key change under the index locks now held has reached the file,
  // unmarkWrite takes the record's mark out again. settleWrites takes an
  // exclusive table's mark out when its changes are all in the files;
  // forgetDeadMarks, after a rebuild, every mark but this area's.
  // leaveMarks gives up this area's marks as they stand: they stay in the
  // files past the close, as a killed writer's would, for keys that no
  // longer stand for the table's records, so that the next open reports them.
  // markWrite: false when a mark could not be written (reported): the write fails before anything else moves.
  virtual bool markWrite(WORKAREA*, int32_t /*record*/) { return true; }
  // `keyedLast`: the record is the table's last, its keys all in, as the
  // fingerprint gives its bytes (index::recordFingerprint); the files name
  // it so, with the table's field layout (navigation/key_trust.h keyedName).
  virtual void unmarkWrite(WORKAREA*, int32_t /*record*/, std::optional<index::KeyedRecord> /*keyedLast*/ = {}) {}
  virtual void settleWrites(WORKAREA*) {}
  // False when the marks could not be written (reported): the rebuild then
  // fails, as the next open would take the tags for a killed writer's.
  virtual bool forgetDeadMarks(WORKAREA*) { return true; }
  virtual void leaveMarks(WORKAREA*) {}
  // A pack's rebuild before its files move (TableArea::PackRebuild).
  // ordersAllStaged: every index file of the area's orders was rebuilt and
  // moves with the table's. adoptStagedFiles, once the table's files have
  // moved: the orders stand on the new files (one the swap could not take
  // moves in now); false when an order is not on a rebuilt file (reported
  // where it failed). dropStagedFiles: nothing moved, the orders stay on
  // their files and the new ones go.
  virtual bool ordersAllStaged(WORKAREA*) { return false; }
  virtual bool adoptStagedFiles(WORKAREA*) { return false; }
  virtual void dropStagedFiles(WORKAREA*) {}
  // The marks of the order's index file as last read: under its index lock,
  // which the caller holds on a shared table.
  virtual index::WriteMarks writeMarksOf(DbfOrder*) { return {}; }
  // Names `keyedLast` (a name keyedName made) in the order's index file, whose marks are all clear
  // under its index lock, which the caller holds: an open's check found the
  // record's keys in every tag. Nothing on a file opened read-only, and a
  // block that could not be written is left to the next check.
  virtual void nameKeyedLast(DbfOrder*, index::KeyedRecord) {}
  // Writes every changed page the area's index files hold (an exclusive
  // table holds its written pages until then) to the files now. False when
  // they could not all be written or locked (reported).
  bool writeChangedPages(WORKAREA* area) {
    if (holdIndexLocks(area, true) != 0) return false;
    return releaseHeldIndexLocks(area);
  }
};

// Stand-in until a driver has its index files: no order is ever open.
class NoIndexFormat final : public IndexFormat {
 public:
  bool hasIndexFiles() const override { return false; }
  int16_t findRecordKey(WORKAREA*, DbfOrder*, int32_t) override { return 1; }
  int32_t skipKeys(DbfOrder*, int32_t, int) override { return 0; }
  int32_t seekKey(DbfOrder*, const uint8_t*, uint16_t, int, int32_t) override { return 0; }
  int16_t addKey(DbfOrder*, const uint8_t*, int32_t) override { return 1; }
  int16_t deleteKey(DbfOrder*) override { return 1; }
  int16_t indexLock(DbfOrder*) override { return 0; }
  int16_t indexUnlock(DbfOrder*, bool) override { return 0; }
  int closeOrder(WORKAREA*, uint16_t) override { return 1; }
  int32_t keyNumber(WORKAREA*, DbfOrder*) override { return 0; }
  double relativePosition(WORKAREA*, DbfOrder*) override { return 0.0; }
  int32_t goRelative(WORKAREA*, DbfOrder*, double) override { return 0; }
  int16_t orderListAdd(WORKAREA*, DBORDERINFO*) override;
  int16_t orderCreate(WORKAREA*, DBORDERCREATEINFO*) override;
  int16_t orderListRebuild(WORKAREA*) override;
  int16_t orderDelete(WORKAREA*, const char*) override { return 0; }
};

}  // namespace mxe::driver
