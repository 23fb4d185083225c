// The driver table's entry points: each checks its work area, runs the
// prologue steps its row of the prologue table asks for, and hands the work
// to the component that does it. Work that later components bring (queries,
// transfer, XML and the like) is reported as unsupported (8150) with the
// entry point's failure result.
#include <algorithm>
#include <cstring>
#include <string>

#include "area/dbf_header.h"
#include "area/table_area.h"
#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "base/memo_format.h"
#include "crypt/table_encryption.h"
#include "expr/expr.h"
#include "file/dbf_file.h"
#include "filters/conditions.h"
#include "filter_builder/filter_dialog.h"
#include "filters/relations.h"
#include "frame/exports.h"
#include "frame/user_functions.h"
#include "locks/lock_scheme.h"
#include "locks/table_locks.h"
#include "navigation/follow_relation.h"
#include "navigation/key_trust.h"
#include "navigation/locate.h"
#include "navigation/navigation.h"
#include "navigation/order_position.h"
#include "navigation/ordered_moves.h"
#include "orders/index_layer.h"
#include "orders/order_list.h"
#include "os/ini_file.h"
#include "query/query_bitmap.h"
#include "records/field_values.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "table/order_rebuild.h"
#include "table/table_lifecycle.h"
#include "table/table_pack.h"
#include "transfer/record_transfer.h"

using namespace mxe::driver;

namespace {

// Reported by withTable when the work area has no table, or has one without a file object; the
// entry point then returns the failure value it passed in.
constexpr int32_t kErrInvalidWorkArea = 3200;
// Room of the caller's field-name buffer, terminator included: a name is cut to 128 characters, so
// a 200-character long name arrives as its first 128 followed by a zero byte.
constexpr size_t kFieldNameCapacity = 129;

// Runs `change`, a change to the current record, under the record's lock
// (lockForChange): 0 when the lock was refused, the buffer as it was.
// A change on the phantom record reaches no record (only a copy append
// stores it): the commit tried again says so (RecordWriteState::changeLost).
template <class Change>
uint16_t changeRecord(WORKAREA* area, TableArea& table, Change&& change) {
  // The end-of-file test comes before the shared test, so even a table held alone marks a change
  // made where no record stands.
  if (table.eof) [[unlikely]] {
    const uint16_t result = change();
    if (result) valuesOnNoRecord(table);
    return result;
  }
  if (!table.shared) return change();  // nobody else locks: a fill's puts take no detour
  // lockForChange fills `taken`, and keepChangeLock receives it on both the refused path and the
  // done path, so each lock attempt is followed by exactly one keepChangeLock.
  bool taken = false;
  if (!lockForChange(area, table, taken)) {
    keepChangeLock(area, table, taken);
    return 0;
  }
  // The change runs only once the lock is held, and its result is returned only after
  // keepChangeLock has run.
  const uint16_t result = change();
  keepChangeLock(area, table, taken);
  return result;
}

// Runs `body` on the work area's table; without one reports 3200 and fails.
template <class Result, class Body>
Result withTable(WORKAREA* area, Result failure, Body&& body) noexcept {
  // withTable is noexcept, so an exception leaving guarded would call std::terminate; the same
  // `failure` value goes to guarded and is returned below, so the caller gets one failure value on
  // every failing path.
  return guarded<Result>(failure, [&]() -> Result {
    TableArea* table = tableOf(area);
    // A table whose file object is gone counts as no table: dbfAppend, which passes 3, then gets 3
    // back with 3200 reported.
    if (!table || !table->file) {
      reportCode(kErrInvalidWorkArea);
      return failure;
    }
    // The body receives a reference, so none of the entry points below tests the table for null.
    return body(*table);
  });
}

// True after reporting the read-only table; each caller then returns 0 before any lock is taken or
// any byte of the record buffer changes.
bool refuseReadOnly(const TableArea& table) {
  if (!table.readOnly) return false;
  reportReadOnly(table);
  return true;
}

}  // namespace

extern "C" {

MXE_DRIVER_EXPORT uint16_t dbfBof(WORKAREA* wa, int* out) {
  // forceRelation runs before the flag is read, as in each entry point that reads or moves the
  // area's position; `out` may be null, and the call still succeeds.
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    if (out) *out = t.bof;
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfEof(WORKAREA* wa, int* out) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    if (out) *out = t.eof;
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfFound(WORKAREA* wa, int* out) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    if (out) *out = t.found;
    return 1;
  });
}

