// Moving the current record through the controlling order: to its first or
// last visible record, by skipping and by seeking a key. Records outside the
// scope, and those the filter, the deleted setting or the query hide, are
// passed over.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// Moves in the controlling order: first / last visible record, n visible
// records on. Same results as the natural-order moves, except that going to
// the first record of an order or scope that holds no key of a table with
// records ends on the phantom with 0 (going to the last one gives 1 there).
uint16_t orderGoFirst(WORKAREA* area, TableArea& table);
uint16_t orderGoLast(WORKAREA* area, TableArea& table);
uint16_t orderSkip(WORKAREA* area, TableArea& table, int32_t n);
// dbfSeek's work on the controlling order. A key outside the scope ends on
// the phantom without a seek, except a soft seek below the top of an
// ascending scope, which leaves the record where it is (found off) and a
// soft seek above the top of a descending one, which lands on its first key.
uint16_t orderSeek(WORKAREA* area, TableArea& table, bool soft, const VALUE* key);

}  // namespace mxe::driver
