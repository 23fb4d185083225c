/*
 * Stores a set of record numbers as fixed-size blocks that get storage only when one of their bits
 * is first set, and tracks a byte span [low_, high_) outside which no bit is set. Setting and
 * toggling bits, and OR or XOR, widen the span. isEmpty narrows it after a scan, and scans and
 * moves look only inside it. allZero_ caches a proven empty answer until a bit may be set again.
 * Whole-table operations (assignBytes, setAll, invert) give every block storage and widen the span
 * to all bytes.
 */
#include "area/record_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace mxe::driver {

namespace {
// Record 1 maps to 0x80 and record 8 to 0x01 of byte 0; record 9 maps to 0x80 of byte 1.
uint8_t maskOf(int32_t r) { return uint8_t(0x80u >> ((r - 1) % 8)); }
}  // namespace

// Blocks start null and the span is empty (low_ = high_ = 0), so a new bitmap allocates nothing
// until a bit is set.
RecordBitmap::RecordBitmap(size_t bytes) : blocks_(blocksFor(bytes)), size_(bytes), allZero_(1) {}

// allZero_ starts at 0 here: a copy is not assumed empty until isEmpty has scanned it. Only blocks
// the source allocated are copied, and each is copied whole, including its zero bytes past size_.
RecordBitmap::RecordBitmap(const RecordBitmap& other)
    : blocks_(other.blocks_.size()), size_(other.size_), allZero_(0), low_(other.low_), high_(other.high_) {
  for (size_t b = 0; b < blocks_.size(); ++b) {
    if (!other.blocks_[b]) continue;
    blocks_[b] = std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes);
    std::memcpy(blocks_[b].get(), other.blocks_[b].get(), kBlockBytes);
  }
}

// The source is left with no blocks, zero bytes and an empty span, and it counts as empty.
RecordBitmap::RecordBitmap(RecordBitmap&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      size_(std::exchange(other.size_, 0)),
      allZero_(std::exchange(other.allZero_, 1)),
      low_(std::exchange(other.low_, 0)),
      high_(std::exchange(other.high_, 0)) {
  other.blocks_.clear();
}

// The temporary copy reports not-empty, so the source's cached answer is restored after the move
// to avoid a rescan.
RecordBitmap& RecordBitmap::operator=(const RecordBitmap& other) {
  if (this != &other) {
    *this = RecordBitmap(other);
    allZero_ = other.allZero_;
  }
  return *this;
}

// Leaves the source in the same empty, zero-size state as the move constructor does.
RecordBitmap& RecordBitmap::operator=(RecordBitmap&& other) noexcept {
  if (this != &other) {
    blocks_ = std::move(other.blocks_);
    other.blocks_.clear();
    size_ = std::exchange(other.size_, 0);
    allZero_ = std::exchange(other.allZero_, 1);
    low_ = std::exchange(other.low_, 0);
    high_ = std::exchange(other.high_, 0);
  }
  return *this;
}

// make_unique value-initializes the array, so a new block reads as all zero. This is what lets
// unallocated blocks stand for zero bytes.
uint8_t& RecordBitmap::touch(size_t i) {
  Block& block = blocks_[i / kBlockBytes];
  if (!block) block = std::make_unique<uint8_t[]>(kBlockBytes);  // cleared
  return block[i % kBlockBytes];
}

void RecordBitmap::allocateAll() {
  for (Block& block : blocks_)
    if (!block) block = std::make_unique<uint8_t[]>(kBlockBytes);
}

template <class Visit>
void RecordBitmap::forEachStoredPiece(size_t from, size_t to, Visit visit) const {
  while (from < to) {
    const size_t b = from / kBlockBytes;
    const size_t end = std::min(to, (b + 1) * kBlockBytes);
    if (const uint8_t* block = blocks_[b].get())
      if (visit(block + (from - b * kBlockBytes), end - from, from)) return;
    from = end;
  }
}

// Null blocks are skipped by forEachStoredPiece, so a sparse bitmap costs a scan of its allocated
// blocks only.
size_t RecordBitmap::firstNonZero(size_t from, size_t to) const {
  size_t found = to;
  forEachStoredPiece(from, to, [&](const uint8_t* bytes, size_t n, size_t at) {
    // Eight bytes at a time; a word never reaches past its piece.
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, bytes + i, 8);
      // A non-zero word stops the word loop, and the byte loop then finds the exact byte within
      // it.
      if (w != 0) break;
    }
    for (; i < n; ++i) {
      if (bytes[i] != 0) {
        found = at + i;
        return true;
      }
    }
    return false;
  });
  return found;
}