// commitStep runs before the move here, as in dbfGoTop, dbfSeek and the skips, so it is done while
// the record being left still fills the buffer.
MXE_DRIVER_EXPORT uint16_t dbfGoBottom(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    commitStep(wa, t);
    return goLast(wa, t);
  });
}

// A record number above INT32_MAX is clamped rather than cast: 4294967295 becomes 2147483647, not
// -1.
MXE_DRIVER_EXPORT uint16_t dbfGo(WORKAREA* wa, uint32_t recNo) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    return goTo(wa, t, int32_t(std::min<uint32_t>(recNo, INT32_MAX)));
  });
}

MXE_DRIVER_EXPORT uint16_t dbfGoTop(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    commitStep(wa, t);
    return goFirst(wa, t);
  });
}

// Without a controlling order the seek fails with kErrOrderSelect before commitStep runs; a
// non-zero `soft` becomes true for orderSeek.
MXE_DRIVER_EXPORT uint16_t dbfSeek(WORKAREA* wa, int soft, VALUE* key) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    if (!t.controllingOrder) {
      reportCode(kErrOrderSelect);
      return 0;
    }
    commitStep(wa, t);
    return orderSeek(wa, t, soft != 0, key);
  });
}

// Hot: runs for every record a data-changing statement walks or writes. Kept
// together, this code misses less after each system write, which leaves the
// processor's caches and page translations cold.
MXE_DRIVER_EXPORT __attribute__((hot)) uint16_t dbfSkip(WORKAREA* wa, int32_t count) {
  // The move itself is handed to skipOrStand as a lambda together with `count`; dbfSkipFilter uses
  // the same frame with skipFilter in its place.
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    commitStep(wa, t);
    return skipOrStand(wa, t, count, [&] { return skipRecords(wa, t, count); });
  });
}

MXE_DRIVER_EXPORT uint16_t dbfSkipFilter(WORKAREA* wa, int32_t count) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    commitStep(wa, t);
    return skipOrStand(wa, t, count, [&] { return skipFilter(wa, t, count); });
  });
}

// guarded alone, without withTable: no table is required, and the failure value here is 1, not the
// 0 of most entry points.
MXE_DRIVER_EXPORT uint16_t dbfAddField(WORKAREA* wa, DBFIELDINFO* info) {
  return guarded<uint16_t>(1, [&] { return addField(wa, info); });
}

// The failure value is 3, both when the area has no table and when guarded returns on failure.
MXE_DRIVER_EXPORT uint16_t dbfAppend(WORKAREA* wa, uint16_t mode) {
  return withTable<uint16_t>(wa, 3, [&](TableArea& t) { return appendRecord(wa, t, mode); });
}

// The record must be read (lazyRead) before the read-only test, and only then is the flag changed
// under changeRecord.
MXE_DRIVER_EXPORT __attribute__((hot)) uint16_t dbfDelete(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    if (!lazyRead(wa, t)) return 0;
    if (refuseReadOnly(t)) return 0;
    return changeRecord(wa, t, [&]() -> uint16_t {
      // Flag pairs: a blank becomes '*', an 'E' becomes 'D'; any other first byte is left as it
      // is, yet goHot still runs. dbfDeleted reads '*' and 'D' as deleted, dbfRecall turns them
      // back.
      if (t.record[0] == ' ') t.record[0] = '*';
      else if (t.record[0] == 'E') t.record[0] = 'D';
      return goHot(wa, t);
    });
  });
}

