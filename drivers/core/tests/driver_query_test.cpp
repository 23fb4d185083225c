// Record bitmaps: layout, growth, the empty flag and the byte-wise operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "area/record_bitmap.h"

namespace mxe::driver {
namespace {

// Copies out all size() bytes of the bitmap.
std::vector<uint8_t> bytesOf(const RecordBitmap& b) {
  std::vector<uint8_t> bytes(b.size());
  b.copyBytes(bytes.data());
  return bytes;
}

// bytesFor rounds records / 8 up and never returns less than 1: 0 gives 1, 8 gives 1, 9 gives 2
// and 17 gives 3.
TEST(RecordBitmapTest, SizeAndLayout) {
  struct Case {
    int32_t records;
    size_t bytes;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{8, 1}, Case{9, 2}, Case{17, 3}})
    EXPECT_EQ(RecordBitmap::bytesFor(c.records), c.bytes) << c.records;

  // Record 1 is bit 0x80 of byte 0 and record 8 is bit 0x01. Setting records 1, 8 and 10 therefore
  // gives 0x81 and 0x40.
  RecordBitmap b(2);
  b.changeBit(1, RecordBitmap::kSet);
  b.changeBit(8, RecordBitmap::kSet);
  b.changeBit(10, RecordBitmap::kSet);
  EXPECT_EQ(bytesOf(b), (std::vector<uint8_t>{0x81, 0x40}));
  // Toggling 8 clears 0x01 and clearing 10 empties byte 1. Toggling 2 adds 0x40, so byte 0 becomes
  // 0xC0.
  b.changeBit(8, RecordBitmap::kToggle);
  b.changeBit(10, RecordBitmap::kClear);
  b.changeBit(2, RecordBitmap::kToggle);
  EXPECT_EQ(bytesOf(b), (std::vector<uint8_t>{0xC0, 0x00}));
  EXPECT_TRUE(b.testBit(2));
  EXPECT_FALSE(b.testBit(3));
  // Records count from 1, so 0 and negative numbers read as clear.
  EXPECT_FALSE(b.testBit(0));
  EXPECT_FALSE(b.testBit(-5));
}

// Reading a far record does not grow the bitmap. Setting record 100 grows it to at least 13 bytes,
// because that record lies in byte 12.
TEST(RecordBitmapTest, GrowsToReachAFarBit) {
  RecordBitmap b(1);
  EXPECT_FALSE(b.testBit(100));
  b.changeBit(100, RecordBitmap::kSet);
  EXPECT_GE(b.size(), 13u);
  EXPECT_TRUE(b.testBit(100));
  EXPECT_EQ(b.countSet(200), 1);
  // nextSet looks strictly after r and up to the limit, and returns 0 when it finds nothing.
  // Record 100 is found from 0, but not from 100 itself or with a limit of 99.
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

  // The copy takes over the non-empty flag. Assigning a new bitmap replaces both the size and the
  // flag.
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
    // A pointer to the member that combines one bitmap into another, called as x.*op.
    void (RecordBitmap::*op)(const RecordBitmap&);
    std::vector<uint8_t> expected;
  };
  const std::vector<uint8_t> a = {0xF0, 0x0F, 0xAA, 0x55};
  const std::vector<uint8_t> b = {0x3C, 0x3C};
  // a has 4 bytes and b has 2, so only the first two bytes combine and 0xAA, 0x55 stay. Even the
  // AND leaves them set. For example, 0xF0 & 0x3C = 0x30 and 0xF0 | 0x3C = 0xFC.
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
  // 0xF0, 0x0F, 0xAA and 0x55 each have four bits set, giving 16 for all 32 records.
  EXPECT_EQ(x.countSet(32), 16);
  EXPECT_EQ(x.countSet(4), 4);   // 0xF0: records 1-4
  EXPECT_EQ(x.countSet(12), 4);  // 0x0F's first half is clear
}

