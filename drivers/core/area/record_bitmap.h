// A set of record numbers of one table, one bit per record: record r lives
// in byte (r - 1) / 8 under the mask 0x80 >> ((r - 1) % 8). Bitmap files
// hold exactly these bytes. Bits beyond the bytes in use read as clear.
// A query often selects a few records of a large table: the bitmap keeps the
// span of bytes where set bits may lie, so that scans and moves through it
// touch only that span, not every byte of the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mxe::driver {

class RecordBitmap {
 public:
  // A bitmap of `bytes` zero bytes, known to be empty.
  explicit RecordBitmap(size_t bytes);
  RecordBitmap(const RecordBitmap& other);
  RecordBitmap& operator=(const RecordBitmap& other);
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
  // a := a op b over the shorter length; a's bytes beyond b stay as they are.
  void bitmapOr(const RecordBitmap& b);
  void bitmapAnd(const RecordBitmap& b);
  void bitmapXor(const RecordBitmap& b);
  // The number of set bits for records 1..records.
  int32_t countSet(int32_t records) const;
  // The next set record after r (0 none) within 1..limit.
  int32_t nextSet(int32_t r, int32_t limit) const;

  size_t size() const { return bytes_.size(); }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  // Every set bit lies in bytes [low_, high_); an empty span when low_ >= high_.
  // The span may be wider than the bits (a cleared bit does not shrink it).
  void widen(size_t low, size_t high);
  void spanAll() { low_ = 0, high_ = bytes_.size(); }

  std::vector<uint8_t> bytes_;
  int32_t allZero_ = 1;
  size_t low_ = 0, high_ = 0;
};

}  // namespace mxe::driver