MXE_DRIVER_EXPORT uint16_t dbfDeleted(WORKAREA* wa, uint16_t* out) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    if (!lazyRead(wa, t)) return 0;
    // The answer comes from the buffer just read, so it shows a delete made in this area even
    // before the record is written.
    if (out) *out = t.record[0] == '*' || t.record[0] == 'D';
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfFieldCount(WORKAREA* wa, uint16_t* out) {
  return guarded<uint16_t>(0, [&]() -> uint16_t {
    // Only the table is required here, not its file object; the count is cut to 16 bits.
    TableArea* t = tableOf(wa);
    if (!t) return 0;
    if (out) *out = uint16_t(t->fields.size());
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfFieldName(WORKAREA* wa, uint16_t field, char* out) {
  return guarded<uint16_t>(0, [&]() -> uint16_t {
    TableArea* t = tableOf(wa);
    if (!t) return 0;
    // Field numbers count from 1: 0 names no field.
    if (field == 0 || field > t->fields.size()) {
      reportError(kErrFieldNotFound, std::to_string(field).c_str());
      return 0;
    }
    DbfField& f = t->fields[field - 1];
    // The long name is used only when the table has long names and this field has a non-empty one;
    // otherwise the short name, read up to 10 bytes, since it may fill them with no terminator.
    const std::string name = t->longNames && !f.longName.empty() ? f.longName : std::string(f.name, strnlen(f.name, 10));
    if (out) {
      const size_t n = std::min(name.size(), kFieldNameCapacity - 1);
      std::memcpy(out, name.data(), n);
      out[n] = 0;
    }
    // Runs even when `out` is null: the descriptor is refreshed and handed to wa->lastNamedField
    // on every valid field number.
    writeDescriptor(f, f.descriptor);
    wa->lastNamedField = f.descriptor;
    return 1;
  });
}

MXE_DRIVER_EXPORT __attribute__((hot)) uint16_t dbfFlush(WORKAREA* wa) {
  // The caller's own commit: a record that could not be written stays to be written.
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return flushArea(wa, t, true); });
}

MXE_DRIVER_EXPORT __attribute__((hot)) uint16_t dbfGetValue(WORKAREA* wa, uint16_t field, VALUE* value, int emptyTest) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    // forceRelation before lazyRead, so the values come from the record the relation puts the area
    // on.
    forceRelation(wa);
    // A record that could not be read has no values to give.
    if (!lazyRead(wa, t) || !value) return 0;
    return getValue(wa, t, field, value, emptyTest);
  });
}

MXE_DRIVER_EXPORT uint16_t dbfGoCold(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    // No relation is forced and the answer is always 1 once the table exists.
    goCold(t);
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfGoHot(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return goHot(wa, t); });
}

MXE_DRIVER_EXPORT uint16_t dbfPutRec(WORKAREA* wa, uint8_t* record) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    // The record is read before the read-only test, as in dbfDelete; dbfPutValue below tests
    // read-only first.
    forceRelation(wa);
    if (!lazyRead(wa, t)) return 0;
    if (refuseReadOnly(t)) return 0;
    return changeRecord(wa, t, [&] { return putRecord(wa, t, record); });
  });
}

MXE_DRIVER_EXPORT __attribute__((hot)) uint16_t dbfPutValue(WORKAREA* wa, uint16_t field, VALUE* value) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    // Read-only is refused before lazyRead, so a read-only table is turned down without reading
    // its record.
    if (refuseReadOnly(t)) return 0;
    if (!lazyRead(wa, t) || !value) return 0;
    return changeRecord(wa, t, [&] { return putValue(wa, t, field, value); });
  });
}

MXE_DRIVER_EXPORT uint16_t dbfRecall(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    if (!lazyRead(wa, t)) return 0;
    if (refuseReadOnly(t)) return 0;
    if (t.record[0] != '*' && t.record[0] != 'D') return 1;  // nothing to recall: no lock needed
    // The flag is tested again inside the change because it runs only after changeRecord has taken
    // the record's lock.
    return changeRecord(wa, t, [&]() -> uint16_t {
      if (t.record[0] == '*') t.record[0] = ' ';
      else if (t.record[0] == 'D') t.record[0] = 'E';
      else return 1;  // another user recalled it meanwhile
      return goHot(wa, t);
    });
  });
}

MXE_DRIVER_EXPORT uint16_t dbfRecCount(WORKAREA* wa, int32_t* out) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    // The count is computed before `out` is tested, so a null `out` still runs countRecords.
    const int32_t count = countRecords(t);
    if (out) *out = count;
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfRecno(WORKAREA* wa, VALUE* out) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    // A negative record position is answered as 0: a recNo of -1 gives 0.
    if (out) out->data.i32 = std::max(t.recNo, 0);
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfSetFieldExtent(WORKAREA* wa, int16_t count) {
  return guarded<uint16_t>(0, [&] { return setFieldExtent(wa, count); });
}

MXE_DRIVER_EXPORT uint16_t dbfAlias(WORKAREA* wa, uint8_t* out) {
  return guarded<uint16_t>(0, [&]() -> uint16_t {
    TableArea* t = tableOf(wa);
    if (!t) return 0;
    if (out) {
      // The caller's buffer must hold the alias and one more byte for the terminator.
      std::memcpy(out, t->alias.data(), t->alias.size());
      out[t->alias.size()] = 0;
    }
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfClose(WORKAREA* wa) {
  return guarded<uint16_t>(0, [&] {
    // Filter aliases are released before the table closes, and even when closeTable then fails.
    releaseFilterAliases(wa);
    return closeTable(wa);
  });
}

MXE_DRIVER_EXPORT uint16_t dbfCreate(WORKAREA* wa) { return guarded<uint16_t>(0, [&] { return createTable(wa); }); }

MXE_DRIVER_EXPORT uint16_t dbfInfo(WORKAREA* wa, uint16_t code, VALUE* value) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    if (!value) return 0;
    return tableInfo(wa, t, code, value);
  });
}

