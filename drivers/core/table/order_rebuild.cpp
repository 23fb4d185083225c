#include "table/order_rebuild.h"

#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "navigation/navigation.h"
#include "orders/order_list.h"
#include "query/query_bitmap.h"
#include "records/record_io.h"

namespace mxe::driver {

uint16_t rebuildOrderList(WORKAREA* area, TableArea& table) {
  return guarded<uint16_t>(0, [&]() -> uint16_t {
    commitStep(area, table);
    if (openOrderCount(table) == 0) return 0;
    if (table.readOnly) {
      reportReadOnly(table);
      return 0;
    }
    // The query bitmap was read from the old keys: it goes.
    if (table.query.active()) {
      clearQuery(area, table);
    } else {
      idxResetPositions(area);
    }
    DbfOrder* controlling = table.controllingOrder;
    const uint16_t result = uint16_t(driverProfile().indexFormat->orderListRebuild(area));
    // The tags hold every record's key again: what a killed writer marked is mended.
    if (result) driverProfile().indexFormat->forgetDeadMarks(area);
    if (slotOf(table, controlling)) table.controllingOrder = controlling;
    mirrorOrders(area, table);
    return result;
  });
}

}  // namespace mxe::driver
