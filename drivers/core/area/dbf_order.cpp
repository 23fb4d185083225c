/*
 * Frees an order's compiled key and condition blocks when it dies, and empties the cached key
 * lists of every order of an area's table.
 */
#include "area/dbf_order.h"

#include "area/table_area.h"
#include "base/code_blocks.h"

namespace mxe::driver {

DbfOrder::~DbfOrder() {
  if (keyCode) releaseCodeBlock(keyCode);
  if (forCode) releaseCodeBlock(forCode);
}

void idxResetPositions(WORKAREA* area) {
  TableArea* table = tableOf(area);
  if (!table) return;
  for (auto& order : table->orders)
    if (order) order->keyListCache.clear();
}

}  // namespace mxe::driver
