// Moving a work area's current record in natural order: to a record number,
// to the first or last visible record, by skipping; the record count and the
// phantom record after the last one. Ordered moves go through the index layer.
// Every move marks the table's related children to follow it.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// The number of records: recounted from the file length for shared tables
// (other users append) and when the stored count is unknown (-1).
int32_t countRecords(TableArea& table);
// Commits, then goes to record n; the phantom for n outside 1..count (result 0).
uint16_t goTo(WORKAREA* area, TableArea& table, int32_t n);
void goPhantom(WORKAREA* area, TableArea& table);
// As goTo for a record number known to exist, without reading it: the
// record is read when something needs it (lazyRead).
void goToUnread(WORKAREA* area, TableArea& table, int32_t n);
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
// Skips n visible records in natural order (the skip worker).
uint16_t skipRecords(WORKAREA* area, TableArea& table, int32_t n);
// dbfSkipFilter's work: n visible records on, one step at a time. Running
// off the start stays on the record it started from with BOF set.
uint16_t skipFilter(WORKAREA* area, TableArea& table, int32_t n);
// Forgets the orders' cached first and last visible records.
void idxResetPositions(WORKAREA* area);

}  // namespace mxe::driver