MXE_DRIVER_EXPORT uint16_t dbfNew(WORKAREA* wa, DBOPENINFO* info) {
  return guarded<uint16_t>(0, [&] { return newTable(wa, info); });
}

MXE_DRIVER_EXPORT uint16_t dbfOpen(WORKAREA* wa, DBOPENINFO* info) {
  // The failed open is cleaned up in a second guarded call, so a throw during cleanup cannot leave
  // dbfOpen; setting info->area to 0 tells the caller no area was opened.
  const uint16_t result = guarded<uint16_t>(0, [&] { return openTable(wa, info); });
  if (!result && wa && wa->driverArea) {
    // An open that failed on an exception leaves nothing behind either.
    guarded<int>(0, [&] {
      if (TableArea* t = tableOf(wa); t && t->file) fioClose(t->file);
      destroyTable(wa);
      return 0;
    });
    if (info) info->area = 0;
  }
  return result;
}

MXE_DRIVER_EXPORT uint16_t dbfRelease(WORKAREA* wa) { return guarded<uint16_t>(1, [&] { return releaseTable(wa); }); }

MXE_DRIVER_EXPORT uint16_t dbfSysName(WORKAREA*, uint8_t* out) {
  if (out) {
    // No table is needed: the profile's name is copied with a trailing zero, and the answer is
    // always 1.
    const std::string_view name = driverProfile().sysName;
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = 0;
  }
  return 1;
}

MXE_DRIVER_EXPORT uint16_t dbfPack(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    // The read-only test comes before commitStep, so a read-only table is refused before anything
    // is committed.
    if (refuseReadOnly(t)) return 0;
    commitStep(wa, t);
    return packTable(wa, t);
  });
}

MXE_DRIVER_EXPORT uint16_t dbfTrans(WORKAREA* wa, struct DBTRANSINFO* info) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return transferRecords(wa, t, info); });
}

MXE_DRIVER_EXPORT uint16_t dbfTransRec(WORKAREA* wa, struct DBTRANSINFO* info) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return transferRecord(wa, t, info); });
}

MXE_DRIVER_EXPORT uint16_t dbfXmlRec(WORKAREA* wa, char** out) {
  // `out` is cleared before the table check, so every failing path, the missing table included,
  // leaves it null.
  if (out) *out = nullptr;
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return xmlRecord(wa, t, out); });
}

MXE_DRIVER_EXPORT uint16_t dbfTagCount(WORKAREA* wa) {
  return guarded<uint16_t>(0, [&]() -> uint16_t {
    TableArea* t = tableOf(wa);
    // Without a table the count is 0, not a failure report.
    return t ? openOrderCount(*t) : 0;
  });
}

