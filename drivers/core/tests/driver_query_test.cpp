// Record bitmaps: layout, growth, the empty flag and the byte-wise operations.
#include <gtest/gtest.h>

#include <vector>

#include "area/record_bitmap.h"

namespace mxe::driver {
namespace {

std::vector<uint8_t> bytesOf(const RecordBitmap& b) { return {b.data(), b.data() + b.size()}; }

TEST(RecordBitmapTest, SizeAndLayout) {
  struct Case {
    int32_t records;
    size_t bytes;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{8, 1}, Case{9, 2}, Case{17, 3}})
    EXPECT_EQ(RecordBitmap::bytesFor(c.records), c.bytes) << c.records;

  RecordBitmap b(2);
  b.changeBit(1, RecordBitmap::kSet);
  b.changeBit(8, RecordBitmap::kSet);
  b.changeBit(10, RecordBitmap::kSet);
  EXPECT_EQ(bytesOf(b), (std::vector<uint8_t>{0x81, 0x40}));
  b.changeBit(8, RecordBitmap::kToggle);
  b.changeBit(10, RecordBitmap::kClear);
  b.changeBit(2, RecordBitmap::kToggle);
  EXPECT_EQ(bytesOf(b), (std::vector<uint8_t>{0xC0, 0x00}));
  EXPECT_TRUE(b.testBit(2));
  EXPECT_FALSE(b.testBit(3));
  EXPECT_FALSE(b.testBit(0));
  EXPECT_FALSE(b.testBit(-5));
}

TEST(RecordBitmapTest, GrowsToReachAFarBit) {
  RecordBitmap b(1);
  EXPECT_FALSE(b.testBit(100));
  b.changeBit(100, RecordBitmap::kSet);
  EXPECT_GE(b.size(), 13u);
  EXPECT_TRUE(b.testBit(100));
  EXPECT_EQ(b.countSet(200), 1);
  EXPECT_EQ(b.nextSet(0, 200), 100);
  EXPECT_EQ(b.nextSet(100, 200), 0);
  EXPECT_EQ(b.nextSet(0, 99), 0);
  // Clearing a bit beyond the bytes neither grows nor sets anything.
  RecordBitmap c(1);
  c.changeBit(100, RecordBitmap::kClear);
  EXPECT_EQ(c.size(), 1u);
  EXPECT_EQ(c.isEmpty(), 1);
}

TEST(RecordBitmapTest, EmptyFlagFollowsEveryChange) {
  RecordBitmap b(4);
  EXPECT_EQ(b.isEmpty(), 1);
  b.setAll();
  EXPECT_EQ(b.isEmpty(), 0);
  b.invert();
  EXPECT_EQ(b.isEmpty(), 1);
  b.invert();
  EXPECT_EQ(b.isEmpty(), 0);

  RecordBitmap one(1);
  one.changeBit(3, RecordBitmap::kSet);
  one.changeBit(3, RecordBitmap::kClear);
  EXPECT_EQ(one.isEmpty(), 1);  // found out by a scan after the clear
  one.changeBit(5, RecordBitmap::kToggle);
  EXPECT_EQ(one.isEmpty(), 0);

  RecordBitmap copy(one);
  EXPECT_EQ(copy.isEmpty(), 0);
  RecordBitmap assigned(7);
  assigned.setAll();
  assigned = RecordBitmap(2);
  EXPECT_EQ(assigned.size(), 2u);
  EXPECT_EQ(assigned.isEmpty(), 1);
}

TEST(RecordBitmapTest, CombinesOverTheShorterLength) {
  struct Case {
    const char* name;
    void (RecordBitmap::*op)(const RecordBitmap&);
    std::vector<uint8_t> expected;
  };
  const std::vector<uint8_t> a = {0xF0, 0x0F, 0xAA, 0x55};
  const std::vector<uint8_t> b = {0x3C, 0x3C};
  for (const Case& c : {Case{"and", &RecordBitmap::bitmapAnd, {0x30, 0x0C, 0xAA, 0x55}},
                        Case{"or", &RecordBitmap::bitmapOr, {0xFC, 0x3F, 0xAA, 0x55}},
                        Case{"xor", &RecordBitmap::bitmapXor, {0xCC, 0x33, 0xAA, 0x55}}}) {
    RecordBitmap x(a.size()), y(b.size());
    x.assignBytes(a.data());
    y.assignBytes(b.data());
    (x.*c.op)(y);
    EXPECT_EQ(bytesOf(x), c.expected) << c.name;
    // The shorter one on the left changes only its own bytes.
    (y.*c.op)(x);
    EXPECT_EQ(y.size(), 2u) << c.name;
  }
  RecordBitmap x(4);
  x.assignBytes(a.data());
  std::vector<uint8_t> out(4);
  x.copyBytes(out.data());
  EXPECT_EQ(out, a);
  EXPECT_EQ(x.countSet(32), 16);
  EXPECT_EQ(x.countSet(4), 4);   // 0xF0: records 1-4
  EXPECT_EQ(x.countSet(12), 4);  // 0x0F's first half is clear
}

}  // namespace
}  // namespace mxe::driver
