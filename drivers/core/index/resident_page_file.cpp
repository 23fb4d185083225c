#include "core/index/resident_page_file.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace mxe::index {

namespace {
constexpr size_t kBudgetBytes = size_t(256) << 20;
// Pages live in 2 MiB blocks of neighbouring page numbers, mapped from the
// system (a freed block goes back at once). A block that fills up to half
// is asked to be backed by huge pages: a search that jumps across the
// whole tree then costs far fewer address translations, while the few
// pages a build reads back keep only their own memory.
constexpr size_t kBlockBytes = size_t(2) << 20;
// Held pages are written out together once those only ever written (a
// build's) take this much memory: enough for long runs of neighbouring
// pages, little beside the budget. Pages that were read stay in memory
// anyway: holding them costs nothing, and they go to disk once.
constexpr size_t kHeldBytes = size_t(4) << 20;
}  // namespace

ResidentPageFile::ResidentPageFile(os::File& file, size_t pageSize, bool holdWrites)
    : file_(file),
      pageSize_(pageSize),
      blockPages_(kBlockBytes / pageSize),
      budgetPages_(kBudgetBytes / pageSize),
      budgetBlocks_(kBudgetBytes / kBlockBytes),
      holdWrites_(holdWrites) {}

ResidentPageFile::~ResidentPageFile() {
  // Best effort: an owner that needs to know flushes first.
  flush();
}

// A block aligned to its size, as a huge page needs: more is mapped and
// the ends that stick out are given back.
uint8_t* ResidentPageFile::mapBlock() {
  void* mapped = ::mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kBlockBytes - 1) & ~uintptr_t(kBlockBytes - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const uintptr_t end = start + 2 * kBlockBytes;
  if (end > aligned + kBlockBytes) ::munmap(reinterpret_cast<void*>(aligned + kBlockBytes), end - aligned - kBlockBytes);
  return reinterpret_cast<uint8_t*>(aligned);
}

void ResidentPageFile::UnmapBlock::operator()(uint8_t* block) const { ::munmap(block, kBlockBytes); }

uint8_t* ResidentPageFile::find(uint64_t offset) {
  const uint64_t n = offset / pageSize_;
  return n < pages_.size() ? pages_[size_t(n)] : nullptr;
}

uint64_t ResidentPageFile::length() { return std::max(file_.length(), heldEnd_); }

bool ResidentPageFile::readPage(uint64_t offset, std::span<uint8_t> page) {
  if (page.size() != pageSize_ || offset % pageSize_ != 0) {
    if (!flush()) return false;
    return file_.readPage(offset, page);
  }
  if (const uint8_t* cached = find(offset)) {
    std::memcpy(page.data(), cached, pageSize_);
    markRead(size_t(offset / pageSize_));
    return true;
  }
  if (!file_.readPage(offset, page)) return false;
  remember(offset, page);
  return true;
}

bool ResidentPageFile::writePage(uint64_t offset, std::span<const uint8_t> page) {
  const bool whole = page.size() == pageSize_ && offset % pageSize_ == 0;
  if (holdWrites_ && whole && hold(offset, page)) return true;
  if (!whole && !flush()) return false;
  if (!file_.writePage(offset, page)) {
    forget(offset, page.size());
    return false;
  }
  // A page this process reads later comes in then; a build writes many
  // pages it never reads.
  if (uint8_t* cached = find(offset); cached && whole) {
    std::memcpy(cached, page.data(), pageSize_);
    stamps_[size_t(offset / pageSize_)] = freshPageStamp();
  } else {
    forget(offset, page.size());
  }
  return true;
}

// Keeps the page as the file's newest bytes; false when there is no room
// for it even after the held pages went out.
bool ResidentPageFile::hold(uint64_t offset, std::span<const uint8_t> page) {
  const size_t n = size_t(offset / pageSize_);
  if (uint8_t* cached = find(offset)) {
    std::memcpy(cached, page.data(), pageSize_);
    stamps_[n] = freshPageStamp();
  } else {
    if (!remember(offset, page, true) && !(flush() && remember(offset, page, true))) return false;
    marks_[n] |= kWrittenOnly;
  }
  if (!(marks_[n] & kHeld)) {
    marks_[n] |= kHeld;
    held_.push_back(n);
    if (marks_[n] & kWrittenOnly) ++heldWrittenOnly_;
  }
  heldEnd_ = std::max(heldEnd_, offset + pageSize_);
  // A failure here leaves the pages held; the owner's flush reports it.
  if (heldWrittenOnly_ * pageSize_ >= kHeldBytes) flush();
  return true;
}

