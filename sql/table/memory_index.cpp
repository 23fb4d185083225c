#include "memory_index.h"

#include <algorithm>
#include <cstring>

#include "convert_error.h"
#include "text_collation.h"

namespace mxesql {
namespace {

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
  Entries.push_back(std::move(entry));
  Position = Count() - 1;
}

void TMemIndex::Sort() {
  std::stable_sort(Entries.begin(), Entries.end(), [](const TMemIndexEntry& a, const TMemIndexEntry& b) {
    const int c = compareFoldedBytes(a.Key, b.Key, true);
    return c != 0 ? c < 0 : a.RecNo < b.RecNo;
  });
}

int32_t TMemIndex::Find(const std::string& key, int32_t& index) const {
  index = -1;
  if (Entries.empty()) return -1;
  const std::string_view probe = keyText(key);
  int32_t low = -1, high = Count() - 1, previous = -1;
  while (true) {
    const int32_t middle = low + (high - low + 1) / 2;
    if (middle == previous) {
      if (probe == Entries[static_cast<size_t>(middle)].Key) {
        index = middle;
        return Entries[static_cast<size_t>(middle)].RecNo;
      }
      return -1;
    }
    const int c = compareFoldedBytes(probe, Entries[static_cast<size_t>(middle)].Key, true);
    if (c == 0) {
      index = middle;
      return Entries[static_cast<size_t>(middle)].RecNo;
    }
    if (c > 0) low = middle;
    else high = middle;
    previous = middle;
  }
}

int32_t TMemIndex::FindFirst(const std::string& key, int32_t& index) const {
  int32_t recNo = Find(key, index);
  if (recNo < 0) return -1;
  const std::string_view probe = keyText(key);
  while (index > 0 && Entries[static_cast<size_t>(index - 1)].Key == probe) --index;
  return Entries[static_cast<size_t>(index)].RecNo;
}

void TMemIndex::First() {
  BofFlag = true;
  EofFlag = false;
  Position = std::max(0, RangeLow);
}

void TMemIndex::Last() {
  Position = std::min(Count() - 1, RangeHigh);
  BofFlag = false;
  EofFlag = true;
}

void TMemIndex::Next() {
  if (Position + 1 > Count() - 1 || Position + 1 > RangeHigh) {
    EofFlag = true;
  } else {
    ++Position;
    EofFlag = false;
  }
}

bool TMemIndex::LastOfKey() const {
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
    Current = Indexes[static_cast<size_t>(std::min(number, Count()) - 1)].get();
  }
}

void TMemoryIndexes::Clear() {
  Current = nullptr;
  Indexes.clear();
}

}  // namespace mxesql
