/*
 * Stores pointers by integer index in fixed-size sections that are allocated only when a slot in
 * them is first written. TSparsePointerArray holds the sections and a one-entry read cache.
 * TSparseList adds index checks and a Count that follows the highest present index. TAggSparseList
 * owns one heap TAggAccumulator per group index: it creates the record on first write and frees it
 * on delete or clear.
 */
#include "sparse_list.h"

#include "convert_error.h"

namespace mxesql {

TSparsePointerArray::TSparsePointerArray(int sectionKind)
    : kind_(sectionKind), shift_(sectionKind == 0 ? 4 : 8), mask_(sectionKind == 0 ? 15 : 255) {}

TSparsePointerArray::~TSparsePointerArray() = default;

void* TSparsePointerArray::Read(int32_t index) {
  // A cachedIndex_ of -1 means nothing is cached, and the index >= 0 test keeps a cached negative
  // index from ever being served.
  if (index == cachedIndex_ && index >= 0) return cachedItem_;
  void* item = nullptr;
  if (index >= 0) {
    const size_t section = static_cast<size_t>(index) >> shift_;
    if (section < sections_.size() && sections_[section]) item = sections_[section][index & mask_];
  }
  cachedIndex_ = index;
  cachedItem_ = item;
  return item;
}

void** TSparsePointerArray::SlotFor(int32_t index) {
  const size_t section = static_cast<size_t>(index) >> shift_;
  // The directory has a 16-bit slot count.
  if (index < 0 || section > 0xFFFF) throw EListError("List Index Error!");
  if (section >= sections_.size()) sections_.resize(section + 1);
  if (!sections_[section]) sections_[section] = std::make_unique<void*[]>(static_cast<size_t>(mask_) + 1);
  if (index > TopIndex) TopIndex = index;
  // The slot may be about to change, so the cached read is dropped.
  cachedIndex_ = -1;
  return &sections_[section][index & mask_];
}

void TSparsePointerArray::Write(int32_t index, void* item) {
  // Clearing a slot that is already empty returns before SlotFor, so no section is allocated for
  // it.
  if (item == nullptr && Read(index) == nullptr) return;
  *SlotFor(index) = item;
  if (item == nullptr) {
    const int32_t oldTop = TopIndex;
    int32_t top = -1;
    // Visits present items in rising order and stops past the old top, which leaves top at the
    // highest item still present, or -1 when none remain.
    ForEachItem([&](int32_t i, void*) {
      if (i > oldTop) return 1;
      top = i;
      return 0;
    });
    TopIndex = top;
  }
}

int TSparsePointerArray::ForEachItem(const std::function<int(int32_t, void*)>& fn) const {
  for (size_t s = 0; s < sections_.size(); ++s) {
    if (!sections_[s]) continue;
    for (int32_t slot = 0; slot <= mask_; ++slot) {
      void* item = sections_[s][slot];
      if (item == nullptr) continue;
      const int result = fn(static_cast<int32_t>((s << shift_) + slot), item);
      if (result != 0) return result;
    }
  }
  return 0;
}

TSparseList::TSparseList(int sectionKind) : kind_(sectionKind), array_(std::make_unique<TSparsePointerArray>(sectionKind)) {}

void TSparseList::Error() { throw EListError("List Index Error!"); }

void* TSparseList::Get(int32_t index) {
  if (index < 0) Error();
  return array_->Read(index);
}

void TSparseList::Put(int32_t index, void* item) {
  if (index < 0) Error();
  array_->Write(index, item);
  // Count is one past the highest present index: putting at 10 into an empty list gives 11, and
  // clearing slot 10 again gives 0.
  Count = array_->TopIndex + 1;
}

void TSparseList::Delete(int32_t index) {
  if (index < 0 || index >= Count) return;
  // Each item above index moves down one slot, the last slot is cleared, and Count drops by one.
  for (int32_t i = index; i < Count - 1; ++i) array_->Write(i, array_->Read(i + 1));
  array_->Write(Count - 1, nullptr);
  --Count;
}

void TSparseList::Clear() {
  // A fresh array drops every section, but the items pointed to are not freed here.
  array_ = std::make_unique<TSparsePointerArray>(kind_);
  Count = 0;
}

// Up to 256 expected groups use 16-slot sections; more use 256-slot ones.
TAggSparseList::TAggSparseList(int32_t expectedGroups) : list_(expectedGroups <= 256 ? 0 : 1) {}

TAggSparseList::~TAggSparseList() { Clear(); }

TAggAccumulator* TAggSparseList::record(int32_t group) {
  TAggAccumulator* r = find(group);
  if (r == nullptr) {
    auto fresh = std::make_unique<TAggAccumulator>();
    list_.Put(group, fresh.get());
    // The record is released only after Put succeeds, so if Put throws for a negative or too large
    // group, the unique_ptr frees it.
    r = fresh.release();
  }
  return r;
}

int32_t TAggSparseList::GetCount(int32_t group) {
  auto* r = find(group);
  return r ? r->Count : 0;
}
double TAggSparseList::GetSum(int32_t group) {
  auto* r = find(group);
  return r ? r->Sum : 0;
}
double TAggSparseList::GetSumOfSquares(int32_t group) {
  auto* r = find(group);
  return r ? r->SumOfSquares : 0;
}
int64_t TAggSparseList::GetInt64Value(int32_t group) {
  auto* r = find(group);
  return r ? r->Int64Value : 0;
}
void TAggSparseList::SetCount(int32_t group, int32_t value) { record(group)->Count = value; }
void TAggSparseList::SetSum(int32_t group, double value) { record(group)->Sum = value; }
void TAggSparseList::SetSumOfSquares(int32_t group, double value) { record(group)->SumOfSquares = value; }
void TAggSparseList::SetInt64Value(int32_t group, int64_t value) { record(group)->Int64Value = value; }

void TAggSparseList::DeleteGroup(int32_t group) {
  if (group < 0) return;
  delete find(group);
  list_.Put(group, nullptr);
  list_.Delete(group);
}

void TAggSparseList::Clear() {
  list_.ForEachItem([](int32_t, void* item) {
    delete static_cast<TAggAccumulator*>(item);
    return 0;
  });
  list_.Clear();
}

}  // namespace mxesql
