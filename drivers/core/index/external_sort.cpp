#include "core/index/external_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/index/index_error.h"

namespace mxe::index {

namespace {
// Words of key bytes are read with their first byte lowest.
static_assert(std::endian::native == std::endian::little);
// Merge windows share this much memory when the runs do not fit whole.
constexpr uint64_t kMergeMemory = 1 << 20;
// Sorted runs go to the file through a buffer of this size.
constexpr size_t kRunWriteBytes = 256 << 10;

uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Unsigned byte order, eight bytes a step: the merge compares a key with
// every run's for each item, mostly past a part all keys share.
int compareBytes(const uint8_t* a, const uint8_t* b, size_t length) {
  size_t n = 0;
  for (; n + 8 <= length; n += 8) {
    const uint64_t x = load64(a + n), y = load64(b + n);
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
  }
  for (; n < length; ++n)
    if (a[n] != b[n]) return a[n] < b[n] ? -1 : 1;
  return 0;
}
}  // namespace

ExternalSort::ExternalSort(const SortOptions& options, uint64_t expectedItems) : options_(options) {
  itemLength_ = options.keyLength + options.numberLength;
  if (itemLength_ == 0 || options.keyLength == 0 || itemLength_ > options.runBufferBytes)
    throw IndexError(kSortOutOfMemory, "no run layout fits items of " + std::to_string(itemLength_) + " bytes");
  // Beside its bytes an item takes its entry in the sort order, and the
  // sort takes some scratch room.
  constexpr size_t kScratchBytes = kPrefixScratchEntries * sizeof(PrefixEntry);
  itemsPerRun_ = std::min(options.runBufferBytes / itemLength_,
                          (kMaxSortBytes - kScratchBytes) / (itemLength_ + sizeof(PrefixEntry)));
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
  if (!items_.reserve(itemsPerRun_ * itemLength_) ||
      !entries_.reserve((itemsPerRun_ + scratchEntries()) * sizeof(PrefixEntry))) {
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
  const int c = options_.collation.compare ? options_.collation(a, b, options_.keyLength)
                                           : compareBytes(a, b, options_.keyLength);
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
  sortPrefixEntries(order_, itemCount_, rest, order_ + itemsPerRun_, scratchEntries());
}

namespace {

// How many of the first `length` bytes a and b share.
size_t sharedFront(const uint8_t* a, const uint8_t* b, size_t length) {
  size_t n = 0;
  for (; n + 8 <= length; n += 8)
    if (const uint64_t x = load64(a + n) ^ load64(b + n)) return n + size_t(__builtin_ctzll(x)) / 8;
  while (n < length && a[n] == b[n]) ++n;
  return n;
}

// How many of the bytes before `end` a and b share, at most `length`.
size_t sharedBack(const uint8_t* a, const uint8_t* b, size_t end, size_t length) {
  size_t n = 0;
  for (; n + 8 <= length; n += 8)
    if (const uint64_t x = load64(a + end - n - 8) ^ load64(b + end - n - 8)) return n + size_t(__builtin_clzll(x)) / 8;
  while (n < length && a[end - 1 - n] == b[end - 1 - n]) ++n;
  return n;
}

}  // namespace

// The item as it goes into a run after `previous` (null for the first);
// returns the bytes written, at most maxEncoded().
size_t ExternalSort::encodeItem(uint8_t* out, const uint8_t* item, const uint8_t* previous) const {
  const size_t keyLength = options_.keyLength;
  size_t front = 0, back = 0;
  if (previous) {
    front = sharedFront(item, previous, keyLength);
    back = sharedBack(item, previous, keyLength, keyLength - front);
  }
  uint8_t* p = out;
  for (size_t count : {front, back}) {
    if (keyLength > 255) *p++ = uint8_t(count >> 8);
    *p++ = uint8_t(count);
  }
  const size_t middle = keyLength - front - back;
  std::memcpy(p, item + front, middle);
  p += middle;
  std::memcpy(p, item + keyLength, options_.numberLength);
  return size_t(p - out) + options_.numberLength;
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
  if (last) {
    // The last run joins the merge from where it lies: its items never go
    // through the file.
    nextInMemory_ = 0;
    prepareMerge();
    return;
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
  run.start = runs_.empty() ? 0 : runs_.back().start + runs_.back().length;
  run.items = itemCount_;
  std::vector<uint8_t> encoded(kRunWriteBytes + maxEncoded());
  uint64_t at = run.start;
  size_t used = 0;
  try {
    const uint8_t* previous = nullptr;
    // The slots come in random buffer order: fetching a few ahead hides
    // most of the cache misses.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < itemCount_; ++i) {
      if (i + kAhead < itemCount_) {
        const uint8_t* ahead = item(order_[i + kAhead].slot);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + itemLength_ - 1);
      }
      const uint8_t* next = item(order_[i].slot);
      used += encodeItem(encoded.data() + used, next, previous);
      previous = next;
      if (used >= kRunWriteBytes || i + 1 == itemCount_) {
        file_->writeAt(at, encoded.data(), used);
        at += used;
        used = 0;
      }
    }
  } catch (const os::OsError& e) {
    close();
    throw IndexError(kFileWriteError, e.what());
  }
  run.length = at - run.start;
  runs_.push_back(std::move(run));
}

void ExternalSort::prepareMerge() {
  const size_t windowBytes = std::max<size_t>(size_t(kMergeMemory / runs_.size()), 2 * maxEncoded());
  try {
    for (auto& run : runs_) {
      run.window.resize(size_t(std::min<uint64_t>(windowBytes, std::max<uint64_t>(run.length, maxEncoded()))));
      run.current.resize(itemLength_);
      advanceRun(run);
    }
  } catch (...) {
    close();
    throw;
  }
}

// Keeps the bytes not yet decoded and reads on after them; false on a short read.
bool ExternalSort::fillRun(Run& run) {
  const size_t kept = run.filled - run.position;
  std::memmove(run.window.data(), run.window.data() + run.position, kept);
  run.position = 0;
  run.filled = kept;
  const size_t want = size_t(std::min<uint64_t>(run.window.size() - kept, run.length - run.consumed));
  if (want == 0) return true;
  const size_t got = file_->readAt(run.start + run.consumed, run.window.data() + kept, want);
  run.consumed += got;
  run.filled += got;
  return got == want;
}

// Decodes the run's next item over the one before it; false when the run's
// bytes do not hold one.
bool ExternalSort::decodeItem(Run& run) {
  if (run.filled - run.position < maxEncoded() && run.consumed < run.length && !fillRun(run)) return false;
  const size_t keyLength = options_.keyLength;
  const uint8_t* p = run.window.data() + run.position;
  const uint8_t* end = run.window.data() + run.filled;
  if (size_t(end - p) < 2 * countBytes()) return false;
  size_t counts[2];
  for (size_t& count : counts) {
    count = *p++;
    if (countBytes() == 2) count = (count << 8) | *p++;
  }
  const size_t front = counts[0], back = counts[1];
  if (front + back > keyLength) return false;
  const size_t middle = keyLength - front - back;
  if (size_t(end - p) < middle + options_.numberLength) return false;
  std::memcpy(run.current.data() + front, p, middle);
  std::memcpy(run.current.data() + keyLength, p + middle, options_.numberLength);
  run.position = size_t(p + middle + options_.numberLength - run.window.data());
  return true;
}

// Moves the run on to its next item, or ends it. Throws IndexError(2100).
void ExternalSort::advanceRun(Run& run) {
  run.live = run.items > 0;
  if (!run.live) return;
  try {
    if (!decodeItem(run)) throw IndexError(kFileReadError, "sort run cannot be read");
  } catch (const os::OsError& e) {
    throw IndexError(kFileReadError, e.what());
  }
  --run.items;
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
    try {
      advanceRun(runs_[size_t(lastRun_)]);
    } catch (...) {
      close();
      throw;
    }
  } else if (lastRun_ == kMemoryRun) {
    ++nextInMemory_;
  }
  // The smallest current item; among equal keys the lower run wins, so items
  // added earlier come first.
  int best = -1;
  const uint8_t* smallest = nullptr;
  for (size_t r = 0; r < runs_.size(); ++r) {
    const Run& run = runs_[r];
    if (run.live && (!smallest || compareItems(run.current.data(), smallest) < 0)) {
      best = int(r);
      smallest = run.current.data();
    }
  }
  // The run in memory holds the items added last: it wins no tie.
  if (nextInMemory_ < itemCount_) {
    constexpr size_t kAhead = 16;
    if (nextInMemory_ + kAhead < itemCount_) __builtin_prefetch(item(order_[nextInMemory_ + kAhead].slot));
    const uint8_t* candidate = item(order_[nextInMemory_].slot);
    if (!smallest || compareItems(candidate, smallest) < 0) {
      best = kMemoryRun;
      smallest = candidate;
    }
  }
  if (!smallest) {
    close();
    return nullptr;
  }
  lastRun_ = best;
  return smallest;
}

}  // namespace mxe::index
