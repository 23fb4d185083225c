#include "orders/index_layer.h"

#include <algorithm>
#include <cstring>

#include "core/index/key_encoding.h"
#include "expr/expr.h"
#include "base/index_format.h"
#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "navigation/navigation.h"
#include "navigation/seek_key.h"
#include "orders/order_list.h"
#include "records/record_io.h"
#include "values/dates.h"
#include "values/number_text.h"

namespace mxe::driver {

namespace {

IndexFormat& format() { return *driverProfile().indexFormat; }

// Moves n keys in the order's own direction.
int32_t stepOrder(DbfOrder& order, int32_t n) { return format().skipKeys(&order, order.descending ? -n : n, 1); }

int comparePrefix(const std::vector<uint8_t>& key, const std::vector<uint8_t>& bound) {
  const size_t n = std::min(key.size(), bound.size());
  return std::memcmp(key.data(), bound.data(), n);
}

// A key against a scope bound over the bound's length. A key shorter than
// the bound that matches it as far as it goes lies below it, as a shorter
// text sorts first.
int compareWithBound(const std::vector<uint8_t>& key, const std::vector<uint8_t>& bound) {
  const int c = comparePrefix(key, bound);
  if (c != 0) return c;
  return key.size() < bound.size() ? -1 : 0;
}

// The scope as a range of keys in ascending byte order; null = open end.
// A top bound alone admits the keys that begin with it; with both, the keys
// from the lower to the higher bound (each compared over its own length).
struct ScopeRange {
  const std::vector<uint8_t>* low = nullptr;
  const std::vector<uint8_t>* high = nullptr;
};

ScopeRange scopeRange(const DbfOrder& order) {
  ScopeRange range;
  if (!order.topScope) return range;
  if (!order.bottomScope) {
    range.low = range.high = &order.topScope->key;
  } else if (order.descending) {
    range.low = &order.bottomScope->key;
    range.high = &order.topScope->key;
  } else {
    range.low = &order.topScope->key;
    range.high = &order.bottomScope->key;
  }
  if (range.low && range.low->empty()) range.low = nullptr;
  if (range.high && range.high->empty()) range.high = nullptr;
  return range;
}

// -1 below the scope's range, 1 above it, 0 inside (ascending byte order).
int scopePlace(const DbfOrder& order, const std::vector<uint8_t>& key) {
  const ScopeRange range = scopeRange(order);
  if (range.low && comparePrefix(key, *range.low) < 0) return -1;
  if (range.high && comparePrefix(key, *range.high) > 0) return 1;
  return 0;
}

bool keyWithinScope(const DbfOrder& order, const std::vector<uint8_t>& key) { return scopePlace(order, key) == 0; }

bool keyInScope(const DbfOrder& order) { return keyWithinScope(order, order.currentKey); }

// The next key above every key that starts with `key`: the key as a big
// number plus one; empty when every byte is 0xFF.
std::vector<uint8_t> raisedKey(std::vector<uint8_t> key) {
  for (size_t i = key.size(); i-- > 0;) {
    if (key[i] != 0xFF) {
      ++key[i];
      key.resize(i + 1);
      return key;
    }
  }
  return {};
}

// Positions on the last key not above the prefix `bound`; the record or 0.
int32_t lastNotAbove(DbfOrder& order, const std::vector<uint8_t>& bound) {
  const std::vector<uint8_t> raised = raisedKey(bound);
  if (raised.empty()) return format().seekKey(&order, nullptr, 0, kSeekLast, 0);
  format().seekKey(&order, raised.data(), uint16_t(raised.size()), kSeekSoft, 0);
  if (order.currentRecord) return format().skipKeys(&order, -1, 1);
  return format().seekKey(&order, nullptr, 0, kSeekLast, 0);
}

// Positions on the first key not below `bound`; the record or 0.
int32_t firstNotBelow(DbfOrder& order, const std::vector<uint8_t>& bound) {
  const int32_t r = format().seekKey(&order, bound.data(), uint16_t(bound.size()), kSeekSoft, 0);
  return r ? r : order.currentRecord;
}

// The first (forward) or last key of the scope in the order's direction;
// the key reached may lie outside an empty scope.
int32_t scopeEdge(DbfOrder& order, bool first) {
  const ScopeRange range = scopeRange(order);
  if (first != order.descending) {
    if (range.low) return firstNotBelow(order, *range.low);
    return format().seekKey(&order, nullptr, 0, kSeekFirst, 0);
  }
  if (range.high) return lastNotAbove(order, *range.high);
  return format().seekKey(&order, nullptr, 0, kSeekLast, 0);
}

void toPhantom(WORKAREA* area, TableArea& table, bool bof) {
  goPhantom(area, table);
  table.bof = bof || countRecords(table) == 0;
}

// Walks from the key the order stands on (record r) in direction `dir` to
// the first visible record in scope; false when none is left. A walk that
// starts before the scope goes to the scope's first key; one that leaves the
// scope's far end stops, since no later key can lie in it.
bool settleVisible(WORKAREA* area, TableArea& table, DbfOrder& order, int32_t r, int dir) {
  // Without anything that hides records the record is read only when used.
  const bool allVisible = everyRecordVisible(area);
  const int ahead = (dir > 0) != order.descending ? 1 : -1;  // the side of the range the walk heads to
  bool jumped = false;
  while (r != 0) {
    const int place = scopePlace(order, order.currentKey);
    if (place == ahead) return false;
    if (place != 0) {
      if (jumped) return false;
      jumped = true;
      r = scopeEdge(order, dir > 0);
      continue;
    }
    if (allVisible && r <= countRecords(table)) {
      goToUnread(area, table, r);
      return true;
    }
    if (queryHides(table, r)) {  // not in the query: passed without reading it
      r = stepOrder(order, dir);
      continue;
    }
    goTo(area, table, r);
    if (table.eof) return false;
    if (recordVisible(area, table)) return true;
    r = stepOrder(order, dir);
  }
  return false;
}

DbfOrder* controlling(TableArea& table) { return table.controllingOrder; }

}  // namespace

void idxDoubleToKey(uint8_t* key, double value) { index::doubleToKey(key, value); }

double idxKeyToDouble(const uint8_t* key) { return index::keyToDouble(key); }

uint16_t idxMakeKey(uint8_t* key, const void* source, uint16_t length, const DbfOrder& order, bool raw) {
  const char* text = static_cast<const char*>(source);
  switch (order.keyType) {
    case kKeyNumeric:
    case kKeyDate: {
      double value = 0;
      if (raw) {
        std::memcpy(&value, source, sizeof value);
      } else if (order.keyType == kKeyNumeric) {
        value = convStrToDouble(text, int(strnlen(text, length)), driverContext().decimalSeparator);
      } else {
        convDateToJulian(std::string_view(text, strnlen(text, std::min<uint16_t>(length, 8))), value);
      }
      idxDoubleToKey(key, value);
      return 8;
    }
    case kKeyLogical: {
      bool value;
      if (raw) {
        int16_t v;
        std::memcpy(&v, source, sizeof v);
        value = v != 0;
      } else {
        value = length > 0 && std::strchr("TtYy", text[0]) != nullptr && text[0] != 0;
      }
      key[0] = value ? 'T' : 'F';
      return 1;
    }
    case kKeyCharacter: {
      const uint16_t n = raw ? length : uint16_t(strnlen(text, length));
      std::memcpy(key, text, n);
      return n;
    }
    default:
      return 0;
  }
}

std::optional<std::vector<uint8_t>> idxRecordKey(WORKAREA* area, DbfOrder& order) {
  TASKSTATE* task = taskOf(area);
  const uint8_t* result = expr::exprEvaluateKey(task, order.keyCode, true);
  if (!result) return std::nullopt;
  std::vector<uint8_t> key(order.keyLength, order.fillByte);
  const char type = expr::exprResultType(task);
  switch (order.keyType) {
    case kKeyNumeric:
    case kKeyDate: {
      double value = 0;
      if (type == 'N' || type == 'd') std::memcpy(&value, result, sizeof value);
      idxDoubleToKey(key.data(), value);
      break;
    }
    case kKeyLogical: {
      int32_t value = 0;
      std::memcpy(&value, result, sizeof value);
      key[0] = value ? 'T' : 'F';
      break;
    }
    default: {
      const size_t n = std::min<size_t>(size_t(std::max(expr::exprResultLength(task), 0)), order.keyLength);
      std::memcpy(key.data(), result, n);
    }
  }
  return key;
}

namespace {

int directFieldOf(const TableArea& table, const DbfOrder& order) {
  std::string_view text = order.keyText;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  for (size_t i = 0; i < table.fields.size(); ++i) {
    const DbfField& field = table.fields[i];
    if (!namesEqualIgnoringCase(std::string_view(field.name, strnlen(field.name, 10)), text)) continue;
    const bool fits = (field.type == 'C' && order.keyType == kKeyCharacter && field.length == order.keyLength) ||
                      ((field.type == 'N' || field.type == 'F') && order.keyType == kKeyNumeric) ||
                      (field.type == 'D' && order.keyType == kKeyDate && field.length == 8);
    return fits ? int(i) : -1;
  }
  return -1;
}

}  // namespace

bool idxBuildKey(WORKAREA* area, TableArea& table, DbfOrder& order, uint8_t* key) {
  if (order.directField == -2) order.directField = directFieldOf(table, order);
  if (order.directField >= 0) {
    const DbfField& field = table.fields[size_t(order.directField)];
    const uint8_t* bytes = table.record + field.offset;
    if (order.keyType == kKeyCharacter) {
      std::memcpy(key, bytes, field.length);
    } else if (order.keyType == kKeyNumeric) {
      // Numbers in records always use the point.
      idxDoubleToKey(key, convStrToDouble(reinterpret_cast<const char*>(bytes), field.length));
    } else {
      double julian = 0;
      convDateToJulian(std::string_view(reinterpret_cast<const char*>(bytes), 8), julian);
      idxDoubleToKey(key, julian);
    }
    return true;
  }
  const auto evaluated = idxRecordKey(area, order);
  if (!evaluated) return false;
  std::memcpy(key, evaluated->data(), order.keyLength);
  return true;
}

bool idxTestFor(WORKAREA* area, DbfOrder& order) {
  if (!order.forCode) return true;
  TASKSTATE* task = taskOf(area);
  const uint8_t* result = expr::exprEvaluate(task, order.forCode, true);
  if (!result || expr::exprResultType(task) != 'L') return false;
  int32_t value = 0;
  std::memcpy(&value, result, sizeof value);
  return value != 0;
}

int idxGoTopKey(DbfOrder& order) {
  return format().seekKey(&order, nullptr, 0, order.descending ? kSeekLast : kSeekFirst, 0) ? 0 : 1;
}

int idxGoBottomKey(DbfOrder& order) {
  return format().seekKey(&order, nullptr, 0, order.descending ? kSeekFirst : kSeekLast, 0) ? 0 : 1;
}

int idxSeek(DbfOrder& order, const uint8_t* key, uint16_t length, bool soft) {
  length = std::min(length, order.keyLength);
  if (!order.descending) {
    if (format().seekKey(&order, key, length, soft ? kSeekSoft : kSeekExact, 0)) return 0;
    if (!soft) {
      order.currentRecord = 0;
      return 3;
    }
    return order.currentRecord ? 2 : 3;
  }
  // Read backwards: the last key that starts with the sought one, else the
  // last key below it.
  const std::vector<uint8_t> sought(key, key + length);
  if (!lastNotAbove(order, sought)) {
    order.currentRecord = 0;
    return 3;
  }
  if (comparePrefix(order.currentKey, sought) == 0) return 0;
  if (soft) return 2;
  order.currentRecord = 0;
  return 3;
}

int32_t idxFindKeyRecord(DbfOrder& order, const uint8_t* key, int32_t recNo) {
  return format().seekKey(&order, key, order.keyLength, kSeekExact, recNo);
}

void idxSyncOrder(WORKAREA* area, TableArea& table, DbfOrder& order) {
  if (order.flags & kOrderCustomKeyText) {
    format().findRecordKey(area, &order, table.recNo);
    return;
  }
  if (!table.recordRead) lazyRead(area, table);
  const auto key = idxRecordKey(area, order);
  if (!key) return;
  if (!idxFindKeyRecord(order, key->data(), table.recNo)) {
    // The record has no key here (FOR condition): stand on the key it would have.
    firstNotBelow(order, *key);
  }
}

IndexLockGuard::IndexLockGuard(DbfOrder* order) : order_(order) {
  held_ = order_ && format().indexLock(order_) == 0;
}

IndexLockGuard::~IndexLockGuard() {
  if (held_) format().indexUnlock(order_, wrote_);
}

uint16_t orderGoFirst(WORKAREA* area, TableArea& table) {
  DbfOrder& order = *controlling(table);
  table.eof = table.bof = false;
  if (countRecords(table) == 0) {
    toPhantom(area, table, true);
    return 1;
  }
  if (queryEmpty(table)) {
    toPhantom(area, table, true);
    return 1;
  }
  IndexLockGuard lock(&order);
  if (!lock.held()) return 0;
  // An order or scope without a key: the phantom, and the move reports it.
  if (scopeEdge(order, true) == 0 || !keyInScope(order)) {
    goPhantom(area, table);
    return 0;
  }
  if (!settleVisible(area, table, order, order.currentRecord, 1)) toPhantom(area, table, true);
  return 1;
}

uint16_t orderGoLast(WORKAREA* area, TableArea& table) {
  DbfOrder& order = *controlling(table);
  table.eof = table.bof = false;
  if (queryEmpty(table)) {
    toPhantom(area, table, true);
    return 1;
  }
  IndexLockGuard lock(&order);
  if (!lock.held()) return 0;
  if (!settleVisible(area, table, order, scopeEdge(order, false), -1)) toPhantom(area, table, true);
  return 1;
}

uint16_t orderSkip(WORKAREA* area, TableArea& table, int32_t n) {
  DbfOrder& order = *controlling(table);
  if (n == 0) return skipRecords(area, table, 0);
  const int dir = n > 0 ? 1 : -1;
  IndexLockGuard lock(&order);
  if (!lock.held()) return 0;
  for (int32_t done = 0; done != n; done += dir) {
    if (table.eof) {
      if (dir > 0) return 1;
      const bool found = settleVisible(area, table, order, scopeEdge(order, false), -1);
      if (!found) toPhantom(area, table, true);
      continue;
    }
    const int32_t from = table.recNo;
    if (order.currentRecord != from || table.hot) {
      flushArea(area, table);
      idxSyncOrder(area, table, order);
    }
    const int32_t r = order.currentRecord == from ? stepOrder(order, dir) : order.currentRecord;
    if (settleVisible(area, table, order, r, dir)) {
      table.bof = false;
      continue;
    }
    if (dir > 0) {
      goTo(area, table, countRecords(table) + 1);
      table.bof = false;
      return 1;
    }
    goTo(area, table, from);
    idxSyncOrder(area, table, order);
    table.bof = true;
    return 1;
  }
  return 1;
}

std::optional<std::vector<uint8_t>> idxCurrentKey(WORKAREA* area, TableArea& table, DbfOrder& order) {
  // Stored key texts cannot be evaluated: the key is the one the order holds.
  if (order.flags & kOrderCustomKeyText) {
    IndexLockGuard lock(&order);
    if (!lock.held() || format().findRecordKey(area, &order, table.recNo) != 0) return std::nullopt;
    return order.currentKey;
  }
  if (!table.recordRead) lazyRead(area, table);
  return idxRecordKey(area, order);
}

bool recordInScope(WORKAREA* area, TableArea& table) {
  DbfOrder* order = controlling(table);
  if (!order || !order->hasScope()) return true;
  const auto key = idxCurrentKey(area, table, *order);
  return key && keyWithinScope(*order, *key);
}

namespace {

// The sought key in the order's key form from the caller's value.
std::vector<uint8_t> seekKeyOf(WORKAREA* area, const DbfOrder& order, const VALUE* value) {
  std::vector<uint8_t> key(std::max<size_t>(order.keyLength, 8));
  const TASKSTATE* task = taskOf(area);
  if (value->type == MXE_VT_STRING || value->type == MXE_VT_DATE_STRING || value->type == MXE_VT_MEMO) {
    const char* text = static_cast<const char*>(value->data.ptr);
    if (!text) text = "";
    if (order.keyType == kKeyCharacter) {
      const std::string sought = characterSeekKey(text, order.keyLength, task, order.keyLength);
      key.assign(sought.begin(), sought.end());
      if (task && task->exact) key.resize(order.keyLength, order.fillByte);
      return key;
    }
    key.resize(idxMakeKey(key.data(), text, uint16_t(std::strlen(text)), order, false));
    return key;
  }
  if (order.keyType == kKeyLogical) {
    const int16_t v = value->type == MXE_VT_LOGICAL ? value->data.i16 : int16_t(value->data.i32 != 0);
    key.resize(idxMakeKey(key.data(), &v, 2, order, true));
    return key;
  }
  double number = value->type == MXE_VT_DOUBLE ? value->data.d
                  : value->type == MXE_VT_SHORT ? value->data.i16
                                                : value->data.i32;
  if (order.keyType == kKeyCharacter) {
    const uint8_t* bytes = static_cast<const uint8_t*>(value->data.ptr);
    key.assign(bytes, bytes + std::min<size_t>(value->length, order.keyLength));
    return key;
  }
  key.resize(idxMakeKey(key.data(), &number, 8, order, true));
  return key;
}

}  // namespace

namespace {

enum class SeekInScope { Inside, Outside, BeforeTop };

// Where a sought key lies against the controlling order's scope before the
// seek: Outside ends on the phantom, BeforeTop (a soft seek below the top of
// an ascending order) leaves the record where it is.
SeekInScope seekAgainstScope(const DbfOrder& order, const std::vector<uint8_t>& key, bool soft) {
  if (!order.topScope) return SeekInScope::Inside;
  const std::vector<uint8_t>& top = order.topScope->key;
  const std::vector<uint8_t>* bottom = order.bottomScope ? &order.bottomScope->key : nullptr;
  if (!order.descending) {
    const int c = compareWithBound(key, top);
    if (c < 0) return soft ? SeekInScope::BeforeTop : SeekInScope::Outside;
    if (c == 0) return SeekInScope::Inside;
    return bottom && compareWithBound(key, *bottom) <= 0 ? SeekInScope::Inside : SeekInScope::Outside;
  }
  // Descending: the bottom is the lower bound, the top the higher one.
  if (bottom) {
    const int c = compareWithBound(key, *bottom);
    if (c < 0) return SeekInScope::Outside;
    if (c == 0 || compareWithBound(key, top) <= 0) return SeekInScope::Inside;
    return soft ? SeekInScope::Inside : SeekInScope::Outside;
  }
  if (compareWithBound(key, top) == 0) return SeekInScope::Inside;
  return soft ? SeekInScope::Inside : SeekInScope::Outside;
}

}  // namespace

uint16_t orderSeek(WORKAREA* area, TableArea& table, bool soft, const VALUE* value) {
  DbfOrder& order = *controlling(table);
  table.found = false;
  if (!value) return 0;
  if (countRecords(table) == 0) {
    toPhantom(area, table, false);
    return 1;
  }
  std::vector<uint8_t> key = seekKeyOf(area, order, value);
  IndexLockGuard lock(&order);
  if (!lock.held()) return 0;
  switch (seekAgainstScope(order, key, soft)) {
    case SeekInScope::Outside:
      toPhantom(area, table, false);
      return 1;
    case SeekInScope::BeforeTop:
      idxGoTopKey(order);
      return 1;
    case SeekInScope::Inside:
      break;
  }
  table.eof = table.bof = false;
  const int result = idxSeek(order, key.data(), uint16_t(key.size()), soft);
  if (result == 3 || !settleVisible(area, table, order, order.currentRecord, 1)) {
    toPhantom(area, table, false);
    return 1;
  }
  const bool matches = comparePrefix(order.currentKey, key) == 0;
  table.found = result == 0 && matches;
  if (!table.found && !soft) toPhantom(area, table, false);
  return 1;
}

namespace {

// A scope bound in key form. A text longer than a non-numeric key is cut to
// the key length (our copy only: the caller's text is left alone).
DbfOrder::ScopeBound scopeBound(const DbfOrder& order, const char* text) {
  DbfOrder::ScopeBound bound;
  bound.text = text;
  if (order.keyType != kKeyNumeric && bound.text.size() > order.keyLength) bound.text.resize(order.keyLength);
  bound.key.resize(std::max<size_t>(order.keyLength, 8));
  const size_t length = std::min<size_t>(bound.text.size(), UINT16_MAX);
  bound.key.resize(idxMakeKey(bound.key.data(), bound.text.c_str(), uint16_t(length), order, false));
  return bound;
}

}  // namespace

uint16_t orderSetScope(WORKAREA* area, TableArea& table, const char* top, const char* bottom) {
  DbfOrder* order = controlling(table);
  if (!order) return 0;
  idxResetPositions(area);
  order->topScope.reset();
  order->bottomScope.reset();
  const bool hasBottom = bottom && *bottom;
  if (!(top && *top) && !hasBottom) return 1;
  order->topScope = scopeBound(*order, top ? top : "");
  if (hasBottom) order->bottomScope = scopeBound(*order, bottom);
  // The top bound is the first key in the order's direction.
  if (order->descending && order->bottomScope) std::swap(*order->topScope, *order->bottomScope);
  return 1;
}

void idxSwapScope(DbfOrder& order) {
  if (order.topScope && order.bottomScope) std::swap(*order.topScope, *order.bottomScope);
}

namespace {

int16_t customKeyChange(WORKAREA* area, TableArea& table, DbfOrder* order, bool add) {
  if (!order || !order->custom() || table.eof) return 0;
  lazyRead(area, table);
  IndexLockGuard lock(order);
  if (!lock.held()) return 0;
  std::vector<uint8_t> key;
  bool deleted = false;
  if (order->flags & kOrderCustomKeyText) {
    // The program's stored key text over blanks, cut at the key length.
    key.assign(order->keyLength, ' ');
    if (const char* text = area->customKeyText)
      std::memcpy(key.data(), text, strnlen(text, order->keyLength));
    if (format().findRecordKey(area, order, table.recNo) == 0) deleted = format().deleteKey(order) == 0;
  } else {
    const auto evaluated = idxRecordKey(area, *order);
    if (!evaluated) return 0;
    key = *evaluated;
    if (idxFindKeyRecord(*order, key.data(), table.recNo) == table.recNo) deleted = format().deleteKey(order) == 0;
  }
  int16_t result = deleted ? -1 : 0;
  if (add) result = idxTestFor(area, *order) && format().addKey(order, key.data(), table.recNo) == 0 ? -1 : 0;
  lock.markWritten();
  order->currentRecord = 0;
  order->keyNumber = 0;
  return result;
}

}  // namespace

int16_t idxCustomKey(WORKAREA* area, TableArea& table, const char* tagName, bool add) {
  DbfOrder* order = tagName && *tagName ? findOrderByName(table, tagName) : table.controllingOrder;
  const int16_t result = customKeyChange(area, table, order, add);
  // The text served this one call.
  area->customKeyText = nullptr;
  return result;
}

namespace {

// The key of the record in the buffer for key maintenance.
std::optional<std::vector<uint8_t>> maintainedKey(WORKAREA* area, TableArea& table, DbfOrder& order) {
  std::vector<uint8_t> key(order.keyLength);
  if (!idxBuildKey(area, table, order, key.data())) return std::nullopt;
  return key;
}

}  // namespace

bool idxUpdateKeys(WORKAREA* area, TableArea& table, int32_t recNo, const uint8_t* oldImage) {
  struct Change {
    DbfOrder* order;
    std::optional<std::vector<uint8_t>> oldKey, newKey;
  };
  std::vector<Change> changes;
  for (auto& slot : table.orders)
    if (slot && !slot->custom()) changes.push_back({slot.get(), std::nullopt, std::nullopt});
  if (changes.empty()) return true;
  if (oldImage) {
    std::vector<uint8_t> current(table.record, table.record + table.recordLength);
    std::memcpy(table.record, oldImage, table.recordLength);
    for (Change& c : changes)
      if (idxTestFor(area, *c.order)) c.oldKey = maintainedKey(area, table, *c.order);
    std::memcpy(table.record, current.data(), table.recordLength);
  }
  for (Change& c : changes)
    if (idxTestFor(area, *c.order)) c.newKey = maintainedKey(area, table, *c.order);
  bool ok = true;
  for (Change& c : changes) {
    if (c.oldKey == c.newKey) continue;
    DbfOrder& order = *c.order;
    IndexLockGuard lock(&order);
    if (!lock.held()) {
      ok = false;
      continue;
    }
    if (c.oldKey) {
      if (idxFindKeyRecord(order, c.oldKey->data(), recNo) == recNo) {
        if (format().deleteKey(&order) != 0) {
          reportCode(kErrKeyDelete);
          ok = false;
          continue;
        }
        --order.keyBalance;
        lock.markWritten();
      }
    }
    if (c.newKey) {
      if (format().addKey(&order, c.newKey->data(), recNo) != 0) {
        reportCode(kErrKeyInsert);
        ok = false;
      } else {
        ++order.keyBalance;
      }
      lock.markWritten();
    }
    order.currentRecord = 0;
    order.keyNumber = 0;
  }
  return ok;
}

}  // namespace mxe::driver
