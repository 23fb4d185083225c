// Moving a work area's current record among the records it may show: to the
// first or last visible record and by skipping, in natural order here and in
// the controlling order's (ordered_moves.h). Which records are visible is
// decided here: the scope, the filter, the deleted setting and the query.
// Moves to a record number are the records layer's (record_position.h).
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"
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
// Skips n visible records in natural order (the skip worker).
uint16_t skipRecords(WORKAREA* area, TableArea& table, int32_t n);
// dbfSkipFilter's work: n visible records on, one step at a time. Running
// off the start stays on the record it started from with BOF set.
uint16_t skipFilter(WORKAREA* area, TableArea& table, int32_t n);

}  // namespace mxe::driver
