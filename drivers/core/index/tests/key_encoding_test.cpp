#include "core/index/key_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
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
    EXPECT_EQ(keyToDouble(c.bytes.data()), c.value == 0.0 ? 0.0 : c.value);
  }
}

TEST(IndexKeyEncoding, ByteOrderOfKeysIsNumericOrderAcrossTheSign) {
  std::vector<double> values = {-1e300, -12345.5, -1.0, -1e-300, 0.0, 1e-300, 0.5, 1.0, 99.25, 1e300};
  for (size_t i = 0; i + 1 < values.size(); ++i) {
    Bytes a = keyOf(values[i]), b = keyOf(values[i + 1]);
    EXPECT_LT(std::memcmp(a.data(), b.data(), 8), 0) << values[i] << " vs " << values[i + 1];
    EXPECT_EQ(keyToDouble(a.data()), values[i]);
  }
}

TEST(IndexKeyEncoding, LogicalAndCharacterForms) {
  EXPECT_TRUE(logicalTextIsTrue("y"));
  EXPECT_TRUE(logicalTextIsTrue("True"));
  EXPECT_FALSE(logicalTextIsTrue("x"));
  EXPECT_FALSE(logicalTextIsTrue(""));
  EXPECT_EQ(logicalKey(true), 'T');
  EXPECT_EQ(logicalKey(false), 'F');

  std::array<uint8_t, 5> key{};
  characterKey(key, "ab", fillByteFor(KeyType::Character));
  EXPECT_EQ(std::string(key.begin(), key.end()), "ab   ");
  characterKey(key, "abcdefgh", ' ');
  EXPECT_EQ(std::string(key.begin(), key.end()), "abcde");
  EXPECT_EQ(fillByteFor(KeyType::Numeric), 0);
  EXPECT_EQ(fillByteFor(KeyType::Date), 0);
  EXPECT_EQ(fillByteFor(KeyType::Logical), ' ');
}

}  // namespace
}  // namespace mxe::index
