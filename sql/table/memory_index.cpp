#include "memory_index.h"

#include <algorithm>
#include <cstring>

#include "convert_error.h"
#include "sort_list.h"

namespace mxesql {
namespace {

std::string_view keyText(const std::string& key) {
  const size_t zero = key.find('\0');
  return std::string_view(key).substr(0, zero == std::string::npos ? key.size() : zero);
}

}  // namespace

int compareIndexKeys(const std::string& a, const std::string& b) {
  return compareKeyText(keyText(a), keyText(b), true);
}

void TMemIndex::Build(const std::string&) {
  RangeLow = 0;
  RangeHigh = Count() - 1;
}

void TMemIndex::AddEntry(TMemIndexEntry entry) {
  Entries.push_back(std::move(entry));
  Position = Count() - 1;
}

void TMemIndex::Sort() {
  std::stable_sort(Entries.begin(), Entries.end(), [](const TMemIndexEntry& a, const TMemIndexEntry& b) {
    const int c = compareIndexKeys(a.Key, b.Key);
    return c != 0 ? c < 0 : a.RecNo < b.RecNo;
  });
}

int32_t TMemIndex::Find(const std::string& key, int32_t& index) const {
  index = -1;
  if (Entries.empty()) return -1;
  int32_t low = -1, high = Count() - 1, previous = -1;
  while (true) {
    const int32_t middle = low + (high - low + 1) / 2;
    if (middle == previous) {
      if (keyText(key) == keyText(Entries[static_cast<size_t>(middle)].Key)) {
        index = middle;
        return Entries[static_cast<size_t>(middle)].RecNo;
      }
      return -1;
    }
    const int c = compareIndexKeys(key, Entries[static_cast<size_t>(middle)].Key);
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
  while (index > 0 && keyText(Entries[static_cast<size_t>(index - 1)].Key) == keyText(key)) --index;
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
