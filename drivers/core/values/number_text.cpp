#include "values/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace mxe::driver {

namespace {

// The digits of |value| rounded to `decimals` places without leading zeros,
// and the position of the decimal point within them (as fcvt gives them).
struct FixedDigits {
  std::string digits;
  int point = 0;
  bool negative = false;
};

std::string fixedText(double magnitude, int decimals) {
  char buffer[512];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

// True when `magnitude` lies exactly halfway between two numbers of
// `decimals` places: its exact expansion has a 5 right after them and
// nothing but zeros behind. Every double's expansion ends within 1074 places.
bool exactTie(double magnitude, int decimals) {
  const std::string next = fixedText(magnitude, decimals + 1);
  if (next.empty() || next.back() != '5') return false;
  std::vector<char> exact(1600);
  const auto result =
      std::to_chars(exact.data(), exact.data() + exact.size(), magnitude, std::chars_format::fixed, 1100);
  const std::string_view text(exact.data(), size_t(result.ptr - exact.data()));
  const size_t dot = text.find('.');
  const size_t five = dot + 1 + size_t(decimals);
  return five < text.size() && text[five] == '5' && text.find_first_not_of('0', five + 1) == std::string_view::npos;
}

// Adds one unit in the last place of a text of digits and one point.
void roundUpLastPlace(std::string& text) {
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == '.') continue;
    if (text[i] < '9') {
      ++text[i];
      return;
    }
    text[i] = '0';
  }
  text.insert(text.begin(), '1');
}

// |value| rounded to `decimals` places, a tie away from zero as xBase
// engines round (the runtime's conversion rounds a tie to even).
std::string roundedText(double value, int decimals) {
  const double magnitude = std::fabs(value);
  std::string text = fixedText(magnitude, decimals);
  if (exactTie(magnitude, decimals)) {
    // The conversion kept the digit before the 5 when it was even.
    const std::string next = fixedText(magnitude, decimals + 1);
    std::string truncated = next.substr(0, next.size() - 1);
    if (!truncated.empty() && truncated.back() == '.') truncated.pop_back();
    if (text == truncated) roundUpLastPlace(text);
  }
  return text;
}

// |magnitude| * 10^decimals rounded to an integer, a tie away from zero, in
// integer arithmetic: a double is m * 2^e exactly, so the product is
// m * 10^decimals * 2^e and its rounding needs no decimal expansion. False
// when the result does not fit 64 bits or the value is too small for the
// shift (the decimal expansion then decides).
//
// Hot: runs for every record a data-changing statement walks or writes. Kept
// together, this code misses less after each system write, which leaves the
// processor's caches and page translations cold.
[[gnu::hot]] bool scaledInteger(double magnitude, int decimals, uint64_t& out) {
  static constexpr uint64_t kPowers[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000};
  if (decimals < 0 || decimals > 15) return false;
  if (magnitude == 0) {
    out = 0;
    return true;
  }
  // Most values a record takes are whole numbers of their last place
  // already (12.25 at two places): when the rounded product is a whole
  // number below 2^52, it is off the exact one by at most a quarter, so it
  // is the exact product rounded.
  const double product = magnitude * double(kPowers[decimals]);
  if (product < 0x1p52) {
    const auto whole = uint64_t(product);
    if (double(whole) == product) {
      out = whole;
      return true;
    }
  }
  // magnitude = mantissa * 2^shift, read from its bits. A subnormal's shift
  // is past the reach of the shift below.
  const auto bits = std::bit_cast<uint64_t>(magnitude);
  const int biased = int(bits >> 52) & 0x7FF;
  if (biased == 0) return false;
  const uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
  const int shift = biased - 1075;
  unsigned __int128 n = static_cast<unsigned __int128>(mantissa) * kPowers[decimals];
  if (shift >= 0) {
    if (shift > 10) return false;
    n <<= shift;
  } else {
    if (-shift > 120) return false;
    const unsigned __int128 one = 1;
    const unsigned __int128 rest = n & ((one << -shift) - 1);
    n >>= -shift;
    if (rest >= (one << (-shift - 1))) ++n;  // at or past the half: away from zero
  }
  if ((n >> 64) != 0) return false;
  out = uint64_t(n);
  return true;
}

