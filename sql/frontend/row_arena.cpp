#include "row_arena.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace mxesql {
namespace {

constexpr size_t kBlockBytes = size_t{1} << 16;
// Blocks kept for reuse: 32 MiB.
constexpr size_t kSpareBlocks = 512;

// Process-wide rather than per thread: a thread's own store would be freed
// at the thread's end by code that an unloaded library no longer has. Built
// before any code runs and closed at unload, so that an arena cleared by
// another object's destructor after that merely frees its blocks.
class SpareBlocks {
 public:
  constexpr SpareBlocks() = default;
  ~SpareBlocks() {
    std::lock_guard<std::mutex> guard(lock_);
    for (size_t i = 0; i < count_; ++i) delete[] blocks_[i];
    count_ = 0;
    closed_ = true;
  }
  std::unique_ptr<uint8_t[]> take() {
    std::lock_guard<std::mutex> guard(lock_);
    if (count_ == 0) return std::unique_ptr<uint8_t[]>(new uint8_t[kBlockBytes]);
    return std::unique_ptr<uint8_t[]>(blocks_[--count_]);
  }
  void give(std::unique_ptr<uint8_t[]> block) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!closed_ && count_ < kSpareBlocks) blocks_[count_++] = block.release();
  }

 private:
  std::mutex lock_;
  uint8_t* blocks_[kSpareBlocks] = {};
  size_t count_ = 0;
  bool closed_ = false;
};

constinit SpareBlocks spareBlocks;

// What a row costs besides its bytes: its pointer in the owner's list, twice
// over while the list grows by doubling.
constexpr size_t kRowPointerCost = 2 * sizeof(uint8_t*);

}  // namespace

void BlockStore::charge(size_t bytes) {
  if (!budget_) {
    StatementMemory* current = StatementMemory::Current();
    if (current == nullptr) return;
    budget_ = current->shared_from_this();
  }
  budget_->Charge(bytes);
  charged_ += bytes;
}

uint8_t* BlockStore::carveFromNewBlock(size_t size, size_t perPiece) {
  if (size > kBlockBytes) {
    charge(size + perPiece);
    large_.emplace_back(new uint8_t[size]);
    return large_.back().get();
  }
  charge(kBlockBytes + kBlockBytes / size * perPiece);
  blocks_.push_back(spareBlocks.take());
  blockEnd_ = blocks_.back().get() + kBlockBytes;
  blockFree_ = kBlockBytes - size;
  return blockEnd_ - kBlockBytes;
}

void BlockStore::GiveBackTo(const Mark& mark) {
  if (large_.size() != mark.large || blocks_.size() < mark.blocks || blocks_.empty()) return;
  if (blocks_.size() == mark.blocks && blockFree_ > mark.blockFree) return;
  while (blocks_.size() > mark.blocks) {
    spareBlocks.give(std::move(blocks_.back()));
    blocks_.pop_back();
    if (budget_) budget_->Release(kBlockBytes);
    charged_ -= std::min(charged_, kBlockBytes);
  }
  blockFree_ = blocks_.size() == mark.blocks && mark.blocks > 0 ? mark.blockFree : 0;
  blockEnd_ = blocks_.empty() ? nullptr : blocks_.back().get() + kBlockBytes;
}

void BlockStore::Clear() {
  for (auto& block : blocks_) spareBlocks.give(std::move(block));
  blocks_.clear();
  large_.clear();
  blockEnd_ = nullptr;
  blockFree_ = 0;
  if (budget_) budget_->Release(charged_);
  budget_.reset();
  charged_ = 0;
}

uint8_t* RowArena::Take(size_t size) {
  size = std::max<size_t>(size, 1);
  if (size != rowSize_) {
    mixed_ = rowSize_ != 0;
    dropped_.clear();
    rowSize_ = size;
  }
  uint8_t* row = nullptr;
  if (!dropped_.empty()) {
    row = dropped_.back();
    dropped_.pop_back();
  } else {
    row = carve(size, kRowPointerCost);
  }
  std::memset(row, 0, size);
  return row;
}

void RowArena::Clear() {
  BlockStore::Clear();
  dropped_.clear();
  rowSize_ = 0;
  mixed_ = false;
}


}  // namespace mxesql
