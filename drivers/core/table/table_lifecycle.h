// Opening, defining, creating, releasing and closing a table: the work of
// dbfOpen, dbfNew, dbfSetFieldExtent, dbfAddField, dbfCreate, dbfRelease,
// dbfClose and dbfUpdateCustomHeader.
#pragma once

#include <cstdint>

#include "mxe_driver.h"

namespace mxe::driver {

uint16_t openTable(WORKAREA* area, DBOPENINFO* info);
uint16_t newTable(WORKAREA* area, DBOPENINFO* info);
uint16_t setFieldExtent(WORKAREA* area, int16_t count);
// 0 added; 1 refused (reported); 2 the table file is open already.
uint16_t addField(WORKAREA* area, DBFIELDINFO* info);
uint16_t createTable(WORKAREA* area);
// Discards a definition that was never created: only the driver's own state
// goes; the WORKAREA, its result cell and the task's area table stay the host's.
uint16_t releaseTable(WORKAREA* area);
uint16_t closeTable(WORKAREA* area);
int32_t updateCustomHeader(WORKAREA* area);

// True when another work area of the task (with a private area of any driver)
// has this alias, compared without regard to case.
bool aliasInUse(const WORKAREA* area, const char* alias);

}  // namespace mxe::driver
