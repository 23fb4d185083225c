// A set of record numbers of one table, one bit per record: record r lives
// in byte (r - 1) / 8 under the mask 0x80 >> ((r - 1) % 8). Bitmap files
// hold exactly these bytes. Bits beyond the bytes in use read as clear.
// A query often selects a few records of a large table, once per statement:
// - the bytes are kept in blocks, and a block is allocated (cleared) only
//   when a bit in it is first set; a block never touched has no storage and
//   reads as zero, so a new bitmap costs neither clearing nor allocating the
//   whole table's bytes;
// - the bitmap keeps the span of bytes where set bits may lie, so that scans
//   and moves through it touch only that span, not every byte of the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mxe::driver {

class RecordBitmap {
 public:
  // A bitmap of `bytes` zero bytes, known to be empty.
  explicit RecordBitmap(size_t bytes);
  RecordBitmap(const RecordBitmap& other);
  RecordBitmap(RecordBitmap&& other) noexcept;
  RecordBitmap& operator=(const RecordBitmap& other);
  RecordBitmap& operator=(RecordBitmap&& other) noexcept;
  virtual ~RecordBitmap() = default;

  // The byte count a bitmap for a table of `records` records starts with.
  static size_t bytesFor(int32_t records) { return records < 1 ? 1 : size_t(records - 1) / 8 + 1; }

  enum BitOperation { kSet = 0, kToggle = 1, kClear = 2 };

  // 1 when no bit is set; remembers a scan's answer until a bit may be set.
  int isEmpty();
  // Sets, toggles or clears record r's bit, growing the bytes to reach it.
  // Record numbers below 1 are ignored.
  void changeBit(int32_t r, BitOperation op);
  // Non-zero when r's bit is set; 0 for any r outside the bytes.
  int testBit(int32_t r) const;
  // Fills every byte in use from `source` (which holds at least size() bytes).
  void assignBytes(const uint8_t* source);
  void copyBytes(uint8_t* target) const;
  void setAll();
  void invert();
  // Clears the bits of every record after `records` (bytes stay in use).
  void clearAfter(int32_t records);
  // a := a op b over the shorter length; a's bytes beyond b stay as they are.
  void bitmapOr(const RecordBitmap& b);
  void bitmapAnd(const RecordBitmap& b);
  void bitmapXor(const RecordBitmap& b);
  // The number of set bits for records 1..records.
  int32_t countSet(int32_t records) const;
  // The next set record after r (0 none) within 1..limit.
  int32_t nextSet(int32_t r, int32_t limit) const;

  size_t size() const { return size_; }

  // Bytes per block: 4096 records; a block comes from the allocator's quick
  // path for small sizes, as a table's whole bytes would not.
  static constexpr size_t kBlockBytes = 512;

 private:
  enum class Combine { kOr, kAnd, kXor };
  using Block = std::unique_ptr<uint8_t[]>;

  static size_t blocksFor(size_t bytes) { return (bytes + kBlockBytes - 1) / kBlockBytes; }
  // Byte i (below size_) for writing: its block is allocated cleared when first touched.
  uint8_t& touch(size_t i);
  uint8_t byteAt(size_t i) const {
    const Block& block = blocks_[i / kBlockBytes];
    return block ? block[i % kBlockBytes] : 0;
  }
  // Gives every block storage, cleared where there was none.
  void allocateAll();
  // Calls visit(bytes, count, at) for each piece of bytes [from, to) that a
  // block holds (the others are zero), `bytes` pointing at byte `at`, until
  // visit returns true.
  template <class Visit>
  void forEachStoredPiece(size_t from, size_t to, Visit visit) const;
  // The first non-zero byte in [from, to), `to` when there is none.
  size_t firstNonZero(size_t from, size_t to) const;
  void combine(const RecordBitmap& b, Combine how);

  // Every set bit lies in bytes [low_, high_); an empty span when low_ >= high_.
  // The span may be wider than the bits (a cleared bit does not shrink it).
  void widen(size_t low, size_t high);
  void spanAll() { low_ = 0, high_ = size_; }

  // Byte i lives in blocks_[i / kBlockBytes] at i % kBlockBytes; null blocks
  // are zero. The bytes of the last block past size_ are zero: growth relies on it.
  std::vector<Block> blocks_;
  size_t size_ = 0;  // bytes in use
  int32_t allZero_ = 1;
  size_t low_ = 0, high_ = 0;
};

}  // namespace mxe::driver
