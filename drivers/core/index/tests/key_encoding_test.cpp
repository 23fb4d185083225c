/*
 * Tests the eight-byte keys doubleToKey makes from doubles. It checks their fixed bytes, that byte
 * order follows numeric order across the sign, and that every NaN takes one key below every
 * number. It also checks the logical and character key forms and the fill byte of each key type.
 */
#include "core/index/key_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace mxe::index {
namespace {

using Bytes = std::array<uint8_t, 8>;

Bytes keyOf(double v) {
  Bytes k{};
  doubleToKey(k.data(), v);
  return k;
}

TEST(IndexKeyEncoding, DoubleKeysHaveTheirFixedBytes) {
  struct Case {
    double value;
    Bytes bytes;
  } cases[] = {
      {0.0, {0x80, 0, 0, 0, 0, 0, 0, 0}},
      {-0.0, {0x80, 0, 0, 0, 0, 0, 0, 0}},
      {-1.0, {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {1.0, {0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
      {2451545.0, {0xC1, 0x42, 0xB4, 0x2C, 0x80, 0, 0, 0}},  // julian day of 1 Jan 2000
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyOf(c.value), c.bytes) << c.value;
    // Both zeros share one key, so reading it back gives 0.0; for every other value the round trip
    // must be exact.
    EXPECT_EQ(keyToDouble(c.bytes.data()), c.value == 0.0 ? 0.0 : c.value);
  }
}

TEST(IndexKeyEncoding, ByteOrderOfKeysIsNumericOrderAcrossTheSign) {
  std::vector<double> values = {-1e300, -12345.5, -1.0, -1e-300, 0.0, 1e-300, 0.5, 1.0, 99.25, 1e300};
  // Values are listed ascending, so memcmp order of each neighbouring pair proves the whole list
  // in order.
  for (size_t i = 0; i + 1 < values.size(); ++i) {
    Bytes a = keyOf(values[i]), b = keyOf(values[i + 1]);
    EXPECT_LT(std::memcmp(a.data(), b.data(), 8), 0) << values[i] << " vs " << values[i + 1];
    EXPECT_EQ(keyToDouble(a.data()), values[i]);
  }
}

// SQRT(-1), LN(-1) or EXP(1000) - EXP(1000) give NaN with varying sign and
// payload: each gets the one key below every number, the key SQRT(-1) always
// had, and compares as that key does.
TEST(IndexKeyEncoding, EveryNaNHasOneKeyBelowEveryNumber) {
  // These are NaNs of both signs: a quiet NaN, one with an all-ones exponent and payload 1, and
  // one with every bit set.
  const double nans[] = {std::sqrt(-1.0), -std::sqrt(-1.0), std::numeric_limits<double>::quiet_NaN(),
                         std::bit_cast<double>(0x7FF0000000000001ull), std::bit_cast<double>(0xFFFFFFFFFFFFFFFFull)};
  const Bytes nanKey = {0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const double inf = std::numeric_limits<double>::infinity();
  for (double nan : nans) {
    EXPECT_EQ(keyOf(nan), nanKey);
    EXPECT_TRUE(std::isnan(keyToDouble(nanKey.data())));
    for (double number : {-inf, -1e300, -1.0, 0.0, 1.0, inf}) {
      EXPECT_LT(std::memcmp(nanKey.data(), keyOf(number).data(), 8), 0) << number;
      EXPECT_EQ(compareAsKeys(nan, number), -1) << number;
      EXPECT_EQ(compareAsKeys(number, nan), 1) << number;
    }
    // Any two NaNs compare equal, as their keys are the same.
    EXPECT_EQ(compareAsKeys(nan, std::sqrt(-1.0)), 0);
  }
  // -0.0 and 0.0 compare equal, as their keys are the same.
  EXPECT_EQ(compareAsKeys(-0.0, 0.0), 0);
  EXPECT_EQ(compareAsKeys(-1.0, 2.0), -1);
  EXPECT_EQ(compareAsKeys(inf, 2.0), 1);
}

TEST(IndexKeyEncoding, LogicalAndCharacterForms) {
  // "y" and "True" count as true; "x" and the empty text do not.
  EXPECT_TRUE(logicalTextIsTrue("y"));
  EXPECT_TRUE(logicalTextIsTrue("True"));
  EXPECT_FALSE(logicalTextIsTrue("x"));
  EXPECT_FALSE(logicalTextIsTrue(""));
  EXPECT_EQ(logicalKey(true), 'T');
  EXPECT_EQ(logicalKey(false), 'F');

  std::array<uint8_t, 5> key{};
  // Shorter text is padded to the array's five bytes with the Character fill, a space.
  characterKey(key, "ab", fillByteFor(KeyType::Character));
  EXPECT_EQ(std::string(key.begin(), key.end()), "ab   ");
  // Longer text is cut to the array's length.
  characterKey(key, "abcdefgh", ' ');
  EXPECT_EQ(std::string(key.begin(), key.end()), "abcde");
  // Numeric and Date keys fill with 0; Logical keys fill with a space.
  EXPECT_EQ(fillByteFor(KeyType::Numeric), 0);
  EXPECT_EQ(fillByteFor(KeyType::Date), 0);
  EXPECT_EQ(fillByteFor(KeyType::Logical), ' ');
}

}  // namespace
}  // namespace mxe::index