// Writes one tag record per open order: nine 32-bit cells, the last three
// the addresses of the order's name, key text and FOR text.
MXE_DRIVER_EXPORT int32_t dbfTagInfo(WORKAREA* wa, uint8_t* data) {
  return guarded<int32_t>(0, [&]() -> int32_t {
    TableArea* t = tableOf(wa);
    if (!t || t->orders.empty() || !data) return 0;
    struct TagRecord {
      int32_t controlling, number, structural, unique, descending, custom;
      const char *name, *keyText, *forText;
    };
    // The caller's record: the cells it has room for, then their address.
    int32_t room = 0;
    // The record's layout: an int32 room count at offset 0, and at offset sizeof(void*) the
    // address of the TagRecord array; memcpy reads both whatever the alignment of `data`.
    std::memcpy(&room, data, sizeof room);
    TagRecord* out = nullptr;
    std::memcpy(&out, data + sizeof(void*), sizeof out);
    if (!out) return 0;
    // Empty slots are skipped and do not use room: with room 2 and three open orders, two records
    // are written, the third is left out, and the answer is still 1.
    for (auto& slot : t->orders) {
      if (!slot) continue;
      if (room-- <= 0) break;
      *out++ = {slot.get() == t->controllingOrder, slot->orderNumber, slot->structural, slot->unique,
                slot->descending, slot->custom(), slot->name.c_str(), slot->keyText.c_str(), slot->forText.c_str()};
    }
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfZap(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    // Read-only is refused before zapTable; no commitStep runs first here.
    if (refuseReadOnly(t)) return 0;
    return zapTable(wa, t);
  });
}

MXE_DRIVER_EXPORT uint16_t dbfChildEnd(WORKAREA* wa, DBRELINFO* relation) {
  return guarded<uint16_t>(0, [&]() -> uint16_t {
    if (!wa) return 0;
    forceRelation(wa);
    // The parent count never goes below 0; std::erase removes every copy of this relation pointer
    // from the parents' list.
    if (wa->parentCount > 0) --wa->parentCount;
    if (TableArea* t = tableOf(wa)) std::erase(t->conditions.parents.relations, relation);
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfChildSync(WORKAREA* wa, DBRELINFO* relation) {
  // Only records the relation as pending, without guarded or a table check; the move it asks for
  // is made when forceRelation runs later.
  if (!wa) return 0;
  wa->pendingRelation = relation;
  return 1;
}

MXE_DRIVER_EXPORT uint16_t dbfChildStart(WORKAREA* wa, DBRELINFO* relation) {
  return guarded<uint16_t>(0, [&]() -> uint16_t {
    if (!wa) return 0;
    forceRelation(wa);
    // The count rises even when `relation` is null or there is no table, but only a non-null
    // relation joins the list; the pending relation is then set through dbfChildSync.
    ++wa->parentCount;
    if (TableArea* t = tableOf(wa); t && relation) t->conditions.parents.relations.push_back(relation);
    return dbfChildSync(wa, relation);
  });
}

MXE_DRIVER_EXPORT uint16_t dbfSyncChildren(WORKAREA* wa) {
  return guarded<uint16_t>(0, [&]() -> uint16_t {
    if (!wa) return 0;
    syncChildren(wa);
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfClearRel(WORKAREA* wa) {
  return guarded<uint16_t>(0, [&]() -> uint16_t {
    if (!wa) return 0;
    // Without a table the answer is still 1, with nothing cleared.
    if (TableArea* t = tableOf(wa)) clearRelations(wa, *t);
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfForceRel(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return forceChild(wa, t); });
}

MXE_DRIVER_EXPORT uint16_t dbfRelEval(WORKAREA* wa, DBRELINFO* relation) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    if (!relation) return 0;
    return relationValue(wa, t, relation);
  });
}

MXE_DRIVER_EXPORT uint16_t dbfUnsupported(void*) {
  // Takes any pointer and ignores it, so one function can fill each table slot whose work is not
  // done here.
  reportCode(kErrUnsupported);
  return 0;
}

MXE_DRIVER_EXPORT uint16_t dbfSetRel(WORKAREA* wa, DBRELINFO* info) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    if (!info) return 0;
    return setRelation(wa, t, info);
  });
}

MXE_DRIVER_EXPORT uint16_t dbfOrderListAdd(WORKAREA* wa, struct DBORDERINFO* info) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    commitStep(wa, t);
    if (!info) return 0;
    // The answer is zeroed first, so a failing orderListAdd leaves 0 as the order number.
    info->result.data.i16 = 0;
    // A snapshot of the open order pointers, taken before the format adds its file; a slot holding
    // a pointer absent from it is a newly opened order.
    std::vector<const DbfOrder*> open;
    for (const auto& slot : t.orders) open.push_back(slot.get());
    const uint16_t added = uint16_t(driverProfile().indexFormat->orderListAdd(wa, info));
    // An index file opened now gets the check a table's open gives its own.
    const auto opened = std::find_if(t.orders.begin(), t.orders.end(), [&](const auto& slot) {
      return slot && std::find(open.begin(), open.end(), slot.get()) == open.end();
    });
    if (opened != t.orders.end()) checkKeyTrust(wa, t, (*opened)->bagPath);
    return added;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfOrderListClear(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    commitStep(wa, t);
    return clearOrders(wa, t);
  });
}

MXE_DRIVER_EXPORT uint16_t dbfOrderListDelete(WORKAREA* wa, struct DBORDERINFO*) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    commitStep(wa, t);
    return closeControllingOrder(wa, t);
  });
}

MXE_DRIVER_EXPORT uint16_t dbfOrderListFocus(WORKAREA* wa, struct DBORDERINFO* info) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t { return focusOrder(wa, t, info); });
}

MXE_DRIVER_EXPORT uint16_t dbfOrderListRebuild(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t { return rebuildOrderList(wa, t); });
}

