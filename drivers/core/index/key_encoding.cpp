#include "core/index/key_encoding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace mxe::index {

namespace {

// The NaN the processor makes of SQRT(-1) or LN(-1): tags already on disk
// hold its key, so they stay in order.
constexpr uint64_t kKeyNaNBits = 0xFFF8000000000000ull;

}  // namespace

void doubleToKey(uint8_t* key, double value) {
  if (value == 0.0) value = 0.0;  // -0.0 and 0.0 must give the same key
  // A NaN's sign and payload vary with how it came about; its place among
  // the keys must not.
  if (std::isnan(value)) value = std::bit_cast<double>(kKeyNaNBits);
  uint64_t bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) key[i] = uint8_t(bits >> (56 - 8 * i));
  if (value >= 0.0) {
    key[0] |= 0x80;
  } else {
    for (int i = 0; i < 8; ++i) key[i] = uint8_t(~key[i]);
  }
}

double keyToDouble(const uint8_t* key) {
  uint8_t bytes[8];
  std::memcpy(bytes, key, 8);
  if (bytes[0] < 0x80) {
    for (auto& b : bytes) b = uint8_t(~b);
  } else {
    bytes[0] &= 0x7F;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | bytes[i];
  return std::bit_cast<double>(bits);
}

int compareAsKeys(double a, double b) {
  const bool nanA = std::isnan(a), nanB = std::isnan(b);
  if (nanA || nanB) return int(nanB) - int(nanA);
  return a < b ? -1 : (a > b ? 1 : 0);
}

uint8_t logicalKey(bool value) { return value ? 'T' : 'F'; }

bool logicalTextIsTrue(std::string_view text) {
  if (text.empty()) return false;
  char c = text.front();
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

void characterKey(std::span<uint8_t> key, std::string_view text, uint8_t fill) {
  size_t n = std::min(key.size(), text.size());
  std::memcpy(key.data(), text.data(), n);
  std::fill(key.begin() + ptrdiff_t(n), key.end(), fill);
}

uint8_t fillByteFor(KeyType type) {
  return (type == KeyType::Numeric || type == KeyType::Date) ? 0x00 : 0x20;
}

}  // namespace mxe::index
