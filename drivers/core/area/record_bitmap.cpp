#include "area/record_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace mxe::driver {

namespace {
uint8_t maskOf(int32_t r) { return uint8_t(0x80u >> ((r - 1) % 8)); }
}  // namespace

RecordBitmap::RecordBitmap(size_t bytes) : bytes_(bytes, 0), allZero_(1) {}

RecordBitmap::RecordBitmap(const RecordBitmap& other)
    : bytes_(other.bytes_), allZero_(0), low_(other.low_), high_(other.high_) {}

RecordBitmap& RecordBitmap::operator=(const RecordBitmap& other) {
  if (this != &other) {
    bytes_ = other.bytes_;
    allZero_ = other.allZero_;
    low_ = other.low_;
    high_ = other.high_;
  }
  return *this;
}

void RecordBitmap::widen(size_t low, size_t high) {
  high = std::min(high, bytes_.size());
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
  // Asked on every move through a query: eight bytes at a time, within the
  // span that may hold a set bit, which shrinks to the first one found.
  const size_t n = std::min(high_, bytes_.size());
  size_t i = low_;
  bool empty = true;
  for (; empty && i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes_.data() + i, 8);
    empty = w == 0;
  }
  if (!empty) i -= 8;
  for (; i < n && bytes_[i] == 0; ++i) {
  }
  empty = i >= n;
  low_ = empty ? 0 : i;
  if (empty) high_ = 0;
  allZero_ = empty ? 1 : 0;
  return allZero_;
}

void RecordBitmap::changeBit(int32_t r, BitOperation op) {
  if (r < 1) return;
  const size_t i = size_t(r - 1) / 8;
  if (i >= bytes_.size()) {
    if (op == kClear) return;  // a bit beyond the bytes is already clear
    if (bytes_.capacity() < 2 * i) bytes_.reserve(2 * i);
    bytes_.resize(i + 1, 0);
  }
  switch (op) {
    case kSet:
      bytes_[i] |= maskOf(r);
      allZero_ = 0;
      widen(i, i + 1);
      break;
    case kToggle:
      bytes_[i] ^= maskOf(r);
      allZero_ = 0;
      widen(i, i + 1);
      break;
    case kClear:
      bytes_[i] &= uint8_t(~maskOf(r));
      break;
  }
}

int RecordBitmap::testBit(int32_t r) const {
  if (r < 1) return 0;
  const size_t i = size_t(r - 1) / 8;
  return i < bytes_.size() ? (bytes_[i] & maskOf(r)) : 0;
}

void RecordBitmap::assignBytes(const uint8_t* source) {
  if (!bytes_.empty()) std::memcpy(bytes_.data(), source, bytes_.size());
  allZero_ = 0;
  spanAll();
}

void RecordBitmap::copyBytes(uint8_t* target) const {
  if (!bytes_.empty()) std::memcpy(target, bytes_.data(), bytes_.size());
}

void RecordBitmap::setAll() {
  std::fill(bytes_.begin(), bytes_.end(), uint8_t(0xFF));
  allZero_ = 0;
  spanAll();
}

void RecordBitmap::invert() {
  for (uint8_t& b : bytes_) b = uint8_t(~b);
  allZero_ = 0;
  spanAll();
}

void RecordBitmap::bitmapOr(const RecordBitmap& b) {
  const size_t n = std::min(bytes_.size(), b.bytes_.size());
  for (size_t i = 0; i < n; ++i) bytes_[i] |= b.bytes_[i];
  allZero_ = 0;
  widen(b.low_, std::min(b.high_, n));
}

void RecordBitmap::bitmapAnd(const RecordBitmap& b) {
  // Only clears bits: the span stays a bound.
  const size_t n = std::min(bytes_.size(), b.bytes_.size());
  for (size_t i = 0; i < n; ++i) bytes_[i] &= b.bytes_[i];
  allZero_ = 0;
}

void RecordBitmap::bitmapXor(const RecordBitmap& b) {
  const size_t n = std::min(bytes_.size(), b.bytes_.size());
  for (size_t i = 0; i < n; ++i) bytes_[i] ^= b.bytes_[i];
  allZero_ = 0;
  widen(b.low_, std::min(b.high_, n));
}

int32_t RecordBitmap::countSet(int32_t records) const {
  if (records < 1) return 0;
  const size_t full = std::min({bytes_.size(), size_t(records) / 8, high_});
  int32_t n = 0;
  size_t i = std::min(low_, full);
  for (; i + 8 <= full; i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes_.data() + i, 8);
    // A query's bitmap is mostly clear words, which need no count.
    if (w != 0) n += std::popcount(w);
  }
  for (; i < full; ++i) n += std::popcount(bytes_[i]);
  for (int32_t r = int32_t(std::min(bytes_.size(), size_t(records) / 8) * 8) + 1;
       r <= records && size_t(r - 1) / 8 < bytes_.size(); ++r)
    if (testBit(r)) ++n;
  return n;
}

int32_t RecordBitmap::nextSet(int32_t r, int32_t limit) const {
  // Only the span may hold set bits.
  limit = std::min<int64_t>(limit, int64_t(std::min(high_, bytes_.size())) * 8);
  for (int32_t next = std::max<int64_t>(std::max(r, 0) + 1, int64_t(low_) * 8 + 1); next <= limit;) {
    const size_t i = size_t(next - 1) / 8;
    if ((next - 1) % 64 == 0 && i + 8 <= bytes_.size()) {
      uint64_t w;
      std::memcpy(&w, bytes_.data() + i, 8);
      if (w == 0) {
        next += 64;
        continue;
      }
    }
    if ((next - 1) % 8 == 0 && bytes_[i] == 0) {
      next += 8;
      continue;
    }
    if (bytes_[i] & maskOf(next)) return next;
    ++next;
  }
  return 0;
}

}  // namespace mxe::driver
