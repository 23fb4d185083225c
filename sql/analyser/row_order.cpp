#include "row_order.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "sort_list.h"
#include "text_collation.h"

namespace mxesql {
namespace {

// A null value reads as the empty value of every type: no text, zero.
constexpr uint8_t kNoValue[16] = {};

// The stored value of a key in a row, kNoValue for a null.
const uint8_t* valueOf(const uint8_t* row, const RowKey& key) {
  const uint8_t* at = row + key.Column->RowOffset;
  int16_t flag = 0;
  std::memcpy(&flag, at, sizeof flag);
  return flag == 0 ? kNoValue : at + 2;
}

int compareRows(const uint8_t* a, const uint8_t* b, const std::vector<RowKey>& keys) {
  for (const RowKey& key : keys) {
    const uint8_t* x = valueOf(a, key);
    const uint8_t* y = valueOf(b, key);
    int c = CompareKeyValues(key.Column->DataType, x, y);
    if (c == 0 && key.NullsApart) c = int(x != kNoValue) - int(y != kNoValue);
    if (c != 0) return key.Desc ? -c : c;
  }
  return 0;
}

// Bytes of a value of the type in a row.
size_t valueSize(uint8_t dataType) {
  switch (dataType) {
    case dtInteger: return 4;
    case dtBoolean: return 2;
    case dtGuid: return 16;
    default: return 8;
  }
}

// A row to sort: its number and, for a first key that is a text, the prefix
// of that text.
struct Entry {
  uint64_t Ranks;  // the CollationPrefix, laid out flat
  uint32_t More;
  int32_t Row;
  CollationPrefix Prefix() const { return {Ranks, More}; }
};

// The entries of all rows in key order. The row number breaks ties, so the
// sort needs no stable algorithm and no buffer beside the entries.
std::vector<Entry> sortedEntries(const TMemResultSet& rows, const std::vector<RowKey>& keys) {
  static_assert(sizeof(Entry) == 16);
  std::vector<Entry> entries(static_cast<size_t>(rows.GetRecordCount()));
  const RowKey& first = keys.front();
  const bool prefixed = first.Column->DataType == dtString;
  for (int32_t r = 1; r <= rows.GetRecordCount(); ++r) {
    const CollationPrefix prefix =
        prefixed ? CollationPrefixOf(TResultSet::TextIn(valueOf(rows.RowAt(r), first))) : CollationPrefix{};
    entries[static_cast<size_t>(r - 1)] = {prefix.Ranks, prefix.More, r};
  }
  std::sort(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
    int c = prefixed ? ComparePrefixes(x.Prefix(), y.Prefix()) : 0;
    if (c != 0) return (first.Desc ? -c : c) < 0;
    c = compareRows(rows.RowAt(x.Row), rows.RowAt(y.Row), keys);
    return c != 0 ? c < 0 : x.Row < y.Row;
  });
  return entries;
}

}  // namespace

void SortRows(TMemResultSet& rows, const std::vector<RowKey>& keys) {
  std::vector<Entry> entries = sortedEntries(rows, keys);
  // Row pointers move along the cycles of the order, in place: an entry
  // whose row has moved is marked with 0.
  std::vector<uint8_t*>& list = rows.Rows;
  for (size_t start = 0; start < entries.size(); ++start) {
    if (entries[start].Row == 0) continue;
    uint8_t* const held = list[start];
    size_t at = start;
    while (true) {
      const auto from = static_cast<size_t>(entries[at].Row - 1);
      entries[at].Row = 0;
      if (from == start) {
        list[at] = held;
        break;
      }
      list[at] = list[from];
      at = from;
    }
  }
  rows.RecNo = -1;
}

namespace {

constexpr double kZero = 0;

// The bytes that tell a value of the key apart: a text's own, a number's
// (a float's -0 as 0, which it equals).
std::string_view valueBytes(const uint8_t* value, const RowKey& key) {
  const uint8_t type = key.Column->DataType;
  if (type == dtString) return TResultSet::TextIn(value);
  if (type == dtFloat || type == dtDateTime) {
    double number = 0;
    std::memcpy(&number, value, sizeof number);
    if (number == 0) return {reinterpret_cast<const char*>(&kZero), sizeof kZero};
  }
  return {reinterpret_cast<const char*>(value), valueSize(type)};
}

bool sameKeyValues(const uint8_t* a, const uint8_t* b, const std::vector<RowKey>& keys) {
  for (const RowKey& key : keys) {
    const uint8_t* x = valueOf(a, key);
    const uint8_t* y = valueOf(b, key);
    if ((x == kNoValue) != (y == kNoValue)) return false;
    if (x != kNoValue && valueBytes(x, key) != valueBytes(y, key)) return false;
  }
  return true;
}

// A hash of the values of the keys in a row, from the bytes sameKeyValues
// compares: equal rows hash alike.
uint64_t hashOfRow(const uint8_t* row, const std::vector<RowKey>& keys) {
  uint64_t hash = 0x9E3779B97F4A7C15ull;
  for (const RowKey& key : keys) {
    const uint8_t* value = valueOf(row, key);
    // A null apart from every value.
    const uint64_t h = value == kNoValue ? 0x5BD1E995u : std::hash<std::string_view>{}(valueBytes(value, key));
    hash = (hash ^ h) * 0x100000001B3ull + (hash >> 29);
  }
  return hash;
}

}  // namespace

bool DistinctRows::IsFirst(const TMemResultSet& rows, int32_t r) {
  const uint8_t* row = rows.RowAt(r);
  const uint64_t hash = hashOfRow(row, keys_);
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  for (; slots_[at].row != 0; at = (at + 1) & mask)
    if (slots_[at].hash == hash && sameKeyValues(rows.RowAt(slots_[at].row), row, keys_)) return false;
  slots_[at] = Slot{hash, r};
  if (++count_ * 2 > slots_.size()) grow();
  return true;
}

void DistinctRows::grow() {
  std::vector<Slot> larger(slots_.size() * 2);
  const size_t mask = larger.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.row == 0) continue;
    size_t at = slot.hash & mask;
    while (larger[at].row != 0) at = (at + 1) & mask;
    larger[at] = slot;
  }
  slots_ = std::move(larger);
}

std::vector<int32_t> FirstOfEqualRows(const TMemResultSet& rows, const std::vector<RowKey>& keys) {
  DistinctRows seen(keys);
  std::vector<int32_t> firsts;
  for (int32_t r = 1; r <= rows.GetRecordCount(); ++r)
    if (seen.IsFirst(rows, r)) firsts.push_back(r);
  return firsts;
}

}  // namespace mxesql
