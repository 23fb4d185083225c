/*
 * Turns record values and key expressions into byte-comparable keys, and builds top, bottom, seek
 * and lookup on the index format's seekKey and findKeyEntry. Tags hold ascending keys, so a
 * descending order is served by reading them backwards, and seek, top, bottom and scope all swap
 * direction here. Key maintenance evaluates every non-custom order's key on the old image and on
 * the current buffer, then deletes and adds under an IndexLockGuard. After a change it adjusts
 * keyBalance and clears the order's position. Custom orders are skipped there and change through
 * idxCustomKey.
 */
#include "orders/index_layer.h"

#include <algorithm>
#include <cstring>

#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "core/index/key_encoding.h"
#include "expr/expr.h"
#include "orders/order_list.h"
#include "orders/order_scope.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "values/dates.h"
#include "values/number_text.h"

namespace mxe::driver {

namespace {

IndexFormat& format() { return *driverProfile().indexFormat; }

DbfOrder* controlling(TableArea& table) { return table.controllingOrder; }

}  // namespace

void idxDoubleToKey(uint8_t* key, double value) { index::doubleToKey(key, value); }

double idxKeyToDouble(const uint8_t* key) { return index::keyToDouble(key); }

// Raw numeric and date sources are read as a whole double, whatever `length` says. Text numbers
// use the area's decimal separator, so "12,5" with a comma separator becomes the 8-byte key of
// 12.5. Date text is read to at most 8 characters.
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
        // The NUL check is needed because strchr also finds the terminator, so an empty text would
        // otherwise count as true.
        value = length > 0 && std::strchr("TtYy", text[0]) != nullptr && text[0] != 0;
      }
      key[0] = value ? 'T' : 'F';
      return 1;
    }
    case kKeyCharacter: {
      // Text stops at its first NUL, while raw input copies all `length` bytes, NULs included.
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
  // The key is pre-filled with the order's fill byte, so a character result shorter than the key
  // is padded with it.
  std::vector<uint8_t> key(order.keyLength, order.fillByte);
  const char type = expr::exprResultType(task);
  switch (order.keyType) {
    case kKeyNumeric:
    case kKeyDate: {
      double value = 0;
      // Any other result type leaves the value 0, which gives the key of zero.
      if (type == 'N' || type == 'd') std::memcpy(&value, result, sizeof value);
      // In a date key the empty date is julian 0, whatever value the area
      // gives it in expressions.
      if (order.keyType == kKeyDate && value == 1e100) value = 0;
      idxDoubleToKey(key.data(), value);
      break;
    }
    case kKeyLogical: {
      int32_t value = 0;
      // The logical result is read as a 32-bit integer, and any nonzero value counts as true.
      std::memcpy(&value, result, sizeof value);
      key[0] = value ? 'T' : 'F';
      break;
    }
    default: {
      // A negative result length counts as 0, and a result longer than the key is cut at
      // keyLength.
      const size_t n = std::min<size_t>(size_t(std::max(expr::exprResultLength(task), 0)), order.keyLength);
      std::memcpy(key.data(), result, n);
    }
  }
  return key;
}