FixedDigits fixedDigits(double value, int decimals) {
  FixedDigits out;
  uint64_t scaled = 0;
  if (scaledInteger(std::fabs(value), decimals, scaled)) {
    // The digits without leading zeros; the point `decimals` places from the end.
    if (scaled != 0) {
      char buffer[24];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, scaled);
      out.digits.assign(buffer, result.ptr);
      out.point = int(out.digits.size()) - decimals;
    }
    out.negative = value < 0 && !out.digits.empty();
    return out;
  }
  std::string text = roundedText(value, decimals);
  const size_t dot = text.find('.');
  std::string integer = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  size_t lead = integer.find_first_not_of('0');
  if (lead == std::string::npos) {
    integer.clear();
    size_t firstDigit = fraction.find_first_not_of('0');
    if (firstDigit == std::string::npos) {
      out.digits.clear();
      out.point = 0;
    } else {
      out.digits = fraction.substr(firstDigit);
      out.point = -int(firstDigit);
    }
  } else {
    integer = integer.substr(lead);
    out.digits = integer + fraction;
    out.point = int(integer.size());
  }
  out.negative = value < 0 && !out.digits.empty();
  return out;
}

int64_t parseInteger(const char* text, int length, int limit) {
  char buffer[128];
  const int n = std::clamp(length, 0, limit);
  int used = 0;
  while (used < n && text[used]) ++used;
  std::memcpy(buffer, text, size_t(used));
  buffer[used] = 0;
  const char* p = buffer;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    value = std::min<int64_t>(value * 10 + (*p++ - '0'), int64_t(1) << 40);
  }
  return negative ? -value : value;
}

// "00" to "99": the digits of a number are written two at a time, a division
// by 100 for two of them.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of `value` (at least one) so that they end at `p`, no
// further back than `first`; where they begin, or null when they do not fit.
char* writeDigitsBefore(uint64_t value, char* p, const char* first) {
  for (;;) {
    if (value < 10) {
      if (p == first) return nullptr;
      *--p = char('0' + value);
      return p;
    }
    if (p - first < 2) return nullptr;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (value % 100), 2);
    value /= 100;
    if (value == 0) return p;
  }
}

// Blanks from `out` up to `p`: the few bytes before a number, written as
// two overlapping stores where they can be, without a call.
void blanksBefore(char* out, const char* p) {
  const size_t n = size_t(p - out);
  constexpr char kBlanks[] = "                ";
  if (n >= 8) {
    if (n > 16) std::memset(out, ' ', n - 8);
    else std::memcpy(out, kBlanks, 8);
    std::memcpy(out + n - 8, kBlanks, 8);
  } else if (n >= 4) {
    std::memcpy(out, kBlanks, 4);
    std::memcpy(out + n - 4, kBlanks, 4);
  } else if (n >= 2) {
    std::memcpy(out, kBlanks, 2);
    std::memcpy(out + n - 2, kBlanks, 2);
  } else if (n == 1) {
    *out = ' ';
  }
}

// The text of `value` when it fits `width` with all of its `decimals`
// places, a digit before the point and its sign, as it does for nearly
// every value a record holds: the rounded number's digits written straight
// into the `width` bytes at `out`. False when it needs the general layout
// below (`out` then holds anything).
// The same for the number scaled / 10^decimals, its sign apart.
bool writeFittingScaled(uint64_t scaled, bool negative, int width, int decimals, char* out) {
  char* p = out + width;
  // The places and the point, which need room for a digit before them,
  // then at least one digit before the point.
  if (decimals > 0) {
    if (width < decimals + 2) return false;
    int count = decimals;
    for (; count >= 2; count -= 2) {
      p -= 2;
      std::memcpy(p, kDigitPairs + 2 * (scaled % 100), 2);
      scaled /= 100;
    }
    if (count == 1) {
      *--p = char('0' + scaled % 10);
      scaled /= 10;
    }
    *--p = '.';
  }
  p = writeDigitsBefore(scaled, p, out);
  if (p == nullptr) return false;
  if (negative) {
    if (p == out) return false;
    *--p = '-';
  }
  blanksBefore(out, p);
  return true;
}

bool writeFittingText(double value, int width, int decimals, char* out) {
  uint64_t scaled = 0;
  if (!scaledInteger(std::fabs(value), decimals, scaled)) return false;
  return writeFittingScaled(scaled, value < 0 && scaled != 0, width, decimals, out);
}

