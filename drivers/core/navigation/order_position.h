// The controlling order's relative position: where the current record lies
// in it, from 0 to 1, and going to such a position. Within a scope the
// positions run from the scope's first to its last visible record.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// dbfOrderInfo's position requests: 6 puts the current record's relative
// position into `data` (a double), 7 goes to the position `data` holds
// (clamped to 0..1) and on to the next visible record. 0 without a
// controlling order, else 1.
uint16_t orderPositionInfo(WORKAREA* area, TableArea& table, uint16_t code, void* data);

}  // namespace mxe::driver
