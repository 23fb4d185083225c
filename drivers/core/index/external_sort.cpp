#include "core/index/external_sort.h"

#include <algorithm>
#include <cstring>
#include <queue>

#include "core/index/index_error.h"

namespace mxe::index {

namespace {
// Merge windows share this much memory when the runs do not fit whole.
constexpr uint64_t kMergeMemory = 1 << 20;
// Sorted runs go to the file through a buffer of this size.
constexpr size_t kRunWriteBytes = 256 << 10;
}  // namespace

ExternalSort::ExternalSort(const SortOptions& options, uint64_t expectedItems) : options_(options) {
  itemLength_ = options.keyLength + options.numberLength;
  if (itemLength_ == 0 || options.keyLength == 0 || itemLength_ > options.runBufferBytes)
    throw IndexError(kSortOutOfMemory, "no run layout fits items of " + std::to_string(itemLength_) + " bytes");
  // Beside its bytes an item takes its entry in the sort order.
  itemsPerRun_ = std::min(options.runBufferBytes / itemLength_, kMaxSortBytes / (itemLength_ + sizeof(PrefixEntry)));
  if (expectedItems <= itemsPerRun_) {
    plannedRuns_ = 0;
    itemsPerRun_ = std::max<size_t>(size_t(expectedItems), 1);
  } else {
    uint64_t runs = (expectedItems + itemsPerRun_ - 1) / itemsPerRun_;
    if (runs > 32250) throw IndexError(kSortOutOfMemory, "too many runs for the expected items");
    plannedRuns_ = int(runs);
  }
}

void ExternalSort::reserveRun() {
  if (!items_.reserve(itemsPerRun_ * itemLength_) || !entries_.reserve(itemsPerRun_ * sizeof(PrefixEntry))) {
    close();
    throw IndexError(kSortOutOfMemory, "no memory for " + std::to_string(itemsPerRun_) + " sort items");
  }
  order_ = reinterpret_cast<PrefixEntry*>(entries_.data());
}

void ExternalSort::releaseRun() {
  items_.release();
  entries_.release();
  order_ = nullptr;
}

ExternalSort::~ExternalSort() { close(); }

int ExternalSort::compareItems(const uint8_t* a, const uint8_t* b) const {
  int c = options_.collation(a, b, options_.keyLength);
  return options_.descending ? -c : c;
}

std::optional<std::filesystem::path> ExternalSort::temporaryPath() const {
  if (!file_) return std::nullopt;
  return file_->path();
}

void ExternalSort::close() {
  if (file_) {
    std::filesystem::path path = file_->path();
    try {
      file_->close();
    } catch (const os::OsError&) {
    }
    file_.reset();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  runs_.clear();
  releaseRun();
  itemCount_ = 0;
  open_ = false;
}

void ExternalSort::add(const uint8_t* key, const uint8_t* number) {
  if (!open_ || finishing_) throw IndexError(kSortOutOfMemory, "item added to a closed sort");
  if (itemCount_ == itemsPerRun_) {
    flushRun(false);
    itemCount_ = 0;
  }
  if (!order_) reserveRun();
  uint8_t* slot = item(itemCount_);
  std::memcpy(slot, key, options_.keyLength);
  if (options_.numberLength) std::memcpy(slot + options_.keyLength, number, options_.numberLength);
  ++itemCount_;
}

void ExternalSort::sortBuffer() {
  if (itemCount_ == 0) return;
  if (!options_.collation.compare) {
    sortByPrefix();
    return;
  }
  for (size_t i = 0; i < itemCount_; ++i) order_[i] = {0, uint32_t(i)};
  // Ties go by slot, so that equal keys keep the order in which they were added.
  std::sort(order_, order_ + itemCount_, [&](const PrefixEntry& a, const PrefixEntry& b) {
    const int c = compareItems(item(a.slot), item(b.slot));
    return c != 0 ? c < 0 : a.slot < b.slot;
  });
}

// Byte order only: the keys are ordered by the eight bytes after the part
// that every key of the run shares, so most of them never compare at all.
void ExternalSort::sortByPrefix() {
  const size_t keyLength = options_.keyLength;
  const uint8_t* first = item(0);
  size_t skip = keyLength;
  for (size_t i = 1; i < itemCount_ && skip > 0; ++i) {
    const uint8_t* key = item(i);
    size_t n = 0;
    while (n < skip && key[n] == first[n]) ++n;
    skip = n;
  }
  const size_t width = std::min<size_t>(8, keyLength - skip);
  // Descending order sorts the prefixes inverted; the rest compares reversed.
  const uint64_t invert = options_.descending ? ~uint64_t(0) : 0;
  for (size_t i = 0; i < itemCount_; ++i) {
    const uint8_t* key = item(i) + skip;
    uint64_t prefix = 0;
    if (width == 8) {
      std::memcpy(&prefix, key, 8);
      prefix = __builtin_bswap64(prefix);
    } else {
      for (size_t b = 0; b < width; ++b) prefix = (prefix << 8) | key[b];
      if (width > 0) prefix <<= 8 * (8 - width);
    }
    order_[i] = {prefix ^ invert, uint32_t(i)};
  }
  PrefixRest rest;
  rest.base = items_.data();
  rest.itemLength = itemLength_;
  rest.from = skip + width;
  rest.length = keyLength - rest.from;
  rest.descending = options_.descending;
  sortPrefixEntries(order_, itemCount_, rest);
}

void ExternalSort::flushRun(bool last) {
  ++runsWritten_;
  sortBuffer();
  if (last && runsWritten_ == 1) {
    memoryMode_ = true;
    nextInMemory_ = 0;
    return;
  }
  int allowed = std::max(plannedRuns_, 1);
  if (runsWritten_ > allowed) {
    close();
    throw IndexError(kSortOutOfMemory, "more items than the sort was planned for");
  }
  if (!file_) {
    std::filesystem::path folder =
        options_.temporaryFolder.empty() ? os::temporaryFolder() : options_.temporaryFolder;
    try {
      file_ = os::createTemporaryFile(folder, "66");
    } catch (const os::OsError& e) {
      close();
      throw IndexError(kFileCreateError, e.what());
    }
  }
  Run run;
  run.start = file_->size();
  run.length = uint64_t(itemCount_) * itemLength_;
  const size_t perWrite = std::max<size_t>(kRunWriteBytes / itemLength_, 1);
  std::vector<uint8_t> sorted(std::min(itemCount_, perWrite) * itemLength_);
  try {
    for (size_t from = 0; from < itemCount_; from += perWrite) {
      const size_t n = std::min(perWrite, itemCount_ - from);
      for (size_t i = 0; i < n; ++i)
        std::memcpy(sorted.data() + i * itemLength_, item(order_[from + i].slot), itemLength_);
      file_->writeAt(run.start + uint64_t(from) * itemLength_, sorted.data(), n * itemLength_);
    }
  } catch (const os::OsError& e) {
    close();
    throw IndexError(kFileWriteError, e.what());
  }
  runs_.push_back(std::move(run));
  if (last) prepareMerge();
}

void ExternalSort::prepareMerge() {
  releaseRun();
  uint64_t windowItems = std::max<uint64_t>(kMergeMemory / runs_.size() / itemLength_, 1);
  for (auto& run : runs_) {
    run.windowBytes = size_t(std::min<uint64_t>(windowItems * itemLength_, run.length));
    if (!fillRun(run)) {
      close();
      throw IndexError(kFileReadError, "sort run cannot be read");
    }
  }
}

// Reads the next window of a run; false on a short read. A finished run keeps an empty window.
bool ExternalSort::fillRun(Run& run) {
  uint64_t left = run.length - run.consumed;
  size_t want = size_t(std::min<uint64_t>(run.windowBytes, left));
  run.window.resize(want);
  run.position = 0;
  if (want == 0) return true;
  size_t got = file_->readAt(run.start + run.consumed, run.window.data(), want);
  if (got != want || got % itemLength_ != 0) return false;
  run.consumed += got;
  return true;
}

const uint8_t* ExternalSort::next() {
  if (!open_) return nullptr;
  if (!finishing_) {
    finishing_ = true;
    flushRun(true);
  }
  if (memoryMode_) {
    if (nextInMemory_ >= itemCount_) {
      close();
      return nullptr;
    }
    // The slots come in random buffer order: fetching a few ahead hides
    // most of the cache misses from the caller.
    constexpr size_t kAhead = 16;
    if (nextInMemory_ + kAhead < itemCount_) {
      const uint8_t* ahead = item(order_[nextInMemory_ + kAhead].slot);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + itemLength_ - 1);
    }
    return item(order_[nextInMemory_++].slot);
  }
  return nextMerged();
}

const uint8_t* ExternalSort::nextMerged() {
  if (lastRun_ >= 0) {
    Run& run = runs_[size_t(lastRun_)];
    run.position += itemLength_;
    if (run.position >= run.window.size() && run.consumed < run.length) {
      try {
        if (!fillRun(run)) throw IndexError(kFileReadError, "sort run cannot be read");
      } catch (const os::OsError& e) {
        close();
        throw IndexError(kFileReadError, e.what());
      } catch (...) {
        close();
        throw;
      }
    }
  }
  // The smallest current item; among equal keys the lower run wins, so items
  // added earlier come first.
  int best = -1;
  for (size_t r = 0; r < runs_.size(); ++r) {
    const Run& run = runs_[r];
    if (run.position >= run.window.size()) continue;
    if (best < 0 || compareItems(run.window.data() + run.position,
                                 runs_[size_t(best)].window.data() + runs_[size_t(best)].position) < 0)
      best = int(r);
  }
  if (best < 0) {
    close();
    return nullptr;
  }
  lastRun_ = best;
  return runs_[size_t(best)].window.data() + runs_[size_t(best)].position;
}

}  // namespace mxe::index
