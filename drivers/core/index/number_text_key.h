// A number in the form a table's numeric fields hold it, read straight from
// the field's bytes: a tag build and a scan read millions of them, and the
// general text conversion costs more than the rest of the work.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mxe::index {

// The usual form: blanks, a minus, at most 15 digits with a point among them
// and a digit on each side of it, nothing after, at most 49 characters. The
// mantissa and the power of ten are both exact doubles, so value() is the
// correctly rounded value the general conversion gives too.
struct ShortNumber {
  int64_t mantissa = 0;  // the digits without the point
  int digits = 0;
  int decimals = 0;      // digits after the point
  bool negative = false;
  double value() const {
    // Static: a local array would be copied to the stack on every call.
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double magnitude = double(mantissa) / kPowersOfTen[decimals];
    return negative ? -magnitude : magnitude;
  }
};

namespace detail {
// Words of text are read with their first byte lowest.
static_assert(std::endian::native == std::endian::little);

// The count of blanks `text` starts with, eight bytes a step.
inline size_t leadingBlanks(const uint8_t* text, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, 8);
    if (const uint64_t other = word ^ 0x2020202020202020ull) return i + size_t(std::countr_zero(other)) / 8;
  }
  while (i < length && text[i] == ' ') ++i;
  return i;
}
}  // namespace detail

// False for any other form, which the caller converts the general way.
// Inline: a scan calls it for every numeric field of every record.
inline bool readShortNumber(const uint8_t* text, size_t length, ShortNumber& number) {
  constexpr size_t kLongestRead = 49;  // the general conversion cuts longer texts
  if (length > kLongestRead) return false;
  size_t i = detail::leadingBlanks(text, length);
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
  number.mantissa = mantissa;
  number.digits = int(digits);
  number.decimals = point == length ? 0 : int(length - 1 - point);
  number.negative = negative;
  return true;
}

// Writes the 8-byte key (as doubleToKey) of the number `text` holds when it
// has the usual form; false, and the key not written, for any other.
bool numberTextToKey(uint8_t* key, const uint8_t* text, size_t length);

}  // namespace mxe::index
