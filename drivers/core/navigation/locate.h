// Searching a table record by record for the first one on which the locate
// condition holds, forward or backward through the visible records.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// dbfSetLocate's work: with flag 4 a new condition replaces the old one;
// searches forward (flag 1) or backward from the current record (from the
// next visible one with flag 8). Found: stays there and puts the record
// number in the result item. Not found: back on the record it started from,
// result item untouched, 1. 3300 without a condition.
uint16_t setLocate(WORKAREA* area, TableArea& table, DBSCOPEINFO* info);

}  // namespace mxe::driver
