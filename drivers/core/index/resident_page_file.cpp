#include "core/index/resident_page_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace mxe::index {

namespace {
constexpr size_t kBudgetBytes = size_t(256) << 20;
// Pages live in blocks of neighbouring page numbers (core/index/page_block.h).
constexpr size_t kBlockBytes = PageBlock::kBytes;
// Held pages are written out together once those only ever written (a
// build's) take this much memory: enough for long runs of neighbouring
// pages, little beside the budget. Pages that were read stay in memory
// anyway: holding them costs nothing, and they go to disk once.
constexpr size_t kHeldBytes = size_t(4) << 20;
// What a page missed reads: the system's page around it.
constexpr size_t kReadRunBytes = 4096;
// As many ledgers are kept as page blocks (page_block.cpp keeps 16).
constexpr size_t kKeptLedgers = 16;

// The ledgers kept for the next file, of every file of the process; it
// lives as long as the process, as the kept blocks do.
struct KeptLedgers {
  std::mutex mutex;
  std::vector<std::pair<std::unique_ptr<uint8_t[]>, std::unique_ptr<uint64_t[]>>> ledgers;
  size_t pages = 0;  // of each kept ledger
};

KeptLedgers& keptLedgers() {
  static KeptLedgers* kept = [] {
    auto* made = new KeptLedgers;
    // Giving a ledger back never allocates: it happens in destructors.
    made->ledgers.reserve(kKeptLedgers);
    return made;
  }();
  return *kept;
}
}  // namespace

ResidentPageFile::Ledger ResidentPageFile::Ledger::take(size_t pages) {
  Ledger ledger;
  ledger.pages = pages;
  {
    KeptLedgers& kept = keptLedgers();
    std::lock_guard<std::mutex> lock(kept.mutex);
    if (kept.pages == pages && !kept.ledgers.empty()) {
      std::tie(ledger.states, ledger.stamps) = std::move(kept.ledgers.back());
      kept.ledgers.pop_back();
      return ledger;
    }
  }
  // Only a page's state needs a start; its stamp is set when it is cached.
  ledger.states = std::make_unique<uint8_t[]>(pages);
  ledger.stamps = std::make_unique_for_overwrite<uint64_t[]>(pages);
  return ledger;
}

void ResidentPageFile::Ledger::giveBack() {
  if (!states) return;
  // The next file starts with every page unknown.
  if (setFrom < setTo) std::memset(states.get() + setFrom, 0, setTo - setFrom);
  KeptLedgers& kept = keptLedgers();
  std::lock_guard<std::mutex> lock(kept.mutex);
  // Ledgers of another page size replace those kept: a process mostly
  // opens files of one format at a time.
  if (kept.pages != pages) {
    kept.ledgers.clear();
    kept.pages = pages;
  }
  if (kept.ledgers.size() < kKeptLedgers) kept.ledgers.emplace_back(std::move(states), std::move(stamps));
  states.reset();
  stamps.reset();
  setFrom = SIZE_MAX;
  setTo = 0;
}

ResidentPageFile::Block& ResidentPageFile::Block::operator=(Block&& other) noexcept {
  if (this != &other) {
    ledger.giveBack();
    memory = std::move(other.memory);
    ledger = std::move(other.ledger);
    use = other.use;
  }
  return *this;
}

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

ResidentPageFile::Block* ResidentPageFile::blockOf(size_t n) {
  const size_t b = n / blockPages_;
  return b < blocks_.size() && blocks_[b].memory ? &blocks_[b] : nullptr;
}

uint8_t* ResidentPageFile::find(uint64_t offset) {
  const uint64_t n = offset / pageSize_;
  if (n >= (uint64_t(1) << 32)) return nullptr;
  const Block* block = blockOf(size_t(n));
  return block && (block->ledger.states[n % blockPages_] & kCached) ? slot(size_t(n)) : nullptr;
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
  const uint8_t* read = readAround(offset);
  if (!read) return false;
  std::memcpy(page.data(), read, pageSize_);
  return true;
}

const uint8_t* ResidentPageFile::readAround(uint64_t offset) {
  // A miss reads the pages one of the system's pages holds around it: one
  // read costs what a read of one page does, and the neighbours are often
  // asked next (a tag's header, its expressions and first leaf; nodes a
  // build wrote one after the other). Those already here stay as they are:
  // they may be held, newer than the file.
  const size_t run = std::max(pageSize_, kReadRunBytes);
  const uint64_t start = offset / run * run;
  if (readRunSize_ < run) {
    readRun_ = std::make_unique_for_overwrite<uint8_t[]>(run);
    readRunSize_ = run;
  }
  const std::span<uint8_t> buffer(readRun_.get(), run);
  const size_t got = file_.readSome(start, buffer);
  if (got < offset - start + pageSize_) return nullptr;
  rememberRun(start, buffer.first(got));
  return buffer.data() + (offset - start);
}