// Bounds are clipped to size_. An empty current span is replaced outright rather than merged, so a
// stale low_ of 0 does not stretch the span.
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

// When the scan finds byte i, low_ moves up to i, so later calls start there. When nothing is
// found, the span collapses to empty and the cached answer stays until the next set, toggle or
// combine.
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
  // Clearing a bit beyond the bytes returns early. Setting record 20 on a 1-byte bitmap makes i =
  // 2, so size_ becomes 3, and byte 2 already reads zero in the existing block.
  if (i >= size_) {
    if (op == kClear) return;  // a bit beyond the bytes is already clear
    // The new bytes of the last block are zero already; new blocks have no storage.
    blocks_.resize(blocksFor(i + 1));
    size_ = i + 1;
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
    // Clearing neither shrinks the span nor resets allZero_, so the next isEmpty call rescans.
    case kClear:
      // A block never touched holds no set bit.
      if (Block& block = blocks_[i / kBlockBytes]) block[i % kBlockBytes] &= uint8_t(~maskOf(r));
      break;
  }
}

// Reads through byteAt, so a bit in a block that has no storage reads as clear.
int RecordBitmap::testBit(int32_t r) const {
  if (r < 1) return 0;
  const size_t i = size_t(r - 1) / 8;
  return i < size_ ? (byteAt(i) & maskOf(r)) : 0;
}

// Only size_ bytes are copied. The tail of the last block keeps its zero bytes.
void RecordBitmap::assignBytes(const uint8_t* source) {
  allocateAll();
  for (size_t at = 0; at < size_; at += kBlockBytes)
    std::memcpy(blocks_[at / kBlockBytes].get(), source + at, std::min(kBlockBytes, size_ - at));
  allZero_ = 0;
  spanAll();
}

void RecordBitmap::copyBytes(uint8_t* target) const {
  for (size_t at = 0; at < size_; at += kBlockBytes) {
    const size_t n = std::min(kBlockBytes, size_ - at);
    if (const uint8_t* block = blocks_[at / kBlockBytes].get()) std::memcpy(target + at, block, n);
    else std::memset(target + at, 0, n);
  }
}

// Only bytes below size_ are filled, which keeps the zero tail that growth relies on.
void RecordBitmap::setAll() {
  allocateAll();
  for (size_t at = 0; at < size_; at += kBlockBytes)
    std::memset(blocks_[at / kBlockBytes].get(), 0xFF, std::min(kBlockBytes, size_ - at));
  allZero_ = 0;
  spanAll();
}

// The loop stops at size_, so bits past the last byte in use stay clear.
void RecordBitmap::invert() {
  allocateAll();
  for (size_t at = 0; at < size_; at += kBlockBytes) {
    uint8_t* block = blocks_[at / kBlockBytes].get();
    for (size_t i = 0; i < std::min(kBlockBytes, size_ - at); ++i) block[i] = uint8_t(~block[i]);
  }
  allZero_ = 0;
  spanAll();
}

// For records = 10: first = 10, byte 1 keeps mask 0xC0 (records 9 and 10), and bytes 2 onward are
// zeroed in their allocated blocks.
void RecordBitmap::clearAfter(int32_t records) {
  const size_t first = records < 0 ? 0 : size_t(records);  // the bit index of record records + 1
  if (first >= size_ * 8) return;
  const size_t byte = first / 8;
  if (first % 8 != 0) {
    if (Block& block = blocks_[byte / kBlockBytes]) block[byte % kBlockBytes] &= uint8_t(0xFF00u >> (first % 8));
  }
  const size_t from = first % 8 != 0 ? byte + 1 : byte;
  for (size_t at = from; at < size_;) {
    const size_t end = std::min(size_, (at / kBlockBytes + 1) * kBlockBytes);
    if (Block& block = blocks_[at / kBlockBytes]) std::memset(block.get() + at % kBlockBytes, 0, end - at);
    at = end;
  }
}

