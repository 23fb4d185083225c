#include "core/index/external_sort.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <queue>

#include "core/index/index_error.h"

namespace mxe::index {

namespace {
// Merge windows share this much memory when the runs do not fit whole.
constexpr uint64_t kMergeMemory = 1 << 20;
constexpr size_t kFirstBufferBytes = 64 << 10;
// Sorted runs go to the file through a buffer of this size.
constexpr size_t kRunWriteBytes = 256 << 10;
}  // namespace

ExternalSort::ExternalSort(const SortOptions& options, uint64_t expectedItems) : options_(options) {
  itemLength_ = options.keyLength + options.numberLength;
  if (itemLength_ == 0 || options.keyLength == 0 || itemLength_ > options.runBufferBytes)
    throw IndexError(kSortOutOfMemory, "no run layout fits items of " + std::to_string(itemLength_) + " bytes");
  // Beside its bytes an item takes its slot in the sort order and, sorted
  // by byte order, a prefix entry.
  itemsPerRun_ = std::min(options.runBufferBytes / itemLength_, kMaxSortBytes / (itemLength_ + 4 + 16));
  if (expectedItems <= itemsPerRun_) {
    plannedRuns_ = 0;
    itemsPerRun_ = std::max<size_t>(size_t(expectedItems), 1);
  } else {
    uint64_t runs = (expectedItems + itemsPerRun_ - 1) / itemsPerRun_;
    if (runs > 32250) throw IndexError(kSortOutOfMemory, "too many runs for the expected items");
    plannedRuns_ = int(runs);
  }
}

void ExternalSort::reserveItems(size_t items) {
  if (items <= bufferItems_) return;
  // Doubling keeps the steps few; the first is small, as many builds are.
  size_t grown = std::max<size_t>({items, bufferItems_ * 2, kFirstBufferBytes / itemLength_});
  grown = std::max(std::min(grown, itemsPerRun_), items);
  void* moved = buffer_ ? ::mremap(buffer_, bufferItems_ * itemLength_, grown * itemLength_, MREMAP_MAYMOVE)
                        : ::mmap(nullptr, grown * itemLength_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (moved == MAP_FAILED) {
    close();
    throw IndexError(kSortOutOfMemory, "no memory for " + std::to_string(grown) + " sort items");
  }
  buffer_ = static_cast<uint8_t*>(moved);
  bufferItems_ = grown;
}

void ExternalSort::releaseBuffer() {
  if (buffer_) ::munmap(buffer_, bufferItems_ * itemLength_);
  buffer_ = nullptr;
  bufferItems_ = 0;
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
  releaseBuffer();
  order_.clear();
  order_.shrink_to_fit();
  open_ = false;
}

void ExternalSort::add(const uint8_t* key, const uint8_t* number) {
  if (!open_ || finishing_) throw IndexError(kSortOutOfMemory, "item added to a closed sort");
  if (itemCount_ == itemsPerRun_) {
    flushRun(false);
    itemCount_ = 0;
  }
  if (itemCount_ == bufferItems_) reserveItems(itemCount_ + 1);
  uint8_t* slot = buffer_ + itemCount_ * itemLength_;
  std::memcpy(slot, key, options_.keyLength);
  if (options_.numberLength) std::memcpy(slot + options_.keyLength, number, options_.numberLength);
  ++itemCount_;
}

void ExternalSort::sortBuffer() {
  order_.resize(itemCount_);
  std::iota(order_.begin(), order_.end(), 0u);
  if (!options_.collation.compare && itemCount_ > 1) {
    sortByPrefix();
    return;
  }
  const uint8_t* base = buffer_;
  // Stable, so that equal keys keep the order in which they were added.
  std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
    return compareItems(base + size_t(a) * itemLength_, base + size_t(b) * itemLength_) < 0;
  });
}

// Byte order only: the keys are sorted by the eight bytes after the part
// that every key shares, held beside their slots, so most comparisons never
// touch the buffer; only keys equal there compare the rest. Ties go by slot,
// which keeps equal keys in the order they were added, as a stable sort does.
void ExternalSort::sortByPrefix() {
  const size_t keyLength = options_.keyLength;
  const uint8_t* base = buffer_;
  size_t skip = keyLength;
  for (size_t i = 1; i < itemCount_ && skip > 0; ++i) {
    const uint8_t* key = base + i * itemLength_;
    size_t n = 0;
    while (n < skip && key[n] == base[n]) ++n;
    skip = n;
  }
  const size_t width = std::min<size_t>(8, keyLength - skip);
  struct Entry {
    uint64_t prefix;
    uint32_t slot;
  };
  std::vector<Entry> entries(itemCount_);
  for (size_t i = 0; i < itemCount_; ++i) {
    const uint8_t* key = base + i * itemLength_ + skip;
    uint64_t prefix = 0;
    for (size_t b = 0; b < width; ++b) prefix = (prefix << 8) | key[b];
    if (width > 0) prefix <<= 8 * (8 - width);
    entries[i] = {prefix, uint32_t(i)};
  }
  const size_t restFrom = skip + width, restLength = keyLength - restFrom;
  const size_t itemLength = itemLength_;
  auto below = [&](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (restLength) {
      int c = std::memcmp(base + size_t(a.slot) * itemLength + restFrom, base + size_t(b.slot) * itemLength + restFrom,
                          restLength);
      if (c != 0) return c < 0;
    }
    return a.slot < b.slot;
  };
  if (options_.descending) {
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
      if (a.prefix != b.prefix) return a.prefix > b.prefix;
      if (restLength) {
        int c = std::memcmp(base + size_t(a.slot) * itemLength + restFrom,
                            base + size_t(b.slot) * itemLength + restFrom, restLength);
        if (c != 0) return c > 0;
      }
      return a.slot < b.slot;
    });
  } else {
    std::sort(entries.begin(), entries.end(), below);
  }
  for (size_t i = 0; i < itemCount_; ++i) order_[i] = entries[i].slot;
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
        std::memcpy(sorted.data() + i * itemLength_, buffer_ + size_t(order_[from + i]) * itemLength_,
                    itemLength_);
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
  releaseBuffer();
  order_.clear();
  order_.shrink_to_fit();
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
    if (nextInMemory_ >= order_.size()) {
      close();
      return nullptr;
    }
    // The slots come in random buffer order: fetching a few ahead hides
    // most of the cache misses from the caller.
    constexpr size_t kAhead = 16;
    if (nextInMemory_ + kAhead < order_.size()) {
      const uint8_t* ahead = buffer_ + size_t(order_[nextInMemory_ + kAhead]) * itemLength_;
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + itemLength_ - 1);
    }
    return buffer_ + size_t(order_[nextInMemory_++]) * itemLength_;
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
