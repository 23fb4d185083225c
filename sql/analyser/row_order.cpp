#include "row_order.h"

#include <algorithm>
#include <cstring>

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

std::vector<int32_t> OrderedRows(const TMemResultSet& rows, const std::vector<RowKey>& keys) {
  const std::vector<Entry> entries = sortedEntries(rows, keys);
  std::vector<int32_t> order;
  order.reserve(entries.size());
  for (const Entry& entry : entries) order.push_back(entry.Row);
  return order;
}

bool SameKeyValues(const TMemResultSet& rows, const std::vector<RowKey>& keys, int32_t a, int32_t b) {
  const uint8_t* ra = rows.RowAt(a);
  const uint8_t* rb = rows.RowAt(b);
  if (ra == nullptr || rb == nullptr) return false;
  for (const RowKey& key : keys) {
    const uint8_t* x = valueOf(ra, key);
    const uint8_t* y = valueOf(rb, key);
    if ((x == kNoValue) != (y == kNoValue)) return false;
    const bool same = key.Column->DataType == dtString ? TResultSet::TextIn(x) == TResultSet::TextIn(y)
                                                       : std::memcmp(x, y, valueSize(key.Column->DataType)) == 0;
    if (!same) return false;
  }
  return true;
}

}  // namespace mxesql