// The scans of a bitmap look only where bits may be set; after any mix of
// operations they must still find every bit a plain walk finds.
TEST(RecordBitmapTest, ScansAgreeWithAPlainWalkAfterEveryOperation) {
  // The fixed seed makes every run take the same path.
  constexpr int32_t kRecords = 2000;
  std::mt19937 random(7);
  // The reference scan tests each record in turn with testBit.
  auto plainNext = [](const RecordBitmap& b, int32_t r, int32_t limit) {
    for (int32_t n = r + 1; n <= limit; ++n)
      if (b.testBit(n)) return n;
    return 0;
  };
  // b starts at half the length, so setting a record up to 2000 in it may grow it.
  auto sparse = [&](RecordBitmap& b) {
    for (int i = 0; i < 3; ++i) b.changeBit(int32_t(random() % kRecords) + 1, RecordBitmap::kSet);
  };
  for (int round = 0; round < 300; ++round) {
    RecordBitmap a(RecordBitmap::bytesFor(kRecords)), b(RecordBitmap::bytesFor(kRecords / 2));
    sparse(a);
    sparse(b);
    const int32_t r = int32_t(random() % kRecords) + 1;
    // The round number cycles through nine operations, so each one runs about 33 times.
    switch (round % 9) {
      case 0: a.changeBit(r, RecordBitmap::kToggle); break;
      // Clears the first set bit. The sparse call has set one, so the walk finds a record.
      case 1: a.changeBit(plainNext(a, 0, kRecords), RecordBitmap::kClear); break;
      case 2: a.bitmapOr(b); break;
      case 3: a.bitmapAnd(b); break;
      case 4: a.bitmapXor(b); break;
      case 5: a.invert(); break;
      case 6: a = RecordBitmap(b); break;
      case 7: {
        std::vector<uint8_t> bytes(a.size(), 0);
        // 0x11 sets the fourth and the eighth record of r's byte. For r = 1, those are records 4
        // and 8.
        bytes[size_t(r - 1) / 8] = 0x11;
        a.assignBytes(bytes.data());
        break;
      }
      // Sets a bit beyond the limit of the scans. isEmpty must still count it, because its check
      // walks the whole size.
      case 8: a.changeBit(kRecords + 100, RecordBitmap::kSet); break;
    }
    int32_t expected = 0, count = 0;
    for (int32_t n = plainNext(a, 0, kRecords); n != 0; n = plainNext(a, n, kRecords)) ++count;
    // Every step of nextSet must land where the plain walk lands, ending with 0.
    for (int32_t n = 0;;) {
      expected = plainNext(a, n, kRecords);
      ASSERT_EQ(a.nextSet(n, kRecords), expected) << "round " << round << " after " << n;
      if (expected == 0) break;
      n = expected;
    }
    EXPECT_EQ(a.countSet(kRecords), count) << "round " << round;
    EXPECT_EQ(a.isEmpty(), plainNext(a, 0, int32_t(a.size() * 8)) == 0 ? 1 : 0) << "round " << round;
    // nextSet is asked again after isEmpty, so a scan done by isEmpty must not change what nextSet
    // then finds.
    EXPECT_EQ(a.nextSet(0, kRecords), plainNext(a, 0, kRecords)) << "round " << round << " after the empty test";
  }
}

