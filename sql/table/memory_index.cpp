/*
 * Keeps each index's entries as (record number, key text) pairs, orders them by key and then
 * record number, and finds a key's first entry through a KeyRunTable that is rebuilt on the first
 * seek after AddEntry or Sort changes the entries. First, Last, Next and Prior move Position
 * within RangeLow..RangeHigh and set the Bof and Eof flags. TMemoryIndexes owns the indexes, gets
 * each new one from the subclass's CreateIndex and tracks which one is current.
 */
#include "memory_index.h"

#include <algorithm>
#include <cstring>

#include "convert_error.h"
#include "text_collation.h"

namespace mxesql {
namespace {

// Without a zero byte the whole key is used; "AB\0\0" gives "AB".
std::string_view keyText(const std::string& key) {
  const size_t zero = key.find('\0');
  return std::string_view(key).substr(0, zero == std::string::npos ? key.size() : zero);
}

}  // namespace

void TMemIndex::Build(const std::string&) {
  RangeLow = 0;
  RangeHigh = Count() - 1;
}

void TMemIndex::AddEntry(TMemIndexEntry entry) {
  // Stored as its text, so that comparing entries needs no search for the end.
  entry.Key.resize(keyText(entry.Key).size());
  // The run table now names stale positions, so the next FindFirst must rebuild it.
  firstOfKeyValid_ = false;
  Entries.push_back(std::move(entry));
  Position = Count() - 1;
}

void TMemIndex::Sort() {
  firstOfKeyValid_ = false;
  const auto before = [](const TMemIndexEntry& a, const TMemIndexEntry& b) {
    const int c = compareFoldedBytes(a.Key, b.Key, true);
    // Ties go by record number, so each key's run starts at its lowest record number, which is the
    // entry FindFirst returns.
    return c != 0 ? c < 0 : a.RecNo < b.RecNo;
  };
  // Keys that grow with the record number (a counter, a date of entry) come
  // in their order already: one pass finds that, where the sort would still
  // move every entry through its buffer a dozen times.
  if (std::is_sorted(Entries.begin(), Entries.end(), before)) return;
  std::stable_sort(Entries.begin(), Entries.end(), before);
}

int32_t TMemIndex::FindFirst(const std::string& key, int32_t& index) {
  index = -1;
  const auto keyAt = [this](size_t i) { return std::string_view(Entries[i].Key); };
  // The rebuild costs one pass over all entries, so repeated seeks between changes pay for it only
  // once.
  if (!firstOfKeyValid_) {
    firstOfKey_.Build(Entries.size(), keyAt);
    firstOfKeyValid_ = true;
  }
  // The searched key is cut at its zero byte just as stored keys were, so "AB\0" finds entries
  // stored as "AB".
  const int32_t found = firstOfKey_.Find(keyText(key), keyAt);
  if (found < 0) return -1;
  index = found;
  return Entries[static_cast<size_t>(index)].RecNo;
}

void TMemIndex::First() {
  BofFlag = true;
  EofFlag = false;
  Position = std::max(0, RangeLow);
}

void TMemIndex::Last() {
  // With no entries Position becomes -1, which CurrentRecNo reports as -1.
  Position = std::min(Count() - 1, RangeHigh);
  BofFlag = false;
  EofFlag = true;
}

void TMemIndex::Next() {
  // Eof is set without moving, so Position stays on the last entry within the range.
  if (Position + 1 > Count() - 1 || Position + 1 > RangeHigh) {
    EofFlag = true;
  } else {
    ++Position;
    EofFlag = false;
  }
}

bool TMemIndex::LastOfKey() const {
  // With RangeHigh 4 and Position 4 this is true even when entry 5 has the same key.
  if (Position < 0 || Position + 1 >= Count() || Position + 1 > RangeHigh) return true;
  return Entries[static_cast<size_t>(Position)].Key != Entries[static_cast<size_t>(Position + 1)].Key;
}

void TMemIndex::Prior() {
  if (Position - 1 < 0 || Position - 1 < RangeLow) {
    Position = 0;
    BofFlag = true;
  } else {
    --Position;
    BofFlag = false;
  }
}

int32_t TMemIndex::CurrentRecNo() const {
  if (Entries.empty() || Position < 0 || Position >= Count()) return -1;
  return Entries[static_cast<size_t>(Position)].RecNo;
}

TMemIndex* TMemoryIndexes::AddIndex() {
  std::unique_ptr<TMemIndex> index = CreateIndex();
  // A base that supplies no index kind stops here instead of storing a null index.
  if (!index) throw EGeneralError("Wrong object instance");
  Indexes.push_back(std::move(index));
  Current = Indexes.back().get();
  return Current;
}

void TMemoryIndexes::SetActiveIndex(int32_t number) {
  ActiveNumber = number;
  if (number <= 0) {
    Current = nullptr;
  } else if (!Indexes.empty()) {
    // With 3 indexes, number 5 picks Indexes[2]; with no indexes Current keeps its previous value.
    Current = Indexes[static_cast<size_t>(std::min(number, Count()) - 1)].get();
  }
}

void TMemoryIndexes::Clear() {
  Current = nullptr;
  Indexes.clear();
}

}  // namespace mxesql