StampedPage ResidentPageFile::stampedPage(uint64_t offset, size_t pageSize) {
  if (pageSize != pageSize_ || offset % pageSize_ != 0) return {};
  if (!find(offset)) {
    // Without room to keep it, the caller's own read is the only one.
    const uint64_t n = offset / pageSize_;
    if (cached_ >= budgetPages_ || (!blockOf(size_t(n)) && blockCount_ >= budgetBlocks_)) return {};
    if (!readAround(offset)) return {};
  }
  return residentStampedPage(offset, pageSize);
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
    stamp(size_t(offset / pageSize_)) = freshPageStamp();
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
    stamp(n) = freshPageStamp();
  } else {
    if (!remember(offset, page, true) && !(flush() && remember(offset, page, true))) return false;
    state(n) |= kWrittenOnly;
  }
  if (!(state(n) & kHeld)) {
    state(n) |= kHeld;
    held_.push_back(n);
    if (state(n) & kWrittenOnly) ++heldWrittenOnly_;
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
    if (!file_.writePage(uint64_t(first) * pageSize_, {slot(first), count * pageSize_})) {
      ok = false;
      break;
    }
    for (size_t i = written; i < end; ++i) {
      const size_t n = held_[i];
      state(n) &= uint8_t(~kHeld);
      if (state(n) & kWrittenOnly) {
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
  for (size_t b = 0; b < blocks_.size(); ++b)
    for (size_t i = 0; i < blockPages_ && blocks_[b].memory; ++i)
      if ((blocks_[b].ledger.states[i] & (kCached | kHeld)) == kCached) release(b * blockPages_ + i);
}

void ResidentPageFile::setLength(uint64_t length) {
  // A page the cut reaches into goes whole.
  const size_t keep = size_t(length / pageSize_);
  std::erase_if(held_, [&](size_t n) { return n >= keep; });
  heldWrittenOnly_ =
      size_t(std::count_if(held_.begin(), held_.end(), [&](size_t n) { return state(n) & kWrittenOnly; }));
  for (size_t b = keep / blockPages_; b < blocks_.size(); ++b)
    for (size_t i = 0; i < blockPages_ && blocks_[b].memory; ++i)
      if (b * blockPages_ + i >= keep && (blocks_[b].ledger.states[i] & kCached)) release(b * blockPages_ + i);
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
  return {page, stamp(n)};
}

bool ResidentPageFile::remember(uint64_t offset, std::span<const uint8_t> page, bool written) {
  if (uint8_t* cached = find(offset)) {
    std::memcpy(cached, page.data(), pageSize_);
    stamp(size_t(offset / pageSize_)) = freshPageStamp();
    return true;
  }
  const uint64_t n = offset / pageSize_;
  Block* block = cached_ < budgetPages_ ? blockFor(n) : nullptr;
  if (!block) return false;
  const size_t i = size_t(n % blockPages_);
  block->memory.put(i * pageSize_, page, written);
  cache(*block, i, 1);
  return true;
}

ResidentPageFile::Block* ResidentPageFile::blockFor(uint64_t n) {
  if (n >= (uint64_t(1) << 32)) return nullptr;
  const size_t b = size_t(n / blockPages_);
  if (b >= blocks_.size()) blocks_.resize(b + 1);
  Block& block = blocks_[b];
  if (!block.memory) {
    if (blockCount_ >= budgetBlocks_) return nullptr;
    block.memory = PageBlock::take();
    if (!block.memory) return nullptr;
    block.ledger = Ledger::take(blockPages_);
    ++blockCount_;
  }
  return &block;
}

void ResidentPageFile::cache(Block& block, size_t first, size_t count) {
  for (size_t i = first; i < first + count; ++i) {
    block.ledger.states[i] = kCached;
    block.ledger.stamps[i] = freshPageStamp();
  }
  block.ledger.setFrom = std::min(block.ledger.setFrom, first);
  block.ledger.setTo = std::max(block.ledger.setTo, first + count);
  block.use += uint32_t(count);
  cached_ += count;
}

void ResidentPageFile::rememberRun(uint64_t start, std::span<const uint8_t> run) {
  // A run read for a miss lies in one block, and mostly none of its pages
  // is here yet: it then goes in with one copy.
  const uint64_t first = start / pageSize_;
  const size_t count = run.size() / pageSize_;
  Block* block = count > 0 && cached_ + count <= budgetPages_ && (first + count - 1) / blockPages_ == first / blockPages_
                     ? blockFor(first)
                     : nullptr;
  const size_t i = size_t(first % blockPages_);
  if (block && std::none_of(&block->ledger.states[i], &block->ledger.states[i] + count,
                            [](uint8_t state) { return state & kCached; })) {
    block->memory.put(i * pageSize_, run.first(count * pageSize_), false);
    cache(*block, i, count);
    return;
  }
  for (size_t at = 0; at < count * pageSize_; at += pageSize_)
    if (!find(start + at)) remember(start + at, run.subspan(at, pageSize_));
}

void ResidentPageFile::markRead(size_t n) {
  if (!(state(n) & kWrittenOnly)) return;
  state(n) &= uint8_t(~kWrittenOnly);
  if (state(n) & kHeld) --heldWrittenOnly_;
}

void ResidentPageFile::release(size_t n) {
  state(n) = 0;
  --cached_;
  Block& block = blocks_[n / blockPages_];
  if (--block.use == 0) {
    block = Block{};
    --blockCount_;
  }
}

void ResidentPageFile::forget(uint64_t offset, size_t length) {
  for (uint64_t at = offset / pageSize_; at * pageSize_ < offset + length; ++at) {
    if (!find(at * pageSize_)) continue;
    if (state(size_t(at)) & kHeld) {
      std::erase(held_, size_t(at));
      if (state(size_t(at)) & kWrittenOnly) --heldWrittenOnly_;
    }
    release(size_t(at));
  }
}

}  // namespace mxe::index
