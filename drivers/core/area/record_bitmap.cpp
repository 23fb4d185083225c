#include "area/record_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace mxe::driver {

namespace {
uint8_t maskOf(int32_t r) { return uint8_t(0x80u >> ((r - 1) % 8)); }

size_t liveWordsFor(size_t blocks) { return (blocks + 63) / 64; }
}  // namespace

RecordBitmap::RecordBitmap(size_t bytes)
    : storage_(std::make_unique_for_overwrite<uint8_t[]>(blocksFor(bytes) * kBlockBytes)),
      live_(liveWordsFor(blocksFor(bytes)), 0),
      capacity_(blocksFor(bytes) * kBlockBytes),
      size_(bytes),
      allZero_(1) {}

RecordBitmap::RecordBitmap(const RecordBitmap& other)
    : storage_(std::make_unique_for_overwrite<uint8_t[]>(other.capacity_)),
      live_(other.live_),
      capacity_(other.capacity_),
      size_(other.size_),
      allZero_(0),
      low_(other.low_),
      high_(other.high_) {
  for (size_t block = 0; block < capacity_ / kBlockBytes; ++block)
    if (live(block))
      std::memcpy(storage_.get() + block * kBlockBytes, other.storage_.get() + block * kBlockBytes, kBlockBytes);
}

