// Moving a work area's current record among the records it may show: to the
// first or last visible record and by skipping, in natural order here and in
// the controlling order's (ordered_moves.h). Which records are visible is
// decided here: the scope, the filter, the deleted setting and the query.
// Moves to a record number are the records layer's (record_position.h).
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "base/driver_context.h"
#include "filters/conditions.h"
#include "mxe_driver.h"
#include "records/record_io.h"
#include "records/record_position.h"

namespace mxe::driver {

// True when neither the deleted setting, a filter nor a query may hide a record.
bool everyRecordVisible(const WORKAREA* area);
// True when a query bitmap exists and record n's bit is clear: the record
// is invisible without being read.
bool queryHides(const TableArea& table, int32_t n);
// True when a query bitmap exists and holds no record.
bool queryEmpty(TableArea& table);
// 1 when the current record passes the scope, the filter and the deleted
// setting; otherwise 0 and the work area's reason says which failed.
int recordVisible(WORKAREA* area, TableArea& table);
uint16_t goFirst(WORKAREA* area, TableArea& table);
uint16_t goLast(WORKAREA* area, TableArea& table);
// True when the deleted setting hides deleted records.
inline bool deletedSettingOn(const WORKAREA* area) {
  const TASKSTATE* task = taskOf(area);
  return task && task->deleted;
}
// recordVisible's answer for a table without a scope, filter or query whose
// record is read, without the call: false when it must be asked.
inline bool plainlyVisible(WORKAREA* area, const TableArea& table) {
  if (table.controllingOrder || hasFilter(table) || table.query.bitmap || !table.recordRead) return false;
  if (deletedSettingOn(area) && (table.record[0] == '*' || table.record[0] == 'D')) return false;
  area->invisibleReason = 0;
  return true;
}
// skipRecords in all its cases.
uint16_t skipAnyRecords(WORKAREA* area, TableArea& table, int32_t n);
// Skips n visible records in natural order (the skip worker). Inline: the
// usual step of a walk, through its run, is taken here; the record after is
// asked whether it is visible, and an invisible one is where the walk goes
// on from, as it would have gone on past it.
inline uint16_t skipRecords(WORKAREA* area, TableArea& table, int32_t n) {
  if (n == 1 && !table.controllingOrder && stepOnInRun(area, table) &&
      (plainlyVisible(area, table) || recordVisible(area, table)))
    return 1;
  return skipAnyRecords(area, table, n);
}
// dbfSkipFilter's work: n visible records on, one step at a time. Running
// off the start stays on the record it started from with BOF set.
uint16_t skipFilter(WORKAREA* area, TableArea& table, int32_t n);
// Where a skip that failed half-way (out of memory in the middle of a key
// move) leaves the area: on no record, with EOF set, and BOF too when it
// moved backward, so that a walk until either ends. Where it stood is no
// longer known, nor where its order stands; a record with changes not yet
// written stays in the buffer, EOF set all the same.
void standAfterFailedSkip(WORKAREA* area, TableArea& table, int32_t n) noexcept;
// Runs `skip` (skipRecords or skipFilter of n); what it throws goes on to be
// reported after standAfterFailedSkip.
template <class Skip>
uint16_t skipOrStand(WORKAREA* area, TableArea& table, int32_t n, Skip&& skip) {
  try {
    return skip();
  } catch (...) {
    standAfterFailedSkip(area, table, n);
    throw;
  }
}

}  // namespace mxe::driver
