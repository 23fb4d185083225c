/*
 * Converts values to and from the fixed-form text fields of the wire: hex, decimal, padded and
 * float fields going out, and integer and float answers coming back. Every failure raises
 * EWireField, and its message quotes at most 40 characters of the answer. Both float conversions
 * use the decimal separator from os::intlSettings, so FloatToField output reads back through
 * FieldToFloat on the same machine.
 */
#include "frames/wire_fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "os/ini_file.h"
#include "server_api/hex_digits.h"

namespace vantor {
namespace {

std::string quoted(std::string_view answer) {
  // Caps the quoted answer at 40 characters plus "...", so an error message stays short whatever
  // the server sent.
  constexpr size_t kShown = 40;
  std::string shown(answer.substr(0, kShown));
  if (answer.size() > kShown) shown += "...";
  return "'" + shown + "'";
}

}  // namespace

std::string PadRight(std::string_view x, size_t width) {
  if (x.size() > width)
    throw EWireField("Value of " + std::to_string(x.size()) + " characters does not fit a field of " +
                     std::to_string(width));
  std::string field(x);
  field.resize(width, ' ');
  return field;
}

std::string IntToHexField(int64_t value, int digits) {
  uint64_t bits;
  // Only fields of 8 or more digits accept negatives, and only down to INT32_MIN: -1 becomes the
  // bits 0xFFFFFFFF, written "FFFFFFFF" in an H8.
  if (digits >= 8 && value < 0 && value >= INT32_MIN) {
    bits = uint32_t(int32_t(value));
  } else {
    // This is the largest value the digits can hold; for example, 4 digits give 0xFFFF = 65535. At
    // 16 digits the shift would overflow, so they take UINT64_MAX instead.
    const uint64_t limit = digits >= 16 ? UINT64_MAX : (uint64_t(1) << (4 * digits)) - 1;
    if (value < 0 || uint64_t(value) > limit)
      throw EWireField("Value " + std::to_string(value) + " does not fit " + std::to_string(digits) +
                       " hexadecimal digits");
    bits = uint64_t(value);
  }
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(bits));
  return text;
}

std::string IntToDecField(int64_t value) { return std::to_string(value); }

std::string FloatToField(double value) {
  if (!std::isfinite(value)) throw EWireField("Value is not a finite number");
  char text[64];
  const double magnitude = std::fabs(value);
  // Fixed notation while the integer part has at most 15 digits and the
  // value is not tiny, else scientific: the general form users see.
  if (value == 0 || (magnitude >= 1e-5 && magnitude < 1e15)) {
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string s = text;
    if (s.find('e') != std::string::npos) {  // %g chose exponent form: write it fixed
      // Only magnitudes from 1e-5 up to below 1e-4 reach here, because %g switches to exponent
      // form for exponents under -4: 0.00001 prints as "1e-05", then as "0.00001000000000000000",
      // which is trimmed to "0.00001".
      std::snprintf(text, sizeof text, "%.*f", 20, value);
      s = text;
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    const size_t dot = s.find('.');
    if (dot != std::string::npos) s.replace(dot, 1, os::intlSettings().decimalSeparator);
    return s;
  }
  std::snprintf(text, sizeof text, "%.14E", value);  // d.ddddddddddddddE+xx
  std::string s = text;
  const size_t e = s.find('E');
  std::string mantissa = s.substr(0, e);
  // The exponent is reparsed so that it is written with no plus sign and no leading zeros: 1e20
  // prints as "1.00000000000000E+20", which leaves mantissa "1" and the result "1E20".
  const int exponent = std::stoi(s.substr(e + 1));
  while (mantissa.back() == '0') mantissa.pop_back();
  if (mantissa.back() == '.') mantissa.pop_back();
  const size_t dot = mantissa.find('.');
  if (dot != std::string::npos) mantissa.replace(dot, 1, os::intlSettings().decimalSeparator);
  return mantissa + "E" + (exponent < 0 ? "-" : "") + std::to_string(std::abs(exponent));
}

std::string_view TrimField(std::string_view x) {
  size_t b = 0, e = x.size();
  while (b < e && uint8_t(x[b]) <= ' ') ++b;
  while (e > b && uint8_t(x[e - 1]) <= ' ') --e;
  return x.substr(b, e - b);
}

int32_t HexFieldToInt(std::string_view answer) {
  const std::optional<uint32_t> value = HexDigitsValue(answer);
  if (!value) throw EWireField(quoted(answer) + " is not a valid integer value");
  return int32_t(*value);
}

int32_t DecFieldToInt(std::string_view answer) {
  std::string_view s = answer;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.starts_with('$')) {
    base = 16;
    s.remove_prefix(1);
  } else if (s.starts_with("0x") || s.starts_with("0X")) {
    base = 16;
    s.remove_prefix(2);
  }
  // Digits only after the one sign and prefix: read unsigned, so that a
  // second sign ("--7", "$-A") is no number.
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || magnitude > UINT32_MAX)
    throw EWireField(quoted(answer) + " is not a valid integer value");
  int64_t value = negative ? -int64_t(magnitude) : int64_t(magnitude);
  // Only the hexadecimal forms wrap: "$FFFFFFFF" reads as 4294967295 and becomes -1, while decimal
  // "4294967295" stays too large and is refused below.
  if (base == 16 && value > INT32_MAX && value <= UINT32_MAX) value = int32_t(uint32_t(value));
  if (value < INT32_MIN || value > INT32_MAX)
    throw EWireField(quoted(answer) + " is not a valid integer value");
  return int32_t(value);
}

double FieldToFloat(std::string_view answer) {
  std::string s(TrimField(answer));
  const std::string separator = os::intlSettings().decimalSeparator;
  // When the separator is not ".", a dot in the answer is refused and the first separator is
  // turned into "." for from_chars. With ",", "1,5" gives 1.5 and "1.5" is refused.
  if (!separator.empty() && separator != ".") {
    if (s.find('.') != std::string::npos)
      throw EWireField(quoted(answer) + " is not a valid floating point value");
    const size_t at = s.find(separator);
    if (at != std::string::npos) s.replace(at, separator.size(), ".");
  }
  std::string_view v = s;
  // from_chars does not take a leading '+', so one is removed here; a second sign still fails.
  if (v.starts_with('+')) v.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size())
    throw EWireField(quoted(answer) + " is not a valid floating point value");
  return value;
}

}  // namespace vantor
