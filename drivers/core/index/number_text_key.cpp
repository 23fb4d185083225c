#include "core/index/number_text_key.h"

#include "core/index/key_encoding.h"

namespace mxe::index {

namespace {
// Texts longer than this the general conversion cuts; leave them to it.
constexpr size_t kLongestRead = 49;
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
}  // namespace

bool numberTextToKey(uint8_t* key, const uint8_t* text, size_t length) {
  if (length > kLongestRead) return false;
  size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  const bool negative = i < length && text[i] == '-';
  if (negative) ++i;
  int64_t mantissa = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  for (; i < length; ++i) {
    const uint8_t c = text[i];
    if (c >= '0' && c <= '9') {
      if (digits == 15) return false;  // more than a double holds exactly
      mantissa = mantissa * 10 + (c - '0');
      ++digits;
      if (point) ++decimals;
    } else if (c == '.' && !point && digits > 0) {
      point = true;
    } else {
      return false;
    }
  }
  if (digits == 0 || (point && decimals == 0)) return false;
  // Both exact, so the quotient is the correctly rounded value of the text,
  // as the general conversion gives it.
  const double value = double(mantissa) / kPowersOfTen[decimals];
  doubleToKey(key, negative ? -value : value);
  return true;
}

}  // namespace mxe::index