// A bitmap keeps its bytes in blocks that are cleared only when first
// written. Blocks never written must read as zero through every reader, and
// every operation must leave the bytes a plain byte array would hold. The
// model is such an array.
TEST(RecordBitmapTest, BlocksNeverWrittenReadAsZeroAfterEveryOperation) {
  constexpr size_t kBlock = RecordBitmap::kBlockBytes;
  // The odd end leaves the fourth block only partly used.
  constexpr int32_t kRecords = int32_t(kBlock * 8 * 3 + 100);  // three blocks and part of a fourth
  std::mt19937 random(35);
  using Model = std::vector<uint8_t>;
  // Mirrors changeBit on a plain byte array. A clear beyond the end changes nothing, and a set or
  // toggle there grows the array with zeros. Record 9, for example, is mask 0x80 of byte 1.
  auto setModelBit = [](Model& m, int32_t r, RecordBitmap::BitOperation op) {
    const size_t i = size_t(r - 1) / 8;
    const uint8_t mask = uint8_t(0x80u >> ((r - 1) % 8));
    if (i >= m.size()) {
      if (op == RecordBitmap::kClear) return;
      m.resize(i + 1, 0);
    }
    if (op == RecordBitmap::kSet) m[i] |= mask;
    else if (op == RecordBitmap::kToggle) m[i] ^= mask;
    else m[i] &= uint8_t(~mask);
  };
  // A negative r counts as 0. The walk stops at the limit or at the end of the bytes, whichever
  // comes first.
  auto modelNext = [](const Model& m, int32_t r, int32_t limit) {
    for (int32_t n = std::max(r, 0) + 1; n <= limit && size_t(n - 1) / 8 < m.size(); ++n)
      if (m[size_t(n - 1) / 8] & (0x80u >> ((n - 1) % 8))) return n;
    return 0;
  };
  // A few bits in one block of a bitmap of `records` records.
  auto sparse = [&](int32_t records, RecordBitmap& b, Model& m) {
    // The block is (random % bytes) / kBlock, so a block is picked in proportion to its bytes. The
    // records drawn are clamped to the last record.
    const size_t block = random() % RecordBitmap::bytesFor(records) / kBlock;
    for (int i = 0; i < 3; ++i) {
      const int32_t r = int32_t(std::min<size_t>(block * kBlock * 8 + random() % (kBlock * 8), size_t(records - 1))) + 1;
      b.changeBit(r, RecordBitmap::kSet);
      setModelBit(m, r, RecordBitmap::kSet);
    }
  };
  auto agree = [&](RecordBitmap& b, const Model& m, const std::string& where) {
    ASSERT_EQ(b.size(), m.size()) << where;
    // The 0xA5 fill makes any byte that copyBytes leaves unwritten show up as a mismatch.
    Model copied(m.size(), 0xA5);
    b.copyBytes(copied.data());
    ASSERT_EQ(copied, m) << where;
    const int32_t limit = int32_t(m.size() * 8);
    int32_t count = 0;
    for (int32_t n = 0;;) {
      const int32_t expected = modelNext(m, n, limit);
      ASSERT_EQ(b.nextSet(n, limit), expected) << where << " after " << n;
      if (expected == 0) break;
      ASSERT_TRUE(b.testBit(expected)) << where;
      ++count;
      n = expected;
    }
    // Both the full count and a count up to the middle must match. The middle one ends inside a
    // block.
    ASSERT_EQ(b.countSet(limit), count) << where;
    ASSERT_EQ(b.countSet(kRecords / 2), [&] {
      int32_t c = 0;
      for (int32_t n = modelNext(m, 0, kRecords / 2); n; n = modelNext(m, n, kRecords / 2)) ++c;
      return c;
    }()) << where;
    ASSERT_EQ(b.isEmpty(), count == 0 ? 1 : 0) << where;
  };
  for (int round = 0; round < 200; ++round) {
    RecordBitmap a(RecordBitmap::bytesFor(kRecords));
    Model ma(a.size(), 0);
    for (int step = 0; step < 12; ++step) {
      const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step);
      // b is either as long as a or a third of it. The combines therefore meet a right operand
      // both as long and shorter.
      RecordBitmap b(RecordBitmap::bytesFor(random() % 2 ? kRecords : kRecords / 3));
      Model mb(b.size(), 0);
      sparse(kRecords, a, ma);
      sparse(int32_t(b.size() * 8), b, mb);
      const int32_t r = int32_t(random() % kRecords) + 1;
      // Applies the same byte operation to the model over the shorter length only, as the bitmap
      // combines.
      auto combine = [&](void (RecordBitmap::*op)(const RecordBitmap&), auto byteOp) {
        (a.*op)(b);
        for (size_t i = 0; i < std::min(ma.size(), mb.size()); ++i) ma[i] = byteOp(ma[i], mb[i]);
      };
      switch (random() % 12) {
        case 0: a.changeBit(r, RecordBitmap::kToggle), setModelBit(ma, r, RecordBitmap::kToggle); break;
        case 1: a.changeBit(r, RecordBitmap::kClear), setModelBit(ma, r, RecordBitmap::kClear); break;
        case 2: combine(&RecordBitmap::bitmapOr, [](uint8_t x, uint8_t y) { return uint8_t(x | y); }); break;
        case 3: combine(&RecordBitmap::bitmapAnd, [](uint8_t x, uint8_t y) { return uint8_t(x & y); }); break;
        case 4: combine(&RecordBitmap::bitmapXor, [](uint8_t x, uint8_t y) { return uint8_t(x ^ y); }); break;
        case 5:
          a.invert();
          for (uint8_t& x : ma) x = uint8_t(~x);
          break;
        // The comma runs both assignments, so a takes b's bits and ma takes b's model.
        case 6: a = RecordBitmap(b), ma = mb; break;
        case 7: {
          // Tests move construction and move assignment together. b is not read again in this
          // step, since each step builds a new one.
          RecordBitmap moved(std::move(b));
          a = std::move(moved);
          ma = mb;
          break;
        }
        case 8: {
          Model bytes(a.size(), 0);
          // Taking the remainder keeps the index inside a, which an earlier assignment from a
          // shorter b may have shrunk.
          bytes[size_t(r - 1) / 8 % bytes.size()] = 0x11;
          a.assignBytes(bytes.data());
          ma = bytes;
          break;
        }
        case 9: {
          // Far beyond the bytes: the bitmap grows over blocks never written.
          const int32_t far = kRecords + int32_t(random() % (kBlock * 8 * 2)) + 1;
          a.changeBit(far, RecordBitmap::kSet);
          setModelBit(ma, far, RecordBitmap::kSet);
          break;
        }
        case 10:
          // setAll runs only on every fourth step, so it seldom floods a. Other steps clear every
          // record after r, and the model clears r+1 through its last record.
          if (step % 4 == 0) {
            a.setAll(), std::fill(ma.begin(), ma.end(), uint8_t(0xFF));
          } else {
            a.clearAfter(r);
            for (int32_t n = r + 1; n <= int32_t(ma.size() * 8); ++n) setModelBit(ma, n, RecordBitmap::kClear);
          }
          break;
        default: {
          // A copy holds the same bits, and changing it leaves the original alone.
          RecordBitmap copy(a);
          agree(copy, ma, where + " copy");
          copy.changeBit(r, RecordBitmap::kToggle);
          break;
        }
      }
      agree(a, ma, where);
      // The ASSERTs inside agree return only from the lambda, so a fatal failure is checked here
      // to stop the test.
      if (HasFatalFailure()) return;
    }
  }
  // A new bitmap for a large table reads as empty everywhere.
  RecordBitmap fresh(RecordBitmap::bytesFor(100000));
  EXPECT_EQ(fresh.isEmpty(), 1);
  EXPECT_EQ(fresh.nextSet(0, 100000), 0);
  EXPECT_EQ(fresh.countSet(100000), 0);
  EXPECT_EQ(fresh.testBit(54321), 0);
  fresh.changeBit(54321, RecordBitmap::kSet);
  EXPECT_EQ(fresh.nextSet(0, 100000), 54321);
  EXPECT_EQ(fresh.countSet(100000), 1);
  // Record 54321 lies in byte 54320 / 8 = 6790 at mask 0x80. Every other one of the 12500 bytes
  // must read as zero.
  EXPECT_EQ(bytesOf(fresh), [] {
    std::vector<uint8_t> m(RecordBitmap::bytesFor(100000), 0);
    m[(54321 - 1) / 8] = uint8_t(0x80u >> ((54321 - 1) % 8));
    return m;
  }());
}

}  // namespace
}  // namespace mxe::driver
