#include "orders/order_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "area/dbf_header.h"
#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "expr/expr.h"
#include "file/dbf_file.h"
#include "orders/index_layer.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "records/record_position.h"
#include "values/dates.h"
#include "values/number_text.h"

namespace mxe::driver {

namespace {

IndexFormat& format() { return *driverProfile().indexFormat; }

void copyText(void* data, std::string_view text) {
  if (!data) return;
  char* out = static_cast<char*>(data);
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = 0;
}

// The order-number cell: the first 16-bit field of the area's result cell.
int16_t* orderNumberCell(WORKAREA* area) { return area->result ? &area->result->data.i16 : nullptr; }

DbfOrder* orderByNumber(TableArea& table, int number) {
  for (auto& slot : table.orders)
    if (slot && slot->orderNumber == number) return slot.get();
  return nullptr;
}

// The order a request names through the order-number cell, else the controlling one.
DbfOrder* cellOrder(WORKAREA* area, TableArea& table) {
  int16_t* cell = orderNumberCell(area);
  DbfOrder* order = cell && *cell ? orderByNumber(table, *cell) : table.controllingOrder;
  if (cell) *cell = 0;
  return order;
}

// The current record's key in `order` as text: character and logical keys
// as stored (not terminated), numbers right-aligned in 24 characters with 8
// decimals, dates as CCYYMMDD (8 blanks when empty). Its length; 0 without a
// current record or when the record has no key in the order.
uint16_t currentKeyText(WORKAREA* area, TableArea& table, DbfOrder& order, char* out) {
  if (table.eof || table.recNo < 1 || table.recNo > countRecords(table)) return 0;
  if (order.currentRecord != table.recNo || table.hot) {
    flushArea(area, table);
    order.keyNumber = 0;
    IndexLockGuard lock(&order);
    idxSyncOrder(area, table, order);
  }
  // A record the FOR condition or a custom order leaves out has no key here;
  // the key the order stands on instead belongs to another record.
  if (order.currentRecord != table.recNo || order.currentKey.size() < order.keyLength) return 0;
  std::string text;
  switch (order.keyType) {
    case kKeyNumeric:
      text = convDoubleToStr(idxKeyToDouble(order.currentKey.data()), 24, 8);
      break;
    case kKeyDate:
      text = convJulianToDate(idxKeyToDouble(order.currentKey.data()));
      break;
    default:
      text.assign(order.currentKey.begin(), order.currentKey.begin() + order.keyLength);
  }
  if (out) std::memcpy(out, text.data(), text.size());
  return uint16_t(text.size());
}

}  // namespace

DbfOrder* orderInSlot(TableArea& table, uint16_t slot) {
  if (slot == 0 || slot > table.orders.size()) return nullptr;
  return table.orders[slot - 1].get();
}

uint16_t slotOf(TableArea& table, const DbfOrder* order) {
  for (size_t i = 0; i < table.orders.size(); ++i)
    if (order && table.orders[i].get() == order) return uint16_t(i + 1);
  return 0;
}

void markStructuralIndex(TableArea& table, bool present) {
  const bool marked = (table.header[dbf::kTableFlags] & dbf::kFlagStructuralIndex) != 0;
  if (table.readOnly || marked == present) return;
  table.header[dbf::kTableFlags] ^= dbf::kFlagStructuralIndex;
  if (fioSeek(table.file, dbf::kTableFlags, 0) < 0 || fioWrite(table.file, table.header + dbf::kTableFlags, 1) != 1)
    reportCode(kErrFileWrite);
}

uint16_t appendOrder(WORKAREA* area, TableArea& table, std::unique_ptr<DbfOrder> order) {
  // From now on record writes move this order's keys.
  setKeyUpdate(idxUpdateKeys);
  // A table whose structural index was made without it (by another program,
  // or a table made anew beside its old index) carries the flag from now on.
  if (order->structural) markStructuralIndex(table);
  table.orders.push_back(std::move(order));
  const uint16_t slot = uint16_t(table.orders.size());
  table.orders.back()->orderNumber = slot;
  mirrorOrders(area, table);
  return slot;
}

namespace {

// Order numbers are slot numbers: after slots move, every order takes its own again.
void renumberOrders(WORKAREA* area, TableArea& table) {
  for (size_t i = 0; i < table.orders.size(); ++i)
    if (table.orders[i]) table.orders[i]->orderNumber = uint16_t(i + 1);
  mirrorOrders(area, table);
}

}  // namespace

uint16_t placeOrder(WORKAREA* area, TableArea& table, std::unique_ptr<DbfOrder> order, uint16_t slot, bool intoGap) {
  if (slot == 0 || slot > table.orders.size() + (intoGap ? 0 : 1)) return appendOrder(area, table, std::move(order));
  setKeyUpdate(idxUpdateKeys);
  if (order->structural) markStructuralIndex(table);
  if (intoGap) {
    table.orders[slot - 1] = std::move(order);
  } else {
    table.orders.insert(table.orders.begin() + (slot - 1), std::move(order));
  }
  renumberOrders(area, table);
  return slot;
}

void removeSlot(WORKAREA* area, TableArea& table, uint16_t slot) {
  if (slot == 0 || slot > table.orders.size()) return;
  table.orders.erase(table.orders.begin() + (slot - 1));
  renumberOrders(area, table);
}

DbfOrder* findOrderByName(TableArea& table, std::string_view name) {
  for (auto& slot : table.orders)
    if (slot && namesEqualIgnoringCase(slot->name, name)) return slot.get();
  return nullptr;
}

void setControllingSlot(WORKAREA* area, TableArea& table, uint16_t slot) {
  table.controllingOrder = orderInSlot(table, slot);
  if (table.controllingOrder) {
    table.controllingOrder->keyNumber = 0;
    table.controllingOrder->currentRecord = 0;
  }
  area->controllingOrder = table.controllingOrder ? slot : 0;
  idxResetPositions(area);
}

void mirrorOrders(WORKAREA* area, TableArea& table) {
  area->orderCount = openOrderCount(table);
  area->orderSlotsUsed = uint16_t(table.orders.size() + 1);
  area->orderSlotsAllocated = area->orderSlotsUsed;
  area->orders = nullptr;  // the driver keeps the array; the host only counts
  area->controllingOrder = slotOf(table, table.controllingOrder);
}

uint16_t openOrderCount(TableArea& table) {
  return uint16_t(std::count_if(table.orders.begin(), table.orders.end(), [](auto& o) { return o != nullptr; }));
}

std::vector<DbfOrder*> indexFileOrders(TableArea& table) {
  std::vector<DbfOrder*> firsts;
  const DbfOrder* previous = nullptr;
  for (auto& slot : table.orders) {
    if (!slot) continue;
    if (!previous || !namesEqualIgnoringCase(previous->bagPath, slot->bagPath)) firsts.push_back(slot.get());
    previous = slot.get();
  }
  return firsts;
}

uint16_t clearOrders(WORKAREA* area, TableArea& table) {
  if (table.orders.empty()) return 1;
  idxResetPositions(area);
  uint16_t result = 1;
  // Every slot, the empty ones between included: a closed order leaves a gap.
  for (size_t slot = 1; slot <= table.orders.size(); ++slot)
    if (table.orders[slot - 1] && !format().closeOrder(area, uint16_t(slot))) result = 0;
  table.orders.clear();
  table.controllingOrder = nullptr;
  area->productionIndexOpen = 0;
  mirrorOrders(area, table);
  return result;
}

uint16_t focusOrder(WORKAREA* area, TableArea& table, DBORDERINFO* info) {
  if (!info) return 0;
  const int wanted = info->value.data.i16;
  info->result.data.i16 = 0;
  if (openOrderCount(table) == 0 && wanted != 0) {
    reportCode(kErrOrderSelect);
    return 0;
  }
  if (table.controllingOrder) info->result.data.i16 = int16_t(table.controllingOrder->orderNumber);
  if (wanted == 0) {
    setControllingSlot(area, table, 0);
    return 1;
  }
  if (table.controllingOrder && table.controllingOrder->orderNumber == wanted) return 1;
  DbfOrder* order = orderByNumber(table, wanted);
  if (!order) {
    reportCode(kErrOrderSelect);
    return 0;
  }
  setControllingSlot(area, table, slotOf(table, order));
  return 1;
}

uint16_t closeControllingOrder(WORKAREA* area, TableArea& table) {
  DbfOrder* order = table.controllingOrder;
  if (!order || order->structural) return 0;
  idxResetPositions(area);
  const uint16_t slot = slotOf(table, order);
  table.controllingOrder = nullptr;
  const int closed = format().closeOrder(area, slot);
  // A gap at the end has no order behind it whose number it keeps: it goes,
  // and the next order opened takes its number, within the count.
  while (!table.orders.empty() && !table.orders.back()) table.orders.pop_back();
  mirrorOrders(area, table);
  return closed ? 1 : 0;
}

namespace {

// The current record's key number, counted from the first key of the top
// scope when the order has one (0 when the record's key lies before it, or
// the record has none). Runs under the order's index lock.
int32_t keyNumberInScope(WORKAREA* area, TableArea& table, DbfOrder& order) {
  int32_t start = 1;
  if (order.topScope) {
    const std::vector<uint8_t>& top = order.topScope->key;
    if (idxSeek(order, top.data(), uint16_t(top.size()), true) == 3 || order.currentRecord == 0) return 0;
    start = format().keyNumber(area, &order);
    order.currentRecord = 0;
  }
  idxSyncOrder(area, table, order);
  if (order.currentRecord != table.recNo) return 0;
  const int32_t number = format().keyNumber(area, &order);
  return number >= start && start > 0 ? number - start + 1 : 0;
}

}  // namespace

uint16_t orderInfo(WORKAREA* area, TableArea& table, uint16_t code, void* data) {
  DbfOrder* order = table.controllingOrder;
  if (!order && code != 3 && code != 8 && code != 9 && code != 17) return 0;
  switch (code) {
    case 1:
      if (data) *static_cast<int16_t*>(data) = int16_t(order->orderNumber);
      return 1;
    case 2:
      copyText(data, order->keyText);
      return 1;
    case 3:
      if (DbfOrder* o = cellOrder(area, table)) copyText(data, o->bagPath);
      return 1;
    case 4: {
      int32_t number = 0;
      if (countRecords(table) > 0) {
        IndexLockGuard lock(order);
        number = keyNumberInScope(area, table, *order);
        order->currentRecord = 0;
      }
      if (data) *static_cast<int32_t*>(data) = number;
      return countRecords(table) > 0 ? 1 : 0;
    }
    case 5:
      if (data) *static_cast<int16_t*>(data) = int16_t((order->forCode ? 3 : 1) + (order->unique ? 1 : 0));
      return 1;
    case 8:
      if (DbfOrder* o = cellOrder(area, table)) copyText(data, o->name);
      return 1;
    case 9: {
      DbfOrder* o = data ? findOrderByName(table, static_cast<const char*>(data)) : table.controllingOrder;
      if (o && orderNumberCell(area)) *orderNumberCell(area) = int16_t(o->orderNumber);
      return 1;
    }
    case 10: {
      // The first word of the key text that names a field of the table.
      const std::string& text = order->keyText;
      for (size_t i = 0; i < text.size();) {
        const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        if (text[i] == '\'' || text[i] == '"') {
          const size_t end = text.find(text[i], i + 1);
          i = end == std::string::npos ? text.size() : end + 1;
          continue;
        }
        if (!isWord(text[i])) {
          ++i;
          continue;
        }
        size_t end = i;
        while (end < text.size() && isWord(text[end])) ++end;
        const std::string word = text.substr(i, end - i);
        const bool call = end < text.size() && text[end] == '(';
        i = end;
        if (call) continue;
        for (const DbfField& field : table.fields) {
          const std::string shortName(field.name, strnlen(field.name, 10));
          if (namesEqualIgnoringCase(shortName, word) ||
              (!field.longName.empty() && namesEqualIgnoringCase(field.longName, word))) {
            copyText(data, table.longNames && !field.longName.empty() ? field.longName : shortName);
            return 1;
          }
        }
      }
      return 0;
    }
    case 11:
      copyText(data, order->forText);
      return 1;
    case 12:
      if (order->topScope) copyText(data, order->topScope->text);
      return 1;
    case 13:
      if (order->bottomScope) copyText(data, order->bottomScope->text);
      return 1;
    case 14:
      return currentKeyText(area, table, *order, static_cast<char*>(data));
    case 15:
      return order->flags & (kOrderCustom | kOrderCustomKeyText);
    case 16:
      return order->descending ? 1 : 0;
    case 17:
      return openOrderCount(table);
    case 18: {
      idxResetPositions(area);
      const bool was = order->descending;
      order->descending = !was;
      idxSwapScope(*order);
      order->currentRecord = 0;
      return was ? 1 : 0;
    }
    case 19:
      return order->keyLength;
    default:
      return 1;
  }
}

namespace {

// An order's key type as QKEYVAL's key carries it.
char keyTypeLetter(const DbfOrder& order) {
  switch (order.keyType) {
    case kKeyNumeric: return 'N';
    case kKeyDate: return 'D';
    case kKeyLogical: return 'L';
    default: return 'C';
  }
}

}  // namespace

void installOrderHooks() {
  expr::OrderHooks hooks;
  hooks.controllingOrder = [](WORKAREA* area) -> uint16_t {
    TableArea* table = tableOf(area);
    return table && table->controllingOrder ? table->controllingOrder->orderNumber : 0;
  };
  hooks.controllingKeyText = [](WORKAREA* area) -> std::string {
    TableArea* table = tableOf(area);
    return table && table->controllingOrder ? table->controllingOrder->keyText : std::string();
  };
  hooks.tagKeyType = [](WORKAREA* area, std::string_view tag) -> char {
    TableArea* table = tableOf(area);
    const DbfOrder* order = table ? findOrderByName(*table, tag) : nullptr;
    return order ? keyTypeLetter(*order) : char(0);
  };
  hooks.tagKey = [](WORKAREA* area, std::string_view tag, bool positioned, expr::OrderKey& key) -> uint16_t {
    TableArea* table = tableOf(area);
    DbfOrder* order = table ? findOrderByName(*table, tag) : nullptr;
    if (!order || countRecords(*table) == 0 || table->eof) return 0;
    // The tag serves as the controlling order while its key is read.
    DbfOrder* const controlling = table->controllingOrder;
    table->controllingOrder = order;
    if (!positioned) {
      IndexLockGuard lock(order);
      if (lock.held()) idxSyncOrder(area, *table, *order);
    }
    const auto bytes = idxCurrentKey(area, *table, *order);
    table->controllingOrder = controlling;
    if (!bytes) return 0;
    key.keyType = keyTypeLetter(*order);
    if (key.keyType == 'N' || key.keyType == 'D') {
      key.number = bytes->size() >= 8 ? idxKeyToDouble(bytes->data()) : 0;
    } else {
      key.bytes.assign(bytes->begin(), bytes->end());
    }
    return order->orderNumber;
  };
  expr::setOrderHooks(hooks);
}

}  // namespace mxe::driver