// Blocks are aligned the same way in both bitmaps, so block index `index` covers the same bytes in
// each.
void RecordBitmap::combine(const RecordBitmap& b, Combine how) {
  const size_t n = std::min(size_, b.size_);
  for (size_t at = 0; at < n; at += kBlockBytes) {
    const size_t index = at / kBlockBytes, count = std::min(n - at, kBlockBytes);
    const uint8_t* theirs = b.blocks_[index].get();
    Block& ours = blocks_[index];
    if (!theirs) {
      // b's bytes here are zero: OR and XOR change nothing, AND clears.
      if (how == Combine::kAnd && ours) std::memset(ours.get(), 0, count);
      continue;
    }
    // A new block is needed only for OR or XOR, since it starts zero before b's bits are merged
    // in.
    if (!ours) {
      if (how == Combine::kAnd) continue;  // zero stays zero
      ours = std::make_unique<uint8_t[]>(kBlockBytes);
    }
    uint8_t* a = ours.get();
    switch (how) {
      case Combine::kOr:
        for (size_t i = 0; i < count; ++i) a[i] |= theirs[i];
        break;
      case Combine::kAnd:
        for (size_t i = 0; i < count; ++i) a[i] &= theirs[i];
        break;
      case Combine::kXor:
        for (size_t i = 0; i < count; ++i) a[i] ^= theirs[i];
        break;
    }
  }
  // allZero_ is reset unconditionally, so the next isEmpty call decides by scanning.
  allZero_ = 0;
  // AND only clears bits: the span stays a bound.
  if (how != Combine::kAnd) widen(b.low_, std::min(b.high_, n));
}

void RecordBitmap::bitmapOr(const RecordBitmap& b) { combine(b, Combine::kOr); }
void RecordBitmap::bitmapAnd(const RecordBitmap& b) { combine(b, Combine::kAnd); }
void RecordBitmap::bitmapXor(const RecordBitmap& b) { combine(b, Combine::kXor); }

// Whole bytes are counted inside the span only, then the leftover records of a partial byte are
// tested one by one. For records = 10, byte 0 is popcounted, then records 9 and 10 are tested.
int32_t RecordBitmap::countSet(int32_t records) const {
  if (records < 1) return 0;
  const size_t whole = std::min(size_, size_t(records) / 8);
  const size_t full = std::min(whole, high_);
  int32_t n = 0;
  forEachStoredPiece(std::min(low_, full), full, [&](const uint8_t* bytes, size_t count, size_t) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
      uint64_t w;
      std::memcpy(&w, bytes + i, 8);
      // A query's bitmap is mostly clear words, which need no count.
      if (w != 0) n += std::popcount(w);
    }
    for (; i < count; ++i) n += std::popcount(bytes[i]);
    return false;
  });
  for (int32_t r = int32_t(whole * 8) + 1; r <= records && size_t(r - 1) / 8 < size_; ++r)
    if (testBit(r)) ++n;
  return n;
}

// The search starts at the later of r + 1 and the span's first record, and ends at the earlier of
// limit and the span's last record.
int32_t RecordBitmap::nextSet(int32_t r, int32_t limit) const {
  // Only the span may hold set bits.
  const size_t end = std::min(high_, size_);
  const int64_t last = std::min<int64_t>(limit, int64_t(end) * 8);
  const int64_t next = std::max<int64_t>(int64_t(std::max(r, 0)) + 1, int64_t(low_) * 8 + 1);
  if (next > last) return 0;
  size_t i = size_t(next - 1) / 8;
  // For r = 5, next is 6 and the mask is 0xFF >> 5 = 0x07, which covers records 6 to 8 of byte 0.
  uint8_t bits = uint8_t(byteAt(i) & (0xFFu >> ((next - 1) % 8)));  // the bits from `next` on
  if (bits == 0) {
    const size_t stop = std::min(end, size_t((last - 1) / 8) + 1);
    i = firstNonZero(i + 1, stop);
    if (i >= stop) return 0;
    bits = byteAt(i);
  }
  // The leading zeros give the bit's place in the byte: bits 0x04 in byte 0 give 5 zeros, so
  // record 6.
  const int64_t found = int64_t(i) * 8 + std::countl_zero(bits) + 1;
  return found <= last ? int32_t(found) : 0;
}

}  // namespace mxe::driver