MXE_DRIVER_EXPORT uint16_t dbfOrderCreate(WORKAREA* wa, struct DBORDERCREATEINFO* info) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    commitStep(wa, t);
    if (!info) return 0;
    if (refuseReadOnly(t)) return 0;
    // Zeroed after the read-only test and before the format runs, so a refused creation leaves the
    // answer as it was and a failed one leaves 0.
    info->result.data.i16 = 0;
    return uint16_t(driverProfile().indexFormat->orderCreate(wa, info));
  });
}

MXE_DRIVER_EXPORT uint16_t dbfOrderInfo(WORKAREA* wa, uint16_t code, void* data) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    // Codes of 91 and above go to the record-bitmap requests; 6 and 7 go to orderPositionInfo;
    // each other code goes to orderInfo.
    if (code >= 91) return queryOrderInfo(wa, t, code, data);  // the record-bitmap requests
    if (code == 6 || code == 7) return orderPositionInfo(wa, t, code, data);
    return orderInfo(wa, t, code, data);
  });
}

MXE_DRIVER_EXPORT uint16_t dbfClearFilter(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    clearFilter(wa, t);
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfClearLocate(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    clearLocate(t);
    return 1;
  });
}
MXE_DRIVER_EXPORT uint16_t dbfClearScope(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    // Without a controlling order there is no scope to clear, and the answer is still 1.
    if (t.controllingOrder) orderSetScope(wa, t, nullptr, nullptr);
    return 1;
  });
}

// `size` is the room the caller gave: the text is cut to fit it.
MXE_DRIVER_EXPORT uint16_t dbfFilterText(WORKAREA* wa, uint8_t* out, int size) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    filterText(t, out, size);
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfSetFilter(WORKAREA* wa, DBFILTERINFO* info) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    commitStep(wa, t);
    if (!info) return 0;
    return setFilter(wa, t, info);
  });
}

MXE_DRIVER_EXPORT uint16_t dbfSetLocate(WORKAREA* wa, DBSCOPEINFO* info) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    // lazyRead's result is not checked: the locate is set even when the current record could not
    // be read.
    lazyRead(wa, t);
    if (!info) return 0;
    return setLocate(wa, t, info);
  });
}
MXE_DRIVER_EXPORT uint16_t dbfSetScope(WORKAREA* wa, DBSCOPE* scope) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    commitStep(wa, t);
    if (!scope || !t.controllingOrder) return 0;
    // Only a string value gives a scope end: a numeric top passes null as the top and keeps the
    // string bottom.
    auto text = [](const VALUE& v) { return v.type == MXE_VT_STRING ? static_cast<const char*>(v.data.ptr) : nullptr; };
    return orderSetScope(wa, t, text(scope->top), text(scope->bottom));
  });
}
MXE_DRIVER_EXPORT uint16_t dbfClearQuery(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return clearQuery(wa, t); });
}

MXE_DRIVER_EXPORT uint16_t dbfSetQuery(WORKAREA* wa, uint8_t* expression) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return setQuery(wa, t, expression); });
}

MXE_DRIVER_EXPORT uint16_t dbfTestQuery(WORKAREA* wa, uint8_t* expression) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return testQuery(wa, t, expression); });
}

MXE_DRIVER_EXPORT uint16_t dbfQueryCount(WORKAREA* wa, int32_t* count) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return queryCount(wa, t, count); });
}
MXE_DRIVER_EXPORT uint16_t dbfFilterAlias(WORKAREA* wa, struct DBFILTERALIAS* info) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return addFilterAlias(wa, t, info); });
}

MXE_DRIVER_EXPORT uint16_t dbfFilterDlg(WORKAREA* wa, void* parent, uint8_t* text) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    commitStep(wa, t);
    return runFilterDialog(wa, t, parent, text);
  });
}
MXE_DRIVER_EXPORT uint16_t dbfSetQueryBit(WORKAREA* wa, uint16_t operation, VALUE* value) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return setQueryBit(wa, t, operation, value); });
}

MXE_DRIVER_EXPORT uint16_t dbfGetQueryBit(WORKAREA* wa, int32_t recNo) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return getQueryBit(wa, t, recNo); });
}