namespace {

// Trailing blanks of the key text are dropped before the name match. The first field with that
// name decides: its index when its bytes already have the key's form and size, else -1.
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
  // -2 marks an order not yet examined, so the field lookup runs once and its result is cached in
  // the order.
  if (order.directField == -2) order.directField = directFieldOf(table, order);
  if (order.directField >= 0) {
    const DbfField& field = table.fields[size_t(order.directField)];
    // Reads the buffer as it stands, so the caller must already have the record in it.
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
  // A result that is not logical fails the condition, just like a failed evaluation.
  if (!result || expr::exprResultType(task) != 'L') return false;
  int32_t value = 0;
  std::memcpy(&value, result, sizeof value);
  return value != 0;
}

int idxGoTopKey(DbfOrder& order) {
  // A descending order's top is the tag's last key, since every tag keeps its keys ascending.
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
      // An exact miss clears the position. A soft miss returns 2 while it stands on a following
      // key, and 3 once seekKey has run past the end.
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
  // A soft miss on a descending order stands on a lower key, which is the following one in that
  // direction.
  if (soft) return 2;
  order.currentRecord = 0;
  return 3;
}

int32_t idxFindKeyRecord(DbfOrder& order, const uint8_t* key, int32_t recNo) {
  return format().seekKey(&order, key, order.keyLength, kSeekExact, recNo);
}

KeyLookup idxLookupKeyRecord(DbfOrder& order, const uint8_t* key, int32_t recNo) {
  return format().findKeyEntry(&order, key, order.keyLength, recNo);
}

void idxSyncOrder(WORKAREA* area, TableArea& table, DbfOrder& order) {
  if (order.flags & kOrderCustomKeyText) {
    format().findRecordKey(area, &order, table.recNo);
    return;
  }
  if (!table.recordRead) lazyRead(area, table);
  const auto key = idxRecordKey(area, order);
  if (!key) return;
  // The entry is matched on key and record number, so among duplicate keys the order stands on
  // this record's own entry.
  if (!idxFindKeyRecord(order, key->data(), table.recNo)) {
    // The record has no key here (FOR condition): stand on the key it would have.
    firstNotBelow(order, *key);
  }
}

IndexLockGuard::IndexLockGuard(DbfOrder* order) : order_(order) {
  // A null order, or a lock the format refuses, leaves the guard not held, and then release does
  // nothing.
  held_ = order_ && format().indexLock(order_) == 0;
}

IndexLockGuard::~IndexLockGuard() { release(); }

bool IndexLockGuard::release() {
  if (!held_) return true;
  // held_ is cleared before unlocking, so the destructor never unlocks a second time. wrote_ tells
  // the unlock whether pages changed.
  held_ = false;
  return format().indexUnlock(order_, wrote_) == 0;
}

bool IndexLockGuard::writePages() { return !held_ || !wrote_ || format().writeLockedPages(order_); }

std::optional<std::vector<uint8_t>> idxCurrentKey(WORKAREA* area, TableArea& table, DbfOrder& order) {
  // Stored key texts cannot be evaluated: the key is the one the order holds.
  if (order.flags & kOrderCustomKeyText) {
    IndexLockGuard lock(&order);
    // The lock covers findRecordKey. The result is the order's current key after that positioning.
    if (!lock.held() || format().findRecordKey(area, &order, table.recNo) != 0) return std::nullopt;
    return order.currentKey;
  }
  if (!table.recordRead) lazyRead(area, table);
  return idxRecordKey(area, order);
}

bool recordInScope(WORKAREA* area, TableArea& table) {
  DbfOrder* order = controlling(table);
  // Without a controlling order or a scope, every record is in scope. A record whose key cannot be
  // had counts as outside.
  if (!order || !order->hasScope()) return true;
  const auto key = idxCurrentKey(area, table, *order);
  return key && keyWithinScope(*order, *key);
}

namespace {

// A scope bound in key form. A text longer than a non-numeric key is cut to
// the key length (our copy only: the caller's text is left alone).
DbfOrder::ScopeBound scopeBound(const DbfOrder& order, const char* text) {
  DbfOrder::ScopeBound bound;
  bound.text = text;
  // With a character keyLength of 10, the text "ABCDEFGHIJKL" keeps only "ABCDEFGHIJ". Numeric
  // text is never cut, since its length has no tie to the 8-byte key.
  if (order.keyType != kKeyNumeric && bound.text.size() > order.keyLength) bound.text.resize(order.keyLength);
  // The buffer is at least 8 bytes because numeric and date keys take 8 whatever keyLength is. It
  // is then shrunk to the length produced.
  bound.key.resize(std::max<size_t>(order.keyLength, 8));
  const size_t length = std::min<size_t>(bound.text.size(), UINT16_MAX);
  bound.key.resize(idxMakeKey(bound.key.data(), bound.text.c_str(), uint16_t(length), order, false));
  return bound;
}

}  // namespace

uint16_t orderSetScope(WORKAREA* area, TableArea& table, const char* top, const char* bottom) {
  DbfOrder* order = controlling(table);
  // 0 only without a controlling order. Otherwise the old bounds are dropped and 1 is returned,
  // even when the call only clears.
  if (!order) return 0;
  idxResetPositions(area);
  order->topScope.reset();
  order->bottomScope.reset();
  const bool hasBottom = bottom && *bottom;
  if (!(top && *top) && !hasBottom) return 1;
  // With only a bottom given, the top bound is built from the empty text.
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
  // Gives 0 without touching the tag for a non-custom order, at end of file, or when the lock
  // cannot be had.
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
    // The record's old entry is removed first, so an add replaces it instead of leaving two
    // entries.
    if (format().findRecordKey(area, order, table.recNo) == 0) deleted = format().deleteKey(order) == 0;
  } else {
    const auto evaluated = idxRecordKey(area, *order);
    if (!evaluated) return 0;
    key = *evaluated;
    // The delete happens only when the entry found belongs to this very record.
    if (idxFindKeyRecord(*order, key.data(), table.recNo) == table.recNo) deleted = format().deleteKey(order) == 0;
  }
  int16_t result = deleted ? -1 : 0;
  // With `add`, the result reports the add alone, and a removal before it does not count. The add
  // also needs the FOR condition to pass.
  if (add) result = idxTestFor(area, *order) && format().addKey(order, key.data(), table.recNo) == 0 ? -1 : 0;
  lock.markWritten();
  // The tag changed under the order's position, so both the position and the key number are
  // cleared.
  order->currentRecord = 0;
  order->keyNumber = 0;
  return result;
}

}  // namespace

