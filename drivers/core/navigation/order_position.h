// The controlling order's relative position: where the current record lies
// in it, from 0 to 1, and going to such a position. Within a top scope or
// a query the positions run from the first to the last visible record.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// dbfOrderInfo's position requests: 6 puts the current record's relative
// position into `data` (a double), 7 goes to the position `data` holds
// (clamped to 0..1: 0 the first visible record, 1 the last) and on to the
// next visible record, or back to the last one when none follows. 0 without a
// controlling order, else 1.
uint16_t orderPositionInfo(WORKAREA* area, TableArea& table, uint16_t code, void* data);

}  // namespace mxe::driver
