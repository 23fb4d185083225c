#include "core/index/resident_page_file.h"

#include <sys/mman.h>

#include <cstring>

namespace mxe::index {

namespace {
constexpr size_t kBudgetBytes = size_t(256) << 20;
// Pages live in 2 MiB blocks of neighbouring page numbers, asked to be
// backed by huge pages: a search that jumps across the whole tree then
// costs far fewer address translations.
constexpr size_t kBlockBytes = size_t(2) << 20;
}  // namespace

ResidentPageFile::ResidentPageFile(os::File& file, size_t pageSize)
    : file_(file),
      pageSize_(pageSize),
      blockPages_(kBlockBytes / pageSize),
      budgetPages_(kBudgetBytes / pageSize),
      budgetBlocks_(kBudgetBytes / kBlockBytes) {}

uint8_t* ResidentPageFile::find(uint64_t offset) {
  const uint64_t n = offset / pageSize_;
  return n < pages_.size() ? pages_[size_t(n)] : nullptr;
}

bool ResidentPageFile::readPage(uint64_t offset, std::span<uint8_t> page) {
  if (page.size() != pageSize_ || offset % pageSize_ != 0) return file_.readPage(offset, page);
  if (const uint8_t* cached = find(offset)) {
    std::memcpy(page.data(), cached, pageSize_);
    return true;
  }
  if (!file_.readPage(offset, page)) return false;
  remember(offset, page);
  return true;
}

bool ResidentPageFile::writePage(uint64_t offset, std::span<const uint8_t> page) {
  if (!file_.writePage(offset, page)) {
    forget(offset, page.size());
    return false;
  }
  // A page this process reads later comes in then; a build writes many
  // pages it never reads.
  if (uint8_t* cached = find(offset); cached && page.size() == pageSize_ && offset % pageSize_ == 0) {
    std::memcpy(cached, page.data(), pageSize_);
  } else {
    forget(offset, page.size());
  }
  return true;
}

void ResidentPageFile::setLength(uint64_t length) {
  const size_t keep = size_t(length / pageSize_);
  for (size_t i = keep; i < pages_.size(); ++i)
    if (pages_[i]) --cached_;
  if (pages_.size() > keep) pages_.resize(keep);
  file_.setLength(length);
}

const uint8_t* ResidentPageFile::residentPage(uint64_t offset, size_t pageSize) {
  if (pageSize != pageSize_ || offset % pageSize_ != 0) return nullptr;
  return find(offset);
}

void ResidentPageFile::remember(uint64_t offset, std::span<const uint8_t> page) {
  const uint64_t n = offset / pageSize_;
  if (cached_ >= budgetPages_ || n >= (uint64_t(1) << 32)) return;
  if (n < pages_.size() && pages_[size_t(n)]) {
    std::memcpy(pages_[size_t(n)], page.data(), pageSize_);
    return;
  }
  const size_t b = size_t(n / blockPages_);
  if (b >= blocks_.size()) blocks_.resize(b + 1);
  if (!blocks_[b]) {
    if (blockCount_ >= budgetBlocks_) return;
    void* block = std::aligned_alloc(kBlockBytes, kBlockBytes);
    if (!block) return;
    ::madvise(block, kBlockBytes, MADV_HUGEPAGE);  // a hint: failure only costs speed
    blocks_[b].reset(static_cast<uint8_t*>(block));
    ++blockCount_;
  }
  if (n >= pages_.size()) pages_.resize(size_t(n) + 1, nullptr);
  uint8_t* slot = blocks_[b].get() + size_t(n % blockPages_) * pageSize_;
  std::memcpy(slot, page.data(), pageSize_);
  pages_[size_t(n)] = slot;
  ++cached_;
}

void ResidentPageFile::forget(uint64_t offset, size_t length) {
  for (uint64_t at = offset / pageSize_; at * pageSize_ < offset + length && at < pages_.size(); ++at) {
    if (pages_[size_t(at)]) --cached_;
    pages_[size_t(at)] = nullptr;
  }
}

}  // namespace mxe::index