// Lays out a number of `digits` (no leading zeros; the point stands `point`
// digits from their start, before -point zeros when that is negative) in
// `width` characters with `decimals` places: blanks, the sign, the integer
// digits (a 0 before the point where there is room), the point and the
// places. Trailing zero places give way to the integer digits; false when
// the digits still do not fit (`out` then holds anything).
bool layOutDigits(std::string_view digits, int point, bool negative, int width, int decimals, char* out) {
  for (;;) {
    const int p = decimals > 0 ? width - decimals - 1 : width;
    const int e = point;
    const int signPos = e <= 0 ? (p == 1 ? 0 : p - 2) : p - e - 1;
    if (p < e || p < 0 || (negative && signPos < 0)) {
      const int decimalDigits = int(digits.size()) - e;
      if (decimals > 0 && decimalDigits > 0 && digits.back() == '0') {
        int zeros = 0;
        while (zeros < decimalDigits && zeros < int(digits.size()) && digits[digits.size() - 1 - size_t(zeros)] == '0')
          ++zeros;
        decimals = std::max(0, decimals - zeros);
        digits.remove_suffix(size_t(zeros));
        continue;
      }
      return false;
    }
    std::memset(out, '0', size_t(width));
    if (e > 0) {
      for (int i = 0; i < p - e; ++i) out[i] = ' ';
      for (int i = 0; i < e; ++i) out[p - e + i] = digits[size_t(i)];
    } else if (p > 0) {
      for (int i = 0; i < p - 1; ++i) out[i] = ' ';
    }
    if (negative) out[signPos] = '-';
    if (decimals > 0) {
      out[p] = '.';
      const int skip = e < 0 ? -e : 0;
      const int from = e > 0 ? e : 0;
      for (int i = 0; p + 1 + skip + i < width && from + i < int(digits.size()); ++i)
        out[p + 1 + skip + i] = digits[size_t(from + i)];
    }
    return true;
  }
}

// The layout of a value that does not fit with all of its places; apart,
// so that the common case above stays small.
[[gnu::noinline, gnu::cold]] void writeGeneralText(double value, int width, int decimals, char* out) {
  const FixedDigits fixed = fixedDigits(value, decimals);
  if (!layOutDigits(fixed.digits, fixed.point, fixed.negative, width, decimals, out))
    std::memset(out, '*', size_t(width));
}

// A number's text as its significant digits (leading zeros dropped, the
// first kMaxDigits kept) times 10^exponent. No field holds more digits than
// are kept, and rounding looks at the first digit dropped only.
constexpr int kMaxDigits = 300;
struct DecimalText {
  char digits[kMaxDigits];
  int count = 0;
  int exponent = 0;
  bool negative = false;
};

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

// Reads the number at the start of `text`: an optional sign, digits with
// at most one point ('.' or `decimalSeparator`), an optional exponent.
// Returns how many characters it took, 0 when no digit stands there.
size_t readDecimal(std::string_view text, char decimalSeparator, DecimalText& out) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
  bool anyDigit = false, afterPoint = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (isDigitChar(c)) {
      anyDigit = true;
      if (out.count == 0 && c == '0') {
        if (afterPoint) --out.exponent;
        continue;
      }
      if (out.count < kMaxDigits) {
        out.digits[out.count++] = c;
        if (afterPoint) --out.exponent;
      } else if (!afterPoint) {
        ++out.exponent;
      }
    } else if ((c == '.' || c == decimalSeparator) && !afterPoint) {
      afterPoint = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool negativeExponent = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negativeExponent = text[j++] == '-';
    if (j < text.size() && isDigitChar(text[j])) {
      int exponent = 0;
      for (; j < text.size() && isDigitChar(text[j]); ++j) exponent = std::min(exponent * 10 + (text[j] - '0'), 100000);
      out.exponent += negativeExponent ? -exponent : exponent;
      i = j;
    }
  }
  return i;
}