MXE_DRIVER_EXPORT uint16_t dbfCompile(WORKAREA* wa, uint8_t* expression) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    lazyRead(wa, t);
    VALUE* result = wa->result;
    if (result) {
      // The result is emptied first, so every failing path below leaves it with no type and no
      // code.
      result->type = result->length = result->decimals = 0;
      result->data.ptr = nullptr;
    }
    if (!expression) return 0;
    uint8_t* code = expr::exprCompileInArea(wa, reinterpret_cast<const char*>(expression));
    if (!code) return 0;
    // Once compiled, the code belongs to the result; with no result to hold it, it is released
    // here and the call fails.
    if (!result) {  // nowhere to hand the code to
      expr::releaseCodeBlock(code);
      return 0;
    }
    result->data.ptr = code;
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfEvalBlock(WORKAREA* wa, VALUE* value) {
  // A missing value or code clears the result pointer, if there is one, before the table is even
  // checked.
  if (!value || !value->data.ptr) {
    if (wa && wa->result) wa->result->data.ptr = nullptr;
    return 0;
  }
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    lazyRead(wa, t);
    TASKSTATE* task = taskOf(wa);
    const uint8_t* produced = expr::exprEvaluate(task, static_cast<const uint8_t*>(value->data.ptr));
    VALUE* result = wa->result;
    if (!produced) {
      if (result) result->type = 5;
      return 0;
    }
    if (result) {
      result->data.ptr = const_cast<uint8_t*>(produced);
      result->length = uint16_t(expr::exprResultLength(task));
      // The type is overwritten only when valueTypeOfResult maps the engine's type to a non-zero
      // one; otherwise the earlier type stays.
      if (uint16_t type = expr::valueTypeOfResult(expr::exprResultType(task))) result->type = type;
    }
    return 1;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfLock(WORKAREA* wa, DBLOCKINFO* info) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    forceRelation(wa);
    if (!info) return 0;
    return lockRequest(wa, t, info);
  });
}

MXE_DRIVER_EXPORT uint16_t dbfUnlock(WORKAREA* wa, uint32_t recNo) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    commitStep(wa, t);
    // Record 0 becomes -1 for the lock scheme; any other number is clamped, as in dbfGo, so
    // 4294967295 becomes 2147483647.
    const int32_t which = recNo == 0 ? -1 : int32_t(std::min<uint32_t>(recNo, INT32_MAX));
    // Only a release that succeeded counts as one.
    return driverProfile().lockScheme->unlock(wa, which) == 0 ? 1 : 0;
  });
}

MXE_DRIVER_EXPORT uint16_t dbfSetPassword(WORKAREA* wa, uint8_t* password) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return setTablePassword(wa, t, password); });
}

MXE_DRIVER_EXPORT uint16_t dbfEncryptDbf(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return encryptTable(wa, t); });
}

MXE_DRIVER_EXPORT uint16_t dbfDecryptDbf(WORKAREA* wa) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) { return decryptTable(wa, t); });
}

MXE_DRIVER_EXPORT int32_t dbfUpdateCustomHeader(WORKAREA* wa) {
  return guarded<int32_t>(0, [&] { return updateCustomHeader(wa); });
}

MXE_DRIVER_EXPORT int32_t dbfHandleCount(WORKAREA* wa) {
  return guarded<int32_t>(2, [&] {
    TableArea* t = tableOf(wa);
    // Table and memo always take two handles: three index-file orders give 5, and with no table
    // the answer is 2.
    return int32_t(2 + (t ? indexFileOrders(*t).size() : 0));
  });
}

MXE_DRIVER_EXPORT void dbfHandles(WORKAREA* wa, int* out, int size) {
  guarded<int>(0, [&] {
    TableArea* t = tableOf(wa);
    if (!t || !out) return 0;
    // The caller's array holds `size` cells: table, memo, then index files.
    if (size >= 1) out[0] = fioHandle(t->file);
    // A table with no open memo gets 0 in the memo cell.
    if (size >= 2) out[1] = t->memoOpen ? driverProfile().memoFormat->handle(wa) : 0;
    int cell = 2;
    for (DbfOrder* order : indexFileOrders(*t)) {
      if (cell >= size) break;
      out[cell++] = driverProfile().indexFormat->fileHandle(order);
    }
    return 0;
  });
}

}  // extern "C"

namespace {

// Slot 78: keys of custom orders.
uint16_t customKey(WORKAREA* wa, const char* tagName, int add) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    commitStep(wa, t);
    // commitStep runs first; a non-zero `add` becomes true for idxCustomKey.
    return uint16_t(idxCustomKey(wa, t, tagName, add != 0));
  });
}

