#include "navigation/order_position.h"

#include <algorithm>
#include <cmath>

#include "base/driver_profile.h"
#include "base/index_format.h"
#include "navigation/navigation.h"
#include "navigation/ordered_moves.h"
#include "orders/index_layer.h"

namespace mxe::driver {

namespace {

IndexFormat& format() { return *driverProfile().indexFormat; }

// The relative positions (idxScopeBounds) of the first and last visible
// records of the controlling order; false when there is none. The area goes
// back to the record it stood on.
bool scopeBounds(WORKAREA* area, TableArea& table, DbfOrder& order, double& first, double& last) {
  const int32_t recNo = table.recNo;
  bool found = false;
  if (orderGoFirst(area, table) && !table.eof) {
    first = format().relativePosition(area, &order);
    orderGoLast(area, table);
    if (!table.eof) {
      last = format().relativePosition(area, &order);
      found = true;
    }
  }
  goTo(area, table, recNo);
  return found;
}

}  // namespace

uint16_t orderPositionInfo(WORKAREA* area, TableArea& table, uint16_t code, void* data) {
  DbfOrder* order = table.controllingOrder;
  if (!order) return 0;
  // A scope or a query shows part of the order: positions then run from
  // its first to its last visible record.
  const bool partShown = order->hasScope() || table.query.active();
  switch (code) {
    case 6: {
      double p = 0;
      {
        IndexLockGuard lock(order);
        idxSyncOrder(area, table, *order);
        p = format().relativePosition(area, order);
      }
      double first = 0, last = 0;
      if (partShown && scopeBounds(area, table, *order, first, last) && last - first > 0)
        p = (p - first) / (last - first);
      if (data) *static_cast<double*>(data) = p;
      return 1;
    }
    case 7: {
      double p = data ? *static_cast<double*>(data) : 0.0;
      p = std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
      if (partShown) {
        double first = 0, last = 0;
        scopeBounds(area, table, *order, first, last);
        p = first + (last - first) * p;
      }
      if (p <= 0.0) {
        orderGoFirst(area, table);
        return 1;
      }
      if (p >= 1.0) {
        orderGoLast(area, table);
        return 1;
      }
      int32_t r = 0;
      {
        IndexLockGuard lock(order);
        r = format().goRelative(area, order, p);
      }
      if (!r) {
        goPhantom(area, table);
        return 1;
      }
      goTo(area, table, r);
      // A key whose record is hidden leads on to the next visible one, and
      // past the last one back to it.
      if (!recordVisible(area, table)) {
        orderSkip(area, table, 1);
        if (table.eof) orderGoLast(area, table);
      }
      return 1;
    }
    default:
      return 1;
  }
}

}  // namespace mxe::driver
