#include "core/index/page_block.h"

#include <sys/mman.h>

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace mxe::index {

namespace {

// So many blocks are kept that an open of a table with several tags finds
// all it needs among them, each with at most this many of the system's
// pages behind it.
constexpr size_t kKeptBlocks = 16;
constexpr size_t kKeptSystemPages = 32;

// A block aligned to its size: more is mapped and the ends that stick out
// are given back.
uint8_t* mapBlock() {
  constexpr size_t kBytes = PageBlock::kBytes;
  void* mapped = ::mmap(nullptr, 2 * kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kBytes - 1) & ~uintptr_t(kBytes - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const uintptr_t end = start + 2 * kBytes;
  if (end > aligned + kBytes) ::munmap(reinterpret_cast<void*>(aligned + kBytes), end - aligned - kBytes);
  return reinterpret_cast<uint8_t*>(aligned);
}

// The blocks kept for the next file, of every file of the process. It lives
// as long as the process: files still open at its end give their blocks
// back after every static object is gone.
class KeptBlocks {
 public:
  PageBlock take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (blocks_.empty()) return PageBlock();
    PageBlock block = std::move(blocks_.back());
    blocks_.pop_back();
    return block;
  }
  // False (the block left as it was) when enough are kept.
  bool keep(PageBlock& block) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (blocks_.size() >= kKeptBlocks) return false;
    blocks_.push_back(std::move(block));
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<PageBlock> blocks_;
};

KeptBlocks& keptBlocks() {
  static KeptBlocks* kept = new KeptBlocks;
  return *kept;
}

}  // namespace

PageBlock::PageBlock(PageBlock&& other) noexcept : data_(std::exchange(other.data_, nullptr)), use_(other.use_) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  if (this != &other) {
    giveBack();
    data_ = std::exchange(other.data_, nullptr);
    use_ = other.use_;
  }
  return *this;
}

PageBlock::~PageBlock() { giveBack(); }

void PageBlock::giveBack() {
  if (!data_) return;
  const bool little = !use_.built && use_.touched.count() <= kKeptSystemPages;
  if (!little || !keptBlocks().keep(*this)) ::munmap(std::exchange(data_, nullptr), kBytes);
}

PageBlock PageBlock::take() {
  if (PageBlock kept = keptBlocks().take()) return kept;
  return PageBlock(mapBlock(), Use{});
}

void PageBlock::put(size_t offset, std::span<const uint8_t> bytes, bool built) {
  // A hint: failure only costs speed.
  const bool fresh = use_.touched.none();
  if (fresh && built) ::madvise(data_, kBytes, MADV_HUGEPAGE);
  std::memcpy(data_ + offset, bytes.data(), bytes.size());
  if (fresh && !built) ::madvise(data_, kBytes, MADV_HUGEPAGE);
  for (size_t page = offset / kSystemPageBytes; page * kSystemPageBytes < offset + bytes.size(); ++page)
    use_.touched.set(page);
  use_.built = use_.built || built;
}

}  // namespace mxe::index