bool ResidentPageFile::flush() {
  if (held_.empty()) return true;
  std::sort(held_.begin(), held_.end());
  size_t written = 0;
  bool ok = true;
  while (written < held_.size()) {
    // Neighbouring pages of one block lie next to each other in memory too.
    const size_t first = held_[written];
    size_t end = written + 1;
    while (end < held_.size() && held_[end] == held_[end - 1] + 1 && held_[end] / blockPages_ == first / blockPages_)
      ++end;
    const size_t count = end - written;
    if (!file_.writePage(uint64_t(first) * pageSize_, {pages_[first], count * pageSize_})) {
      ok = false;
      break;
    }
    for (size_t i = written; i < end; ++i) {
      const size_t n = held_[i];
      marks_[n] &= uint8_t(~kHeld);
      if (marks_[n] & kWrittenOnly) {
        --heldWrittenOnly_;
        release(n);
      }
    }
    written = end;
  }
  held_.erase(held_.begin(), held_.begin() + ptrdiff_t(written));
  return ok;
}

void ResidentPageFile::dropResident() {
  for (size_t n = 0; n < pages_.size(); ++n)
    if (pages_[n] && !(marks_[n] & kHeld)) release(n);
}

void ResidentPageFile::setLength(uint64_t length) {
  // A page the cut reaches into goes whole.
  const size_t keep = size_t(length / pageSize_);
  std::erase_if(held_, [&](size_t n) { return n >= keep; });
  heldWrittenOnly_ = size_t(std::count_if(held_.begin(), held_.end(), [&](size_t n) { return marks_[n] & kWrittenOnly; }));
  for (size_t i = keep; i < pages_.size(); ++i)
    if (pages_[i]) release(i);
  if (pages_.size() > keep) {
    pages_.resize(keep);
    marks_.resize(keep);
    stamps_.resize(keep);
  }
  heldEnd_ = std::min(heldEnd_, length);
  file_.setLength(length);
}

const uint8_t* ResidentPageFile::residentPage(uint64_t offset, size_t pageSize) {
  return residentStampedPage(offset, pageSize).bytes;
}

StampedPage ResidentPageFile::residentStampedPage(uint64_t offset, size_t pageSize) {
  if (pageSize != pageSize_ || offset % pageSize_ != 0) return {};
  const uint8_t* page = find(offset);
  if (!page) return {};
  const size_t n = size_t(offset / pageSize_);
  markRead(n);
  return {page, stamps_[n]};
}

bool ResidentPageFile::remember(uint64_t offset, std::span<const uint8_t> page, bool written) {
  const uint64_t n = offset / pageSize_;
  if (n < pages_.size() && pages_[size_t(n)]) {
    std::memcpy(pages_[size_t(n)], page.data(), pageSize_);
    stamps_[size_t(n)] = freshPageStamp();
    return true;
  }
  if (cached_ >= budgetPages_ || n >= (uint64_t(1) << 32)) return false;
  const size_t b = size_t(n / blockPages_);
  if (b >= blocks_.size()) {
    blocks_.resize(b + 1);
    blockUse_.resize(b + 1, 0);
  }
  if (!blocks_[b]) {
    if (blockCount_ >= budgetBlocks_) return false;
    uint8_t* block = mapBlock();
    if (!block) return false;
    blocks_[b].reset(block);
    ++blockCount_;
  }
  if (n >= pages_.size()) {
    pages_.resize(size_t(n) + 1, nullptr);
    marks_.resize(size_t(n) + 1, 0);
    stamps_.resize(size_t(n) + 1, 0);
  }
  uint8_t* slot = blocks_[b].get() + size_t(n % blockPages_) * pageSize_;
  // A hint: failure only costs speed. Huge pages come only when asked before
  // the block's first touch: a build's written pages fill their blocks one
  // after the other, while a page read keeps to its own memory until the
  // system gathers its block.
  const bool fresh = ++blockUse_[b] == 1;
  if (fresh && written) ::madvise(blocks_[b].get(), kBlockBytes, MADV_HUGEPAGE);
  std::memcpy(slot, page.data(), pageSize_);
  pages_[size_t(n)] = slot;
  marks_[size_t(n)] = 0;
  stamps_[size_t(n)] = freshPageStamp();
  if (fresh && !written) ::madvise(blocks_[b].get(), kBlockBytes, MADV_HUGEPAGE);
  ++cached_;
  return true;
}

void ResidentPageFile::markRead(size_t n) {
  if (!(marks_[n] & kWrittenOnly)) return;
  marks_[n] &= uint8_t(~kWrittenOnly);
  if (marks_[n] & kHeld) --heldWrittenOnly_;
}

void ResidentPageFile::release(size_t n) {
  pages_[n] = nullptr;
  marks_[n] = 0;
  --cached_;
  const size_t b = n / blockPages_;
  if (--blockUse_[b] == 0) {
    blocks_[b].reset();
    --blockCount_;
  }
}

void ResidentPageFile::forget(uint64_t offset, size_t length) {
  for (uint64_t at = offset / pageSize_; at * pageSize_ < offset + length && at < pages_.size(); ++at) {
    if (!pages_[size_t(at)]) continue;
    if (marks_[size_t(at)] & kHeld) {
      std::erase(held_, size_t(at));
      if (marks_[size_t(at)] & kWrittenOnly) --heldWrittenOnly_;
    }
    release(size_t(at));
  }
}

}  // namespace mxe::index