// The number rounded to `decimals` places (a tie away from zero) times
// 10^decimals, when that is a whole number below 10^19 reached without
// going past 19 digits: as nearly every number a field takes.
bool scaledDecimal(const DecimalText& number, int decimals, uint64_t& out) {
  constexpr int kDigitsHeld = 19;
  const int shift = number.exponent + decimals;
  if (number.count > kDigitsHeld || number.count + shift > kDigitsHeld) return false;
  const int keep = shift >= 0 ? number.count : number.count + shift;
  uint64_t scaled = 0;
  for (int i = 0; i < keep; ++i) scaled = scaled * 10 + uint64_t(number.digits[i] - '0');
  for (int i = 0; i < shift; ++i) scaled *= 10;
  if (keep >= 0 && keep < number.count && number.digits[keep] >= '5') ++scaled;
  if (keep < 0) scaled = 0;
  out = scaled;
  return true;
}

// The number rounded to `decimals` places (a tie away from zero) laid out
// by layOutDigits; false when it does not fit `width`.
bool layOutDecimal(const DecimalText& number, int width, int decimals, char* out) {
  if (uint64_t whole = 0; scaledDecimal(number, decimals, whole) &&
                           writeFittingScaled(whole, number.negative && whole != 0, width, decimals, out))
    return true;
  // The rounded number times 10^decimals, as digits without leading zeros.
  char scaled[kMaxDigits + 260];
  int count = 0;
  if (number.count > 0) {
    // Integer digits beyond the width never fit: no digits are made for them.
    if (number.count + number.exponent > width) return false;
    const int shift = number.exponent + decimals;
    if (shift >= 0) {
      std::memcpy(scaled, number.digits, size_t(number.count));
      std::memset(scaled + number.count, '0', size_t(shift));
      count = number.count + shift;
    } else if (const int keep = number.count + shift; keep >= 0) {
      std::memcpy(scaled, number.digits, size_t(keep));
      count = keep;
      if (number.digits[keep] >= '5') {
        int i = count - 1;
        for (; i >= 0 && scaled[i] == '9'; --i) scaled[i] = '0';
        if (i >= 0) {
          ++scaled[i];
        } else {
          std::memmove(scaled + 1, scaled, size_t(count));
          scaled[0] = '1';
          ++count;
        }
      }
    }
  }
  return layOutDigits(std::string_view(scaled, size_t(count)), count - decimals, number.negative && count > 0, width,
                      decimals, out);
}

}  // namespace

[[gnu::hot]] size_t convDoubleToText(double value, int width, int decimals, char* out) {
  width = std::min(std::abs(width), 128);
  if (width == 0) return 0;
  if (!std::isfinite(value)) {
    std::memset(out, '*', size_t(width));
    return size_t(width);
  }
  if (decimals < 0) decimals = 0;
  decimals = std::min({decimals, 15, width - 1});
  if (!writeFittingText(value, width, decimals, out)) writeGeneralText(value, width, decimals, out);
  return size_t(width);
}

[[gnu::hot]] size_t convWholeToText(int32_t value, int width, int decimals, char* out) {
  const int w = std::min(std::abs(width), 128);
  if (decimals > 0 || w == 0) return convDoubleToText(value, width, decimals, out);
  // As writeFittingText lays out a number without places: the digits from
  // the last, the sign before them, blanks before that.
  const uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  char* p = writeDigitsBefore(magnitude, out + w, out);
  if (p != nullptr && value < 0) p = p == out ? nullptr : p - 1;
  if (p == nullptr) return convDoubleToText(value, width, decimals, out);
  if (value < 0) *p = '-';
  blanksBefore(out, p);
  return size_t(w);
}

namespace {

// The text as most puts give it, in one pass: a sign, at most 18 digits
// with no more places than `decimals` after one point, blanks after them.
// The number times 10^decimals into `scaled`; false for any other text,
// which readDecimal reads.
[[gnu::hot]] bool plainScaled(std::string_view text, int decimals, char decimalSeparator, uint64_t& scaled,
                              bool& negative) {
  constexpr int kPlainDigits = 18;
  size_t i = 0;
  negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t value = 0;
  int digits = 0, places = -1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (isDigitChar(c)) {
      if (++digits > kPlainDigits) return false;
      value = value * 10 + uint64_t(c - '0');
      if (places >= 0) ++places;
    } else if ((c == '.' || c == decimalSeparator) && places < 0) {
      places = 0;
    } else {
      break;
    }
  }
  if (digits == 0 || places > decimals) return false;
  for (; i < text.size(); ++i)
    if (text[i] != ' ') return false;
  for (int p = std::max(places, 0); p < decimals; ++p) {
    if (value > UINT64_MAX / 10) return false;
    value *= 10;
  }
  scaled = value;
  return true;
}

}  // namespace

