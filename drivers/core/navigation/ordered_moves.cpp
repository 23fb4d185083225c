#include "navigation/ordered_moves.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/driver_context.h"
#include "base/errors.h"
#include "navigation/key_trust.h"
#include "navigation/navigation.h"
#include "orders/index_layer.h"
#include "orders/order_scope.h"
#include "orders/seek_key.h"
#include "records/record_io.h"
#include "records/record_write.h"

namespace mxe::driver {

namespace {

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
  int32_t count = recordsKnown(table);
  while (r != 0) {
    const int place = scopePlace(order, order.currentKey);
    if (place == ahead) return false;
    if (place != 0) {
      if (jumped) return false;
      jumped = true;
      r = scopeEdge(order, dir > 0);
      continue;
    }
    // A key of a record past the count was left by an append that never
    // finished (or one under way elsewhere): it stands for no record.
    if (r > count && r > (count = countRecords(table))) {
      r = stepOrder(order, dir);
      continue;
    }
    if (order.othersWriting && keyStaleUnderOthersWrite(area, table, order, r)) [[unlikely]] {
      r = stepOrder(order, dir);
      continue;
    }
    if (allVisible) {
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

// A small query's records in key order (built by the query count), while
// it holds: moves then step through that list instead of the keys.
const std::vector<int32_t>* keyList(const DbfOrder& order) {
  if (order.keyListCache.empty() || order.descending || order.hasScope()) return nullptr;
  return &order.keyListCache;
}

// The first visible record of the list from position i on in direction
// `dir`, the table standing on it; -1 when none is left.
long visibleInList(WORKAREA* area, TableArea& table, const std::vector<int32_t>& list, long i, int dir) {
  for (; i >= 0 && i < long(list.size()); i += dir) {
    goTo(area, table, list[size_t(i)]);
    if (table.eof) return -1;
    if (recordVisible(area, table)) return i;
  }
  return -1;
}

// A skip that ran off the visible records: forward it ends at EOF;
// backward the table stays on `from` with BOF set (and `resync`, when given,
// stands on it again).
uint16_t ranOff(WORKAREA* area, TableArea& table, int32_t from, int dir, DbfOrder* resync) {
  if (dir > 0) {
    goTo(area, table, countRecords(table) + 1);
    table.bof = false;
    return 1;
  }
  goTo(area, table, from);
  if (resync) idxSyncOrder(area, table, *resync);
  table.bof = true;
  return 1;
}

}  // namespace

uint16_t orderGoFirst(WORKAREA* area, TableArea& table) {
  DbfOrder& order = *table.controllingOrder;
  table.eof = table.bof = false;
  if (countRecords(table) == 0) {
    toPhantom(area, table, true);
    return 1;
  }
  if (queryEmpty(table)) {
    toPhantom(area, table, true);
    return 1;
  }
  // The lock comes first: taking it finds another user's change to the
  // index, which drops the key list.
  IndexLockGuard lock(&order);
  if (!lock.held()) return 0;
  if (const auto* list = keyList(order)) {
    if (visibleInList(area, table, *list, 0, 1) < 0) toPhantom(area, table, true);
    return 1;
  }
  // An order or scope without a key: the phantom, and the move reports it.
  if (scopeEdge(order, true) == 0 || !keyInScope(order)) {
    goPhantom(area, table);
    return 0;
  }
  if (!settleVisible(area, table, order, order.currentRecord, 1)) toPhantom(area, table, true);
  return 1;
}

uint16_t orderGoLast(WORKAREA* area, TableArea& table) {
  DbfOrder& order = *table.controllingOrder;
  table.eof = table.bof = false;
  if (queryEmpty(table)) {
    toPhantom(area, table, true);
    return 1;
  }
  // The lock comes first: taking it finds another user's change to the
  // index, which drops the key list.
  IndexLockGuard lock(&order);
  if (!lock.held()) return 0;
  if (const auto* list = keyList(order)) {
    if (visibleInList(area, table, *list, long(list->size()) - 1, -1) < 0) toPhantom(area, table, true);
    return 1;
  }
  if (!settleVisible(area, table, order, scopeEdge(order, false), -1)) toPhantom(area, table, true);
  return 1;
}

uint16_t orderSkip(WORKAREA* area, TableArea& table, int32_t n) {
  DbfOrder& order = *table.controllingOrder;
  if (n == 0) return skipRecords(area, table, 0);
  const int dir = n > 0 ? 1 : -1;
  IndexLockGuard lock(&order);
  if (!lock.held()) {
    // Reported; the walk ends here as it would after any failed step, or
    // a walk until EOF would go on failing for ever.
    standAfterFailedSkip(area, table, n);
    return 0;
  }
  for (int32_t done = 0; done != n; done += dir) {
    if (table.hot) flushArea(area, table);  // a changed record drops the key list
    const auto* list = keyList(order);
    if (table.eof) {
      if (dir > 0) return 1;
      const bool found = list ? visibleInList(area, table, *list, long(list->size()) - 1, -1) >= 0
                              : settleVisible(area, table, order, scopeEdge(order, false), -1);
      if (!found) toPhantom(area, table, true);
      continue;
    }
    const int32_t from = table.recNo;
    const long at = list ? long(std::find(list->begin(), list->end(), from) - list->begin()) : -1;
    if (list && at < long(list->size())) {
      if (visibleInList(area, table, *list, at + dir, dir) >= 0) {
        table.bof = false;
        continue;
      }
      return ranOff(area, table, from, dir, nullptr);
    }
    if (order.currentRecord != from || table.hot) {
      flushArea(area, table);
      idxSyncOrder(area, table, order);
    }
    const int32_t r = order.currentRecord == from ? stepOrder(order, dir) : order.currentRecord;
    if (settleVisible(area, table, order, r, dir)) {
      table.bof = false;
      continue;
    }
    return ranOff(area, table, from, dir, &order);
  }
  return 1;
}

namespace {

// The sought key in the order's key form from the caller's value.
std::vector<uint8_t> seekKeyOf(WORKAREA* area, const DbfOrder& order, const VALUE* value, bool soft) {
  std::vector<uint8_t> key(std::max<size_t>(order.keyLength, 8));
  const TASKSTATE* task = taskOf(area);
  if (value->type == MXE_VT_STRING || value->type == MXE_VT_DATE_STRING || value->type == MXE_VT_MEMO) {
    const char* text = static_cast<const char*>(value->data.ptr);
    if (!text) text = "";
    if (order.keyType == kKeyCharacter) {
      const std::string sought = characterSeekKey(text, order.keyLength, task, order.keyLength);
      key.assign(sought.begin(), sought.end());
      // Exact without soft seek: a shorter key must match a whole key. A soft
      // seek takes a partial match as found even then.
      if (task && task->exact && !soft) key.resize(order.keyLength, order.fillByte);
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
    // Any other value is sought by its bytes as they are: those the data
    // points at, or those of a number or logical held in the cell itself.
    const bool inCell = value->type == MXE_VT_SHORT || value->type == MXE_VT_LONG || value->type == MXE_VT_DOUBLE ||
                        value->type == MXE_VT_LOGICAL || value->type == MXE_VT_JULIAN;
    const uint8_t* bytes = inCell ? reinterpret_cast<const uint8_t*>(&value->data)
                                  : static_cast<const uint8_t*>(value->data.ptr);
    size_t length = std::min<size_t>(value->length, order.keyLength);
    if (inCell) length = std::min(length, sizeof value->data);
    key.assign(bytes, bytes + (bytes ? length : 0));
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
  DbfOrder& order = *table.controllingOrder;
  table.found = false;
  if (!value) return 0;
  if (recordsKnown(table) == 0 && countRecords(table) == 0) {
    toPhantom(area, table, false);
    return 1;
  }
  std::vector<uint8_t> key = seekKeyOf(area, order, value, soft);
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

}  // namespace mxe::driver