RecordBitmap::RecordBitmap(RecordBitmap&& other) noexcept
    : storage_(std::move(other.storage_)),
      live_(std::move(other.live_)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      allZero_(std::exchange(other.allZero_, 1)),
      low_(std::exchange(other.low_, 0)),
      high_(std::exchange(other.high_, 0)) {
  other.live_.clear();
}

RecordBitmap& RecordBitmap::operator=(const RecordBitmap& other) {
  if (this != &other) {
    *this = RecordBitmap(other);
    allZero_ = other.allZero_;
  }
  return *this;
}

RecordBitmap& RecordBitmap::operator=(RecordBitmap&& other) noexcept {
  if (this != &other) {
    storage_ = std::move(other.storage_);
    live_ = std::move(other.live_);
    other.live_.clear();
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    allZero_ = std::exchange(other.allZero_, 1);
    low_ = std::exchange(other.low_, 0);
    high_ = std::exchange(other.high_, 0);
  }
  return *this;
}

uint8_t& RecordBitmap::touch(size_t i) {
  const size_t block = i / kBlockBytes;
  if (!live(block)) {
    std::memset(storage_.get() + block * kBlockBytes, 0, kBlockBytes);
    markLive(block);
  }
  return storage_[i];
}

void RecordBitmap::materialise() const {
  for (size_t block = 0; block < blocksFor(size_); ++block) {
    if (live(block)) continue;
    std::memset(storage_.get() + block * kBlockBytes, 0, kBlockBytes);
    markLive(block);
  }
}

void RecordBitmap::markAllLive() {
  const size_t blocks = blocksFor(size_);
  if (blocks == 0) return;
  std::memset(storage_.get() + size_, 0, blocks * kBlockBytes - size_);
  for (size_t w = 0; w < blocks / 64; ++w) live_[w] = ~uint64_t(0);
  if (blocks % 64) live_[blocks / 64] |= (uint64_t(1) << (blocks % 64)) - 1;
}

size_t RecordBitmap::firstNonZero(size_t from, size_t to) const {
  const uint8_t* bytes = storage_.get();
  while (from < to) {
    const size_t block = from / kBlockBytes;
    const size_t end = std::min(to, (block + 1) * kBlockBytes);
    if (!live(block)) {
      from = end;
      continue;
    }
    // Eight bytes at a time; a word never reaches past its block.
    for (; from + 8 <= end; from += 8) {
      uint64_t w;
      std::memcpy(&w, bytes + from, 8);
      if (w != 0) break;
    }
    for (; from < end; ++from)
      if (bytes[from] != 0) return from;
  }
  return to;
}

void RecordBitmap::grow(size_t bytes) {
  const size_t needed = blocksFor(bytes) * kBlockBytes;
  if (needed > capacity_) {
    // Doubling keeps a run of appended bits from copying the bytes each time.
    const size_t capacity = std::max(needed, 2 * capacity_);
    auto storage = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    for (size_t block = 0; block < capacity_ / kBlockBytes; ++block)
      if (live(block))
        std::memcpy(storage.get() + block * kBlockBytes, storage_.get() + block * kBlockBytes, kBlockBytes);
    storage_ = std::move(storage);
    live_.resize(liveWordsFor(capacity / kBlockBytes), 0);
    capacity_ = capacity;
  }
  // The new bytes of a live last block are zero already.
  size_ = bytes;
}

void RecordBitmap::widen(size_t low, size_t high) {
  high = std::min(high, size_);
  if (low >= high) return;
  if (low_ >= high_) {
    low_ = low, high_ = high;
    return;
  }
  low_ = std::min(low_, low);
  high_ = std::max(high_, high);
}

int RecordBitmap::isEmpty() {
  if (allZero_) return 1;
  // Asked on every move through a query: only within the span that may hold
  // a set bit, which shrinks to the first one found.
  const size_t n = std::min(high_, size_);
  const size_t i = firstNonZero(std::min(low_, n), n);
  const bool empty = i >= n;
  low_ = empty ? 0 : i;
  if (empty) high_ = 0;
  allZero_ = empty ? 1 : 0;
  return allZero_;
}

void RecordBitmap::changeBit(int32_t r, BitOperation op) {
  if (r < 1) return;
  const size_t i = size_t(r - 1) / 8;
  if (i >= size_) {
    if (op == kClear) return;  // a bit beyond the bytes is already clear
    grow(i + 1);
  }
  switch (op) {
    case kSet:
      touch(i) |= maskOf(r);
      allZero_ = 0;
      widen(i, i + 1);
      break;
    case kToggle:
      touch(i) ^= maskOf(r);
      allZero_ = 0;
      widen(i, i + 1);
      break;
    case kClear:
      // A block never touched holds no set bit.
      if (live(i / kBlockBytes)) storage_[i] &= uint8_t(~maskOf(r));
      break;
  }
}

int RecordBitmap::testBit(int32_t r) const {
  if (r < 1) return 0;
  const size_t i = size_t(r - 1) / 8;
  return i < size_ ? (byteAt(i) & maskOf(r)) : 0;
}

void RecordBitmap::assignBytes(const uint8_t* source) {
  markAllLive();
  if (size_ != 0) std::memcpy(storage_.get(), source, size_);
  allZero_ = 0;
  spanAll();
}

void RecordBitmap::copyBytes(uint8_t* target) const {
  for (size_t at = 0; at < size_; at += kBlockBytes) {
    const size_t n = std::min(kBlockBytes, size_ - at);
    if (live(at / kBlockBytes)) std::memcpy(target + at, storage_.get() + at, n);
    else std::memset(target + at, 0, n);
  }
}

const uint8_t* RecordBitmap::data() const {
  materialise();
  return storage_.get();
}

void RecordBitmap::setAll() {
  markAllLive();
  if (size_ != 0) std::memset(storage_.get(), 0xFF, size_);
  allZero_ = 0;
  spanAll();
}

void RecordBitmap::invert() {
  materialise();
  for (size_t i = 0; i < size_; ++i) storage_[i] = uint8_t(~storage_[i]);
  allZero_ = 0;
  spanAll();
}

void RecordBitmap::combine(const RecordBitmap& b, Combine how) {
  const size_t n = std::min(size_, b.size_);
  for (size_t at = 0; at < n; at += kBlockBytes) {
    const size_t block = at / kBlockBytes, end = std::min(n, at + kBlockBytes);
    if (!b.live(block)) {
      // b's bytes here are zero: OR and XOR change nothing, AND clears.
      if (how == Combine::kAnd && live(block)) std::memset(storage_.get() + at, 0, end - at);
      continue;
    }
    if (how == Combine::kAnd && !live(block)) continue;  // zero stays zero
    touch(at);
    uint8_t* a = storage_.get();
    const uint8_t* s = b.storage_.get();
    switch (how) {
      case Combine::kOr:
        for (size_t i = at; i < end; ++i) a[i] |= s[i];
        break;
      case Combine::kAnd:
        for (size_t i = at; i < end; ++i) a[i] &= s[i];
        break;
      case Combine::kXor:
        for (size_t i = at; i < end; ++i) a[i] ^= s[i];
        break;
    }
  }
  allZero_ = 0;
  // AND only clears bits: the span stays a bound.
  if (how != Combine::kAnd) widen(b.low_, std::min(b.high_, n));
}

void RecordBitmap::bitmapOr(const RecordBitmap& b) { combine(b, Combine::kOr); }
void RecordBitmap::bitmapAnd(const RecordBitmap& b) { combine(b, Combine::kAnd); }
void RecordBitmap::bitmapXor(const RecordBitmap& b) { combine(b, Combine::kXor); }

int32_t RecordBitmap::countSet(int32_t records) const {
  if (records < 1) return 0;
  const size_t whole = std::min(size_, size_t(records) / 8);
  const size_t full = std::min(whole, high_);
  const uint8_t* bytes = storage_.get();
  int32_t n = 0;
  for (size_t i = std::min(low_, full); i < full;) {
    const size_t block = i / kBlockBytes;
    const size_t end = std::min(full, (block + 1) * kBlockBytes);
    if (!live(block)) {
      i = end;
      continue;
    }
    for (; i + 8 <= end; i += 8) {
      uint64_t w;
      std::memcpy(&w, bytes + i, 8);
      // A query's bitmap is mostly clear words, which need no count.
      if (w != 0) n += std::popcount(w);
    }
    for (; i < end; ++i) n += std::popcount(bytes[i]);
  }
  for (int32_t r = int32_t(whole * 8) + 1; r <= records && size_t(r - 1) / 8 < size_; ++r)
    if (testBit(r)) ++n;
  return n;
}

int32_t RecordBitmap::nextSet(int32_t r, int32_t limit) const {
  // Only the span may hold set bits.
  const size_t end = std::min(high_, size_);
  const int64_t last = std::min<int64_t>(limit, int64_t(end) * 8);
  const int64_t next = std::max<int64_t>(int64_t(std::max(r, 0)) + 1, int64_t(low_) * 8 + 1);
  if (next > last) return 0;
  size_t i = size_t(next - 1) / 8;
  uint8_t bits = uint8_t(byteAt(i) & (0xFFu >> ((next - 1) % 8)));  // the bits from `next` on
  if (bits == 0) {
    const size_t stop = std::min(end, size_t((last - 1) / 8) + 1);
    i = firstNonZero(i + 1, stop);
    if (i >= stop) return 0;
    bits = storage_[i];
  }
  const int64_t found = int64_t(i) * 8 + std::countl_zero(bits) + 1;
  return found <= last ? int32_t(found) : 0;
}

}  // namespace mxe::driver
