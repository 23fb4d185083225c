// Sparse lists: a pointer array stored in sections of 16 or 256 slots, a list
// view over it whose count follows the highest present index, and the
// per-group aggregate accumulators built on that list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mxesql {

class TSparsePointerArray {
 public:
  // Kind 0: sections of 16 slots; kind 1: sections of 256 slots.
  explicit TSparsePointerArray(int sectionKind);
  ~TSparsePointerArray();
  TSparsePointerArray(const TSparsePointerArray&) = delete;
  TSparsePointerArray& operator=(const TSparsePointerArray&) = delete;

  void* Read(int32_t index);
  // Stores the item; storing null lowers TopIndex to the highest present index.
  // Throws EListError for an index whose section number does not fit 16 bits.
  void Write(int32_t index, void* item);
  // Calls fn(index, item) for every present item in rising order; stops at and
  // returns the first non-zero result.
  int ForEachItem(const std::function<int(int32_t, void*)>& fn) const;

  int32_t TopIndex = -1;
  int SectionKind() const { return kind_; }

 private:
  void** SlotFor(int32_t index);
  int kind_;
  int shift_;
  int32_t mask_;
  std::vector<std::unique_ptr<void*[]>> sections_;
  int32_t cachedIndex_ = -1;
  void* cachedItem_ = nullptr;
};

class TSparseList {
 public:
  explicit TSparseList(int sectionKind);
  void* Get(int32_t index);
  void Put(int32_t index, void* item);
  void Delete(int32_t index);
  void Clear();
  int ForEachItem(const std::function<int(int32_t, void*)>& fn) const { return array_->ForEachItem(fn); }
  int32_t Count = 0;

 private:
  [[noreturn]] void Error();
  int kind_;
  std::unique_ptr<TSparsePointerArray> array_;
};

struct TAggAccumulator {
  int64_t Int64Value = 0;
  double Sum = 0;
  double SumOfSquares = 0;
  int32_t Count = 0;
};

class TAggSparseList {
 public:
  explicit TAggSparseList(int32_t expectedGroups);
  ~TAggSparseList();
  TAggSparseList(const TAggSparseList&) = delete;
  TAggSparseList& operator=(const TAggSparseList&) = delete;

  int32_t GetCount(int32_t group);
  double GetSum(int32_t group);
  double GetSumOfSquares(int32_t group);
  int64_t GetInt64Value(int32_t group);
  void SetCount(int32_t group, int32_t value);
  void SetSum(int32_t group, double value);
  void SetSumOfSquares(int32_t group, double value);
  void SetInt64Value(int32_t group, int64_t value);
  // The group's accumulators, made empty when the group has none yet; one
  // look-up for a row that reads and writes several of them.
  TAggAccumulator& Accumulator(int32_t group) { return *record(group); }
  // Frees the group's record; the groups above move down by one.
  void DeleteGroup(int32_t group);
  void Clear();
  int32_t GroupCount() const { return list_.Count; }

 private:
  TAggAccumulator* record(int32_t group);
  TAggAccumulator* find(int32_t group) { return static_cast<TAggAccumulator*>(list_.Get(group)); }
  TSparseList list_;
};

}  // namespace mxesql
