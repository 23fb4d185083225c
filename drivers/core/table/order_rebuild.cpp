#include "table/order_rebuild.h"

#include <string>

#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "navigation/navigation.h"
#include "orders/order_list.h"
#include "query/query_bitmap.h"
#include "records/record_io.h"
#include "records/record_write.h"

namespace mxe::driver {

namespace {

// A rebuild works on the orders open: without any it changes nothing, and
// says so, above all when the open refused the production index, whose tag
// definitions are then lost to it and must be made again.
void reportNothingToRebuild(const TableArea& table) {
  if (!table.refusedIndex.empty()) {
    const std::string text = table.refusedIndex +
                             ": its tags could not be read when the table was opened; nothing was rebuilt, the tags "
                             "must be created again";
    reportError(kErrIndexFormat, text.c_str());
    return;
  }
  reportError(kErrOrderSelect, "the table has no open order to rebuild");
}

}  // namespace

uint16_t rebuildOrderList(WORKAREA* area, TableArea& table) {
  return guarded<uint16_t>(0, [&]() -> uint16_t {
    commitStep(area, table);
    if (openOrderCount(table) == 0) {
      reportNothingToRebuild(table);
      return 0;
    }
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
    uint16_t result = uint16_t(driverProfile().indexFormat->orderListRebuild(area));
    // The tags hold every record's key again: what a killed writer marked is
    // mended. Marks that stay in the file would have the next open take the
    // new tags for a killed writer's: the rebuild did not land whole.
    // A pack's new files carry the marks on until they are in place (adoptRebuiltOrders).
    if (result && !table.packRebuild && !driverProfile().indexFormat->forgetDeadMarks(area)) result = 0;
    if (slotOf(table, controlling)) table.controllingOrder = controlling;
    mirrorOrders(area, table);
    return result;
  });
}

bool adoptRebuiltOrders(WORKAREA* area, TableArea& table) {
  return guarded<bool>(false, [&] {
    IndexFormat& format = *driverProfile().indexFormat;
    DbfOrder* controlling = table.controllingOrder;
    bool adopted = format.adoptStagedFiles(area);
    idxResetPositions(area);
    if (adopted && !format.forgetDeadMarks(area)) adopted = false;
    if (slotOf(table, controlling)) table.controllingOrder = controlling;
    mirrorOrders(area, table);
    return adopted;
  });
}

}  // namespace mxe::driver