int16_t idxCustomKey(WORKAREA* area, TableArea& table, const char* tagName, bool add) {
  // A null or empty name means the controlling order, which may also be null.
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

bool idxHoldsEveryRecord(const DbfOrder& order) { return !order.unique && !order.forCode && !order.custom(); }

void idxReportMissingKey(const DbfOrder& order, int32_t recNo) {
  reportError(kErrIndexFormat, (order.bagPath + ": tag " + order.name + " holds no key for record " +
                                std::to_string(recNo) + " where its key belongs; rebuild the index")
                                   .c_str());
}

bool idxUpdateKeys(WORKAREA* area, TableArea& table, int32_t recNo, const uint8_t* oldImage, bool quiet) {
  struct Change {
    DbfOrder* order;
    std::optional<std::vector<uint8_t>> oldKey, newKey;
  };
  std::vector<Change> changes;
  // Custom orders are left out: their keys change only on explicit request.
  for (auto& slot : table.orders)
    if (slot && !slot->custom()) changes.push_back({slot.get(), std::nullopt, std::nullopt});
  if (changes.empty()) return true;
  if (oldImage) {
    // The old keys are evaluated while the old image sits in the buffer. The new keys come
    // afterwards from the current record.
    OldImageInBuffer old(table, oldImage);
    for (Change& c : changes)
      if (idxTestFor(area, *c.order)) c.oldKey = maintainedKey(area, table, *c.order);
  }
  for (Change& c : changes)
    if (idxTestFor(area, *c.order)) c.newKey = maintainedKey(area, table, *c.order);
  bool ok = true;
  for (Change& c : changes) {
    // Equal keys, or none on both sides, need no lock and no change.
    if (c.oldKey == c.newKey) continue;
    DbfOrder& order = *c.order;
    IndexLockGuard lock(&order);
    if (!lock.held()) {
      ok = false;
      continue;
    }
    if (c.oldKey) {
      const KeyLookup old = idxLookupKeyRecord(order, c.oldKey->data(), recNo);
      // An unreadable page or a failed delete skips this order's add, so the new key is never
      // added beside the stale one.
      if (old == KeyLookup::Unreadable || (old == KeyLookup::Held && format().deleteKey(&order) != 0)) {
        if (!quiet) reportCode(kErrKeyDelete);
        ok = false;
        continue;
      }
      if (old == KeyLookup::Held) {
        --order.keyBalance;
        lock.markWritten();
      } else if (idxHoldsEveryRecord(order)) {
        idxReportMissingKey(order, recNo);
      }
    }
    if (c.newKey) {
      if (format().addKey(&order, c.newKey->data(), recNo) != 0) {
        if (!quiet) reportCode(kErrKeyInsert);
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
