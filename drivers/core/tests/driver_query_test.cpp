// Record bitmaps: layout, growth, the empty flag and the byte-wise operations.
#include <gtest/gtest.h>

#include <random>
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

// The scans of a bitmap look only where bits may be set; after any mix of
// operations they must still find every bit a plain walk finds.
TEST(RecordBitmapTest, ScansAgreeWithAPlainWalkAfterEveryOperation) {
  constexpr int32_t kRecords = 2000;
  std::mt19937 random(7);
  auto plainNext = [](const RecordBitmap& b, int32_t r, int32_t limit) {
    for (int32_t n = r + 1; n <= limit; ++n)
      if (b.testBit(n)) return n;
    return 0;
  };
  auto sparse = [&](RecordBitmap& b) {
    for (int i = 0; i < 3; ++i) b.changeBit(int32_t(random() % kRecords) + 1, RecordBitmap::kSet);
  };
  for (int round = 0; round < 300; ++round) {
    RecordBitmap a(RecordBitmap::bytesFor(kRecords)), b(RecordBitmap::bytesFor(kRecords / 2));
    sparse(a);
    sparse(b);
    const int32_t r = int32_t(random() % kRecords) + 1;
    switch (round % 9) {
      case 0: a.changeBit(r, RecordBitmap::kToggle); break;
      case 1: a.changeBit(plainNext(a, 0, kRecords), RecordBitmap::kClear); break;
      case 2: a.bitmapOr(b); break;
      case 3: a.bitmapAnd(b); break;
      case 4: a.bitmapXor(b); break;
      case 5: a.invert(); break;
      case 6: a = RecordBitmap(b); break;
      case 7: {
        std::vector<uint8_t> bytes(a.size(), 0);
        bytes[size_t(r - 1) / 8] = 0x11;
        a.assignBytes(bytes.data());
        break;
      }
      case 8: a.changeBit(kRecords + 100, RecordBitmap::kSet); break;
    }
    int32_t expected = 0, count = 0;
    for (int32_t n = plainNext(a, 0, kRecords); n != 0; n = plainNext(a, n, kRecords)) ++count;
    for (int32_t n = 0;;) {
      expected = plainNext(a, n, kRecords);
      ASSERT_EQ(a.nextSet(n, kRecords), expected) << "round " << round << " after " << n;
      if (expected == 0) break;
      n = expected;
    }
    EXPECT_EQ(a.countSet(kRecords), count) << "round " << round;
    EXPECT_EQ(a.isEmpty(), plainNext(a, 0, int32_t(a.size() * 8)) == 0 ? 1 : 0) << "round " << round;
    EXPECT_EQ(a.nextSet(0, kRecords), plainNext(a, 0, kRecords)) << "round " << round << " after the empty test";
  }
}

}  // namespace
}  // namespace mxe::driver
