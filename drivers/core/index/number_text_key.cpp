#include "core/index/number_text_key.h"

#include <bit>
#include <cstring>

#include "core/index/key_encoding.h"

namespace mxe::index {

namespace {
// Words of key bytes are read with their first byte lowest.
static_assert(std::endian::native == std::endian::little);
// Texts longer than this the general conversion cuts; leave them to it.
constexpr size_t kLongestRead = 49;
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The count of blanks `text` starts with, eight bytes a step.
size_t leadingBlanks(const uint8_t* text, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    if (const uint64_t other = word ^ 0x2020202020202020ull) return i + size_t(__builtin_ctzll(other)) / 8;
  }
  while (i < length && text[i] == ' ') ++i;
  return i;
}

}  // namespace

bool numberTextToKey(uint8_t* key, const uint8_t* text, size_t length) {
  if (length > kLongestRead) return false;
  size_t i = leadingBlanks(text, length);
  const bool negative = i < length && text[i] == '-';
  if (negative) ++i;
  // 15 digits and a point at most: the mantissa cannot overflow below.
  if (length - i > 16) return false;
  const size_t first = i;
  size_t point = length;  // none
  int64_t mantissa = 0;
  for (; i < length; ++i) {
    const unsigned digit = unsigned(text[i]) - '0';
    if (digit < 10) {
      mantissa = mantissa * 10 + digit;
    } else if (text[i] == '.' && point == length) {
      point = i;
    } else {
      return false;
    }
  }
  const size_t digits = length - first - (point != length ? 1 : 0);
  if (digits == 0 || digits > 15 || point == first || point == length - 1) return false;
  const size_t decimals = point == length ? 0 : length - 1 - point;
  // Both exact, so the quotient is the correctly rounded value of the text,
  // as the general conversion gives it.
  const double value = double(mantissa) / kPowersOfTen[decimals];
  doubleToKey(key, negative ? -value : value);
  return true;
}

}  // namespace mxe::index