NumberTextFit convNumberTextToField(std::string_view text, int width, int decimals, char decimalSeparator, char* out,
                                    NumberTextRead read) {
  width = std::min(std::abs(width), 255);
  decimals = std::clamp(decimals, 0, std::max(width - 1, 0));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  uint64_t scaled = 0;
  bool negative = false;
  if (plainScaled(text, decimals, decimalSeparator, scaled, negative) &&
      writeFittingScaled(scaled, negative && scaled != 0, width, decimals, out))
    return NumberTextFit::kStored;
  DecimalText number;
  const size_t used = readDecimal(text, decimalSeparator, number);
  if (read == NumberTextRead::kWholeText) {
    size_t end = used;
    while (end < text.size() && text[end] == ' ') ++end;
    if (used == 0 || end != text.size()) return NumberTextFit::kNoNumber;
  } else if (used == 0) {
    number = DecimalText();  // no number at its start: 0
  }
  return layOutDecimal(number, width, decimals, out) ? NumberTextFit::kStored : NumberTextFit::kOverflow;
}

bool convDoubleToScaled(double value, int decimals, int64_t& out) {
  if (!std::isfinite(value) || decimals < 0 || decimals > 15) return false;
  const double magnitude = std::fabs(value);
  uint64_t scaled = 0;
  if (!scaledInteger(magnitude, decimals, scaled)) {
    // Refused only for what is too small to be anything but 0, or too large.
    if (magnitude >= 1) return false;
    scaled = 0;
  }
  const uint64_t limit = uint64_t(INT64_MAX) + (value < 0 ? 1 : 0);
  if (scaled > limit) return false;
  out = value < 0 ? int64_t(0 - scaled) : int64_t(scaled);
  return true;
}

std::string convDoubleToStr(double value, int width, int decimals) {
  char text[128];
  return std::string(text, convDoubleToText(value, width, decimals, text));
}

std::string convLongToStr(int32_t value, int width) {
  const int w = std::min(std::abs(width), 128);
  std::string out(size_t(w), '0');
  if (w == 0) return out;
  uint64_t magnitude = value < 0 ? uint64_t(-int64_t(value)) : uint64_t(value);
  int pos = w - 1;
  do {
    if (pos < 0) return std::string(size_t(w), '*');
    out[size_t(pos--)] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (width > 0) {
    for (int i = 0; i < w - 1 && out[size_t(i)] == '0'; ++i) out[size_t(i)] = ' ';
  }
  if (value < 0) {
    int firstDigit = 0;
    while (firstDigit < w && out[size_t(firstDigit)] == ' ') ++firstDigit;
    if (firstDigit == 0) return std::string(size_t(w), '*');
    out[size_t(firstDigit - 1)] = '-';
  }
  return out;
}

int16_t convStrToShort(const char* text, int length) { return int16_t(parseInteger(text, length, 127)); }

int32_t convStrToLong(const char* text, int length) {
  const int64_t v = parseInteger(text, length, 127);
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool convStrToWholeWithin(const char* text, int length, int64_t lowest, int64_t highest, int64_t& out) {
  // The parse holds a number at 2^40, well beyond the 32-bit bounds.
  const int64_t v = parseInteger(text, length, 127);
  if (v < lowest || v > highest) return false;
  out = v;
  return true;
}

double convStrToDouble(const char* text, int length, char decimalSeparator) {
  char buffer[64];
  const int n = std::clamp(length, 0, 49);
  int used = 0;
  while (used < n && text[used]) ++used;
  std::memcpy(buffer, text, size_t(used));
  buffer[used] = 0;
  if (decimalSeparator != '.') {
    if (char* sep = std::strchr(buffer, decimalSeparator)) *sep = '.';
  }
  const char* p = buffer;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  double value = 0;
  auto result = std::from_chars(p, buffer + used, value, std::chars_format::general);
  if (result.ec != std::errc()) {
    // "5." or ".5" forms the general format accepts too; anything else is 0.
    value = 0;
  }
  return negative ? -value : value;
}

}  // namespace mxe::driver
