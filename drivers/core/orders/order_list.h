// The order array of a work area and the order entry points' work: choosing,
// closing and clearing orders, order information by request code, and the
// keys of the current record (the format-neutral index layer).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// The order in slot `slot` (from 1), null for an empty or missing slot.
DbfOrder* orderInSlot(TableArea& table, uint16_t slot);
// The slot of `order`, 0 when it is not in the array.
uint16_t slotOf(TableArea& table, const DbfOrder* order);
// Appends an order in a new slot and returns the slot.
uint16_t appendOrder(WORKAREA* area, TableArea& table, std::unique_ptr<DbfOrder> order);
// Sets the table header's flag that says the table has a structural index
// (byte 28, bit 0x01), or clears it (`present` false: the index file is
// gone), in the file at once, unless the table is read-only: other readers
// of the table look for the index by it.
void markStructuralIndex(TableArea& table, bool present = true);
// Puts an order into `slot` (from 1): into the gap a closed order left there
// (`intoGap`), or into a new slot there with the orders behind it moving up
// one; 0 or a slot past the end appends. Returns the slot.
uint16_t placeOrder(WORKAREA* area, TableArea& table, std::unique_ptr<DbfOrder> order, uint16_t slot, bool intoGap);
// Removes slot `slot` (from 1) from the array: the orders behind it move down one.
void removeSlot(WORKAREA* area, TableArea& table, uint16_t slot);
// The first order with that name (without regard to case), null when none.
DbfOrder* findOrderByName(TableArea& table, std::string_view name);
// Makes the order in `slot` controlling (0: natural order).
void setControllingSlot(WORKAREA* area, TableArea& table, uint16_t slot);
// Copies the array's bookkeeping into the host's WORKAREA fields.
void mirrorOrders(WORKAREA* area, TableArea& table);
// Open orders (non-empty slots).
uint16_t openOrderCount(TableArea& table);
// One order for each index file in slot order: the first order of every run
// of non-empty slots whose orders share an index file.
std::vector<DbfOrder*> indexFileOrders(TableArea& table);

// Closes every order; 1 when every close succeeded.
uint16_t clearOrders(WORKAREA* area, TableArea& table);
// dbfOrderListFocus's work.
uint16_t focusOrder(WORKAREA* area, TableArea& table, DBORDERINFO* info);
// dbfOrderListDelete's work: closes the controlling order unless it belongs to
// the production index.
uint16_t closeControllingOrder(WORKAREA* area, TableArea& table);
// dbfOrderInfo's request codes 1 to 19, but for the position requests 6 and
// 7 (navigation/order_position.h).
uint16_t orderInfo(WORKAREA* area, TableArea& table, uint16_t code, void* data);

// Installs the hooks through which ORDER(), ORDKEY() and QKEYVAL() reach the orders.
void installOrderHooks();

}  // namespace mxe::driver
