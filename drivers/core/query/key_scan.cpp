#include "query/key_scan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/driver_context.h"
#include "base/driver_profile.h"
#include "base/index_format.h"
#include "navigation/key_trust.h"
#include "orders/index_layer.h"
#include "query/code_fragment.h"

namespace mxe::driver {

namespace {

IndexFormat& format() { return *driverProfile().indexFormat; }

// Compares key bytes as the host collates keys, so that a scan picks the
// records the evaluator's comparison picks.
int compareBytes(const uint8_t* a, const uint8_t* b, size_t n, const TableArea& table, TASKSTATE* task, bool text) {
  if (n == 0) return 0;
  const COREFUNCTABLE* core = driverContext().core;
  const int r = core && core->compareKeys ? core->compareKeys(a, b, int16_t(n), table.oemFlag ? 1 : 0, text ? 1 : 0, task)
                                          : std::memcmp(a, b, n);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// The operand's bytes of a key.
std::string_view operandBytes(const std::vector<uint8_t>& key, size_t width) {
  return std::string_view(reinterpret_cast<const char*>(key.data()), std::min(width, key.size()));
}

// The order no longer stands where navigation left it.
void scanDone(WORKAREA* area, DbfOrder& order) {
  order.keyNumber = 0;
  idxResetPositions(area);
}

// The bytes before a LIKE pattern's first wildcard: every match begins with them.
std::string_view fixedPrefix(const std::string& pattern) {
  const std::string_view p(pattern);
  return p.substr(0, std::min(p.find_first_of("%_"), p.size()));
}

}  // namespace

int KeyTest::compare(const std::vector<uint8_t>& key, const TableArea& table, TASKSTATE* task) const {
  const size_t g = std::min(width, key.size());
  if (!text) return compareBytes(key.data(), searchBytes(), std::min(g, search.size()), table, task, false);
  const size_t u = search.size(), common = std::min(g, u);
  const int c = compareBytes(key.data(), searchBytes(), common, table, task, true);
  if (c != 0) return c;
  if (exact) {
    // The shorter text counts as padded with blanks.
    const uint8_t* longer = g > u ? key.data() : searchBytes();
    const std::vector<uint8_t> blanks(std::max(g, u) - common, ' ');
    const int tail = compareBytes(longer + common, blanks.data(), blanks.size(), table, task, true);
    return g > u ? tail : -tail;
  }
  // Not exact: a right text that merely begins with the left one is greater.
  if (operandOnLeft) return g < u ? -1 : 0;
  return u < g ? 1 : 0;
}

bool KeyTest::holds(int r) const {
  switch (relation) {
    case Relation::kLess: return r < 0;
    case Relation::kLessEqual: return r <= 0;
    case Relation::kEqual: return r == 0;
    // Texts of different lengths are never exactly equal.
    case Relation::kExactEqual: return r == 0 && (!text || width == search.size());
    case Relation::kNotEqual: return r != 0;
    case Relation::kGreaterEqual: return r >= 0;
    case Relation::kGreater: return r > 0;
    default: return false;
  }
}

bool KeyTest::admitsLess() const {
  return relation == Relation::kLess || relation == Relation::kLessEqual || relation == Relation::kNotEqual;
}

bool KeyTest::admitsGreater() const {
  return relation == Relation::kGreater || relation == Relation::kGreaterEqual || relation == Relation::kNotEqual;
}

bool KeyScanner::staleKey(DbfOrder& order, int32_t r) {
  return order.othersWriting && keyStaleUnderOthersWrite(area_, table_, order, r);
}

std::unique_ptr<RecordBitmap> KeyScanner::range(DbfOrder& order, const std::vector<KeyTest>& tests) {
  IndexLockGuard lock(&order);
  if (!lock.held()) return nullptr;
  TASKSTATE* task = taskOf(area_);
  auto result = std::make_unique<RecordBitmap>(bytes_);
  // Every key compares monotonically with every constant: the walk starts at
  // the highest lower bound and stops at the first key past an upper one.
  const KeyTest* first = nullptr;
  for (const KeyTest& t : tests) {
    if (t.admitsLess()) continue;
    // As unsigned bytes, the order of the keys.
    if (!first || std::lexicographical_compare(first->searchBytes(), first->searchBytes() + first->search.size(),
                                               t.searchBytes(), t.searchBytes() + t.search.size()))
      first = &t;
  }
  int32_t r = 0;
  if (!first) {
    r = format().seekKey(&order, nullptr, 0, kSeekFirst, 0);
  } else {
    const size_t w = std::min({first->search.size(), first->width, size_t(order.keyLength)});
    r = format().seekKey(&order, first->searchBytes(), uint16_t(w), kSeekSoft, 0);
    if (!r) r = order.currentRecord;
  }
  for (; r != 0; r = format().skipKeys(&order, 1, 1)) {
    bool all = true, past = false;
    for (const KeyTest& t : tests) {
      const int c = t.compare(order.currentKey, table_, task);
      if (c > 0 && !t.admitsGreater()) past = true;
      if (!t.holds(c)) all = false;
    }
    if (past) break;
    if (all && !staleKey(order, r)) result->changeBit(r, RecordBitmap::kSet);
  }
  scanDone(area_, order);
  return result;
}

bool KeyScanner::textHolds(const KeyTest& test, const std::vector<uint8_t>& key) {
  const std::string_view operand = operandBytes(key, test.width);
  const std::string_view constant(test.search);
  return textOperatorHolds(taskOf(area_), area_->areaNumber, test.row, test.operandOnLeft ? operand : constant,
                           test.operandOnLeft ? constant : operand);
}

std::unique_ptr<RecordBitmap> KeyScanner::textTest(DbfOrder& order, const KeyTest& test) {
  IndexLockGuard lock(&order);
  if (!lock.held()) return nullptr;
  auto result = std::make_unique<RecordBitmap>(bytes_);
  // `operand LIKE 'AB%'` can only hold for keys that begin with AB: the walk
  // covers them alone. Any other test walks every key.
  std::string_view prefix;
  if (test.relation == Relation::kLike && test.operandOnLeft) prefix = fixedPrefix(test.search);
  prefix = prefix.substr(0, std::min({prefix.size(), test.width, size_t(order.keyLength)}));
  int32_t r = 0;
  if (prefix.empty()) {
    r = format().seekKey(&order, nullptr, 0, kSeekFirst, 0);
  } else {
    r = format().seekKey(&order, reinterpret_cast<const uint8_t*>(prefix.data()), uint16_t(prefix.size()),
                         kSeekSoft, 0);
    if (!r) r = order.currentRecord;
  }
  for (; r != 0; r = format().skipKeys(&order, 1, 1)) {
    if (!prefix.empty() && operandBytes(order.currentKey, prefix.size()) != prefix) break;
    if (textHolds(test, order.currentKey) && !staleKey(order, r)) result->changeBit(r, RecordBitmap::kSet);
  }
  scanDone(area_, order);
  return result;
}

std::unique_ptr<RecordBitmap> KeyScanner::recordsOf(DbfOrder& order) {
  IndexLockGuard lock(&order);
  if (!lock.held()) return nullptr;
  auto result = std::make_unique<RecordBitmap>(bytes_);
  for (int32_t r = format().seekKey(&order, nullptr, 0, kSeekFirst, 0); r != 0; r = format().skipKeys(&order, 1, 1))
    if (!staleKey(order, r)) result->changeBit(r, RecordBitmap::kSet);
  scanDone(area_, order);
  return result;
}

}  // namespace mxe::driver