// Slot 79: delete an order by name.
uint16_t deleteOrderByName(WORKAREA* wa, const char* name) {
  return withTable<uint16_t>(wa, 0, [&](TableArea& t) -> uint16_t {
    // The profile may choose to answer 0 at once, before the read-only and shared tests.
    if (driverProfile().slot79 == OrderDeleteBehaviour::ReturnZero) return 0;
    if (refuseReadOnly(t)) return 0;
    // Other users keep the tag open and would go on reading and writing it
    // (or a deleted file) without a word: as pack, rebuilds and structural
    // tags, it is for a table held alone.
    if (t.shared) {
      reportCode(kErrExclusiveNeeded);
      return 0;
    }
    return uint16_t(driverProfile().indexFormat->orderDelete(wa, name));
  });
}

// Initialised by position: counted from 0, customKey falls at 78 and deleteOrderByName at 79, so a
// new entry placed earlier shifts every later slot.
const DRIVERFUNCTABLE kDriverTable = {
    dbfBof, dbfEof, dbfFound, dbfGoBottom, dbfGo, dbfGoTop, dbfSeek, dbfSkip, dbfSkipFilter, dbfAddField,
    dbfAppend, dbfDelete, dbfDeleted, dbfFieldCount, dbfFieldName, dbfFlush, dbfGetValue, dbfGoCold, dbfGoHot,
    dbfPutRec, dbfPutValue, dbfRecall, dbfRecCount, dbfRecno, dbfSetFieldExtent, dbfAlias, dbfClose, dbfCreate,
    dbfInfo, dbfNew, dbfOpen, dbfRelease, dbfSysName, dbfPack, dbfTrans, dbfTransRec, dbfXmlRec, dbfTagCount,
    dbfTagInfo, dbfZap, dbfChildEnd, dbfChildStart, dbfChildSync, dbfSyncChildren, dbfClearRel, dbfForceRel,
    dbfRelEval, dbfUnsupported, dbfSetRel, dbfOrderListAdd, dbfOrderListClear, dbfOrderListDelete,
    dbfOrderListFocus, dbfOrderListRebuild, dbfOrderCreate, dbfOrderInfo, dbfClearFilter, dbfClearLocate,
    dbfClearScope, dbfFilterText, dbfSetFilter, dbfSetLocate, dbfSetScope, dbfClearQuery, dbfSetQuery,
    dbfTestQuery, dbfQueryCount, dbfFilterAlias, dbfFilterDlg, dbfSetQueryBit, dbfGetQueryBit, dbfCompile,
    dbfEvalBlock, dbfLock, dbfUnlock, dbfSetPassword, dbfEncryptDbf, dbfDecryptDbf, customKey, deleteOrderByName,
    dbfUpdateCustomHeader, dbfHandleCount, dbfHandles,
};

}  // namespace

// The table is a namespace-scope constant, so the address stays valid while the library is loaded.
MXE_DRIVER_EXPORT const DRIVERFUNCTABLE* GetFuncTable(void) { return &kDriverTable; }

MXE_DRIVER_EXPORT void LoadFuncTable(const COREFUNCTABLE* core, const char* udfFolder) {
  guarded<int>(0, [&] {
    DriverContext& context = driverContext();
    const std::string decimal = os::readSystemProfileString("intl", "sDecimal", ".", 2);
    const std::string thousand = os::readSystemProfileString("intl", "sThousand", ",", 2);
    // Only the first character of each profile string is kept; an empty string falls back to '.'
    // and ','.
    context.decimalSeparator = decimal.empty() ? '.' : decimal[0];
    context.thousandSeparator = thousand.empty() ? ',' : thousand[0];
    context.core = core;
    // Each load counts once; FreeFuncTable counts down and returns what is left.
    ++context.loadCount;
    installOrderHooks();
    // User functions are read only while none are loaded: a second load finds rows and skips the
    // file, while a file that gave no rows is read again on each load.
    if (!context.userFunctions.rows.empty()) return 0;
    context.userFunctions.loadErrors.clear();
    const std::string file = userFunctionFilePath(udfFolder ? udfFolder : "", driverProfile().udfFileName);
    loadUserFunctions(context.userFunctions, file);
    return 0;
  });
}

// Returns the count after the decrement: two loads and one free give 1.
MXE_DRIVER_EXPORT int32_t FreeFuncTable(void) { return --driverContext().loadCount; }

// Always 0, whatever it is asked.
MXE_DRIVER_EXPORT int32_t IsServerLoaded(int32_t) { return 0; }

// Ignores its arguments and returns 0; StatusBarWndProc below does the same.
MXE_DRIVER_EXPORT intptr_t BuildFilterDialog(void*, uint32_t, uintptr_t, intptr_t) { return 0; }

MXE_DRIVER_EXPORT intptr_t StatusBarWndProc(void*, uint32_t, uintptr_t, intptr_t) { return 0; }
