// Rebuilding every open order of a table from its records: after a pack or
// zap, and on the program's request. The index format writes the keys; the
// core keeps the controlling order and drops what the old keys answered.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// dbfOrderListRebuild's work: commits, then has the format rebuild the
// orders; the controlling order stays controlling, the query bitmap (read
// from the old keys) goes. 0 without open orders and on a read-only table
// (2000); the format's result otherwise. Never throws: what the rebuild
// throws is reported and gives 0, so a pack that rebuilds goes on.
// With table.packRebuild set, the new index files wait in the pack's swap.
uint16_t rebuildOrderList(WORKAREA* area, TableArea& table);

// After a pack's files moved: the orders rebuilt before (rebuildOrderList
// with table.packRebuild) stand on their new files, the controlling order
// still controlling. False when one could not be (reported) or an order was
// not rebuilt: the caller rebuilds them.
bool adoptRebuiltOrders(WORKAREA* area, TableArea& table);

}  // namespace mxe::driver
