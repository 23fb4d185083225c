#include "orders/order_scope.h"

#include <algorithm>
#include <cstring>

#include "base/driver_profile.h"
#include "base/index_format.h"

namespace mxe::driver {

namespace {

IndexFormat& format() { return *driverProfile().indexFormat; }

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

}  // namespace

int32_t stepOrder(DbfOrder& order, int32_t n) { return format().skipKeys(&order, order.descending ? -n : n, 1); }

int comparePrefix(const std::vector<uint8_t>& key, const std::vector<uint8_t>& bound) {
  const size_t n = std::min(key.size(), bound.size());
  return std::memcmp(key.data(), bound.data(), n);
}

int compareWithBound(const std::vector<uint8_t>& key, const std::vector<uint8_t>& bound) {
  const int c = comparePrefix(key, bound);
  if (c != 0) return c;
  return key.size() < bound.size() ? -1 : 0;
}

int scopePlace(const DbfOrder& order, const std::vector<uint8_t>& key) {
  const ScopeRange range = scopeRange(order);
  if (range.low && comparePrefix(key, *range.low) < 0) return -1;
  if (range.high && comparePrefix(key, *range.high) > 0) return 1;
  return 0;
}

bool keyWithinScope(const DbfOrder& order, const std::vector<uint8_t>& key) { return scopePlace(order, key) == 0; }

bool keyInScope(const DbfOrder& order) { return keyWithinScope(order, order.currentKey); }

int32_t lastNotAbove(DbfOrder& order, const std::vector<uint8_t>& bound) {
  const std::vector<uint8_t> raised = raisedKey(bound);
  if (raised.empty()) return format().seekKey(&order, nullptr, 0, kSeekLast, 0);
  format().seekKey(&order, raised.data(), uint16_t(raised.size()), kSeekSoft, 0);
  if (order.currentRecord) return format().skipKeys(&order, -1, 1);
  return format().seekKey(&order, nullptr, 0, kSeekLast, 0);
}

int32_t firstNotBelow(DbfOrder& order, const std::vector<uint8_t>& bound) {
  const int32_t r = format().seekKey(&order, bound.data(), uint16_t(bound.size()), kSeekSoft, 0);
  return r ? r : order.currentRecord;
}

int32_t scopeEdge(DbfOrder& order, bool first) {
  const ScopeRange range = scopeRange(order);
  if (first != order.descending) {
    if (range.low) return firstNotBelow(order, *range.low);
    return format().seekKey(&order, nullptr, 0, kSeekFirst, 0);
  }
  if (range.high) return lastNotAbove(order, *range.high);
  return format().seekKey(&order, nullptr, 0, kSeekLast, 0);
}

}  // namespace mxe::driver
