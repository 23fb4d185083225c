#include "format_adapters/order_making.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "base/driver_context.h"
#include "base/errors.h"
#include "expr/expr.h"
#include "file/file_names.h"
#include "navigation/navigation.h"
#include "orders/order_list.h"
#include "records/key_check.h"

namespace mxe::driver {

namespace {
constexpr int32_t kErrExpressionLength = 6500;  // "Xbase expression error: length"
constexpr size_t kMaxOrderText = 255;
}  // namespace

void reportIndexError(const index::IndexError& e) {
  reportError(e.number(), e.detail().empty() ? nullptr : e.detail().c_str());
}

uint8_t keyFillFor(uint16_t keyType) { return keyType == kKeyNumeric || keyType == kKeyDate ? 0 : ' '; }

TableArea* creationTableOf(WORKAREA* area, const DBORDERCREATEINFO* info) {
  TableArea* table = tableOf(area);
  if (!table || !info) return nullptr;
  const char* keyText = static_cast<const char*>(info->expression.data.ptr);
  if (!keyText || !*keyText) {
    reportError(kErrKeyExpression, "");
    return nullptr;
  }
  // Asked before the bag changes and while only the finished tags witness
  // the key (keyDecodesTable): a refused key leaves the bag as it was.
  if (keyRefused(area, *table)) return nullptr;
  return table;
}

TableArea* rebuildTableOf(WORKAREA* area) {
  TableArea* table = tableOf(area);
  if (table && table->shared) {
    reportCode(kErrExclusiveNeeded);
    return nullptr;
  }
  // A rebuild empties the tags that witness whether the key decodes the
  // table (keyDecodesTable) before it reads a record: it asks first.
  if (table && keyRefused(area, *table)) return nullptr;
  return table;
}

bool compileOrderExpressions(WORKAREA* area, DbfOrder& order) {
  order.keyCode = expr::exprCompileInArea(area, order.keyText);
  if (order.keyCode && !order.forText.empty()) order.forCode = expr::exprCompileInArea(area, order.forText, true);
  if (order.keyCode && (order.forText.empty() || order.forCode)) return true;
  reportError(kErrKeyExpression, order.name.c_str());
  return false;
}

bool takeStoredKeyShape(DbfOrder& order, const KeyProbe& probe, uint16_t storedLength, uint16_t probedLength) {
  if (probe.keyType != kKeyCharacter && storedLength != probedLength) {
    const std::string detail = order.bagPath + ": tag " + order.name + " has key length " +
                               std::to_string(storedLength) + " for keys of " + std::to_string(probedLength);
    reportError(index::kIndexFormatError, detail.c_str());
    return false;
  }
  order.keyType = probe.keyType;
  order.keyLength = storedLength;
  order.fillByte = keyFillFor(probe.keyType);
  return true;
}

std::unique_ptr<DbfOrder> compileNewOrder(WORKAREA* area, TableArea& table, const DBORDERCREATEINFO& info,
                                          const std::string& bagPath, uint16_t (*keyLengthOf)(const KeyProbe&)) {
  const char* keyText = static_cast<const char*>(info.expression.data.ptr);
  auto order = std::make_unique<DbfOrder>();
  order->keyCode = expr::exprCompileInArea(area, keyText);
  if (!order->keyCode) {
    reportError(kErrKeyExpression, keyText);
    return nullptr;
  }
  const KeyProbe probe = idxProbeKey(area, table, order->keyCode);
  if (!probe.ok) return nullptr;
  const uint16_t keyLength = keyLengthOf(probe);
  if (keyLength == 0) {
    reportError(kErrKeyZeroLength, bagPath.c_str());
    return nullptr;
  }
  const char* forText = info.condition ? info.condition->forText : nullptr;
  if (forText && *forText) {
    order->forCode = expr::exprCompileInArea(area, forText, true);
    if (!order->forCode) {
      reportError(kErrKeyExpression, forText);
      return nullptr;
    }
    order->forText = forText;
  }
  // Index files keep each text in 256 bytes with its end: a longer one
  // would come back cut, another expression than the keys were made of.
  for (const char* text : {keyText, forText}) {
    if (text && std::strlen(text) > kMaxOrderText) {
      reportError(kErrExpressionLength, (bagPath + ": expression longer than " + std::to_string(kMaxOrderText) +
                                         " characters: " + std::string(text, 40) + "...")
                                            .c_str());
      return nullptr;
    }
  }
  order->keyType = probe.keyType;
  order->keyLength = keyLength;
  order->fillByte = keyFillFor(probe.keyType);
  order->keyText = expr::upperOutsideQuotes(keyText);
  order->unique = info.flags & 1;
  order->descending = info.condition && info.condition->descending;
  order->bagPath = bagPath;
  return order;
}

std::string bagPathIn(const TableArea& table, const std::string& name) {
  if (std::filesystem::path(name).has_parent_path()) return fioExtensionInAnyCase(name);
  return fioExtensionInAnyCase((std::filesystem::path(table.fileName).parent_path() / name).string());
}

int16_t placeCreatedOrder(WORKAREA* area, TableArea& table, std::unique_ptr<DbfOrder> order, uint16_t slot,
                          bool intoGap, DBORDERCREATEINFO& info) {
  if (order->structural) area->productionIndexOpen = 1;
  slot = placeOrder(area, table, std::move(order), slot, intoGap);
  setControllingSlot(area, table, slot);
  info.result.data.i16 = int16_t(slot);
  // The order has landed, and the creation is done: a first record its
  // move cannot reach (read, or its index lock taken), also when tried
  // again, leaves the area on no record; the next move tells why.
  bool placed = false;
  {
    const ReportsWithheld toldByTheNextMove;
    placed = goFirst(area, table) != 0 || goFirst(area, table) != 0;
  }
  if (!placed) goPhantom(area, table);
  return 1;
}

}  // namespace mxe::driver
