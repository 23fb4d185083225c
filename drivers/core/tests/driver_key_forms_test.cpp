// Key forms of the index layer: numbers and dates sort as bytes across the
// sign, and text becomes the key of each key type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "area/dbf_order.h"
#include "orders/index_layer.h"

namespace mxe::driver {
namespace {

// An 8-byte key for a number, as the index layer builds it.
std::vector<uint8_t> numberKey(double value) {
  std::vector<uint8_t> key(8);
  idxDoubleToKey(key.data(), value);
  return key;
}

TEST(DriverKeyForms, NumbersEncodeAsSortableBytesAndBack) {
  // Zero keys to 0x80 followed by zeros, and -1 to a first byte of 0x40. Negatives therefore start
  // below zero as bytes.
  EXPECT_EQ(numberKey(0.0), (std::vector<uint8_t>{0x80, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(numberKey(-1.0), (std::vector<uint8_t>{0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // The values ascend across the sign. Each key must compare below the next byte by byte, and must
  // decode back to exactly its value.
  const std::vector<double> values = {-1e300, -12345.5, -1, -0.25, 0, 1e-300, 0.25, 1, 99999.99, 1e300};
  for (size_t i = 0; i + 1 < values.size(); ++i) {
    EXPECT_LT(numberKey(values[i]), numberKey(values[i + 1])) << values[i];
    EXPECT_EQ(idxKeyToDouble(numberKey(values[i]).data()), values[i]);
  }
}

TEST(DriverKeyForms, TextBecomesTheKeyOfEachType) {
  struct Case {
    uint16_t keyType;
    const char* text;
    std::vector<uint8_t> key;
  } cases[] = {
      {kKeyLogical, "y", {'T'}},
      {kKeyLogical, "x", {'F'}},
      {kKeyLogical, "", {'F'}},
      {kKeyNumeric, "-1", numberKey(-1)},
      {kKeyDate, "20000101", numberKey(2451545)},
      {kKeyCharacter, "ABC", {'A', 'B', 'C'}},
  };
  // A logical key is 'T' only for "y", and 'F' for other text, including empty text. A date text
  // keys as the number key of its day, so "20000101" keys as 2451545.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DbfOrder order;
    order.keyType = c.keyType;
    // A character key gets room for 10 bytes, but the expected key for "ABC" is 3 bytes long. The
    // returned length is therefore the text's length and not the key length.
    order.keyLength = c.keyType == kKeyCharacter ? 10 : uint16_t(c.key.size());
    std::vector<uint8_t> key(16);
    const uint16_t length = idxMakeKey(key.data(), c.text, uint16_t(std::strlen(c.text)), order, false);
    key.resize(length);
    EXPECT_EQ(key, c.key);
  }
}

}  // namespace
}  // namespace mxe::driver
