/*
 * Converts numbers to and from text using an explicit decimal separator. Float output comes from
 * std::to_chars and is reshaped by delphiStyle into an upper-case exponent with no plus sign or
 * padding zeros. NaN and the infinities get fixed words instead. Integer reading shares one
 * template that checks the whole text and the signed range. Currency reading reuses the float
 * reader and scales by 10000 through the checked rounding of number_range.h. Each reader accepts a
 * text only when it consumes all of it.
 */
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "convert_error.h"
#include "number_range.h"

namespace mxesql {
namespace {

// Turns "1.5e+20" into "1.5E20" and puts in the decimal separator.
std::string delphiStyle(std::string s, char decimalSeparator) {
  // to_chars writes the exponent as e, a sign and at least two digits, as in "1e-05". Leading
  // zeros are dropped down to one digit, so "1e-05" becomes "1E-5" and "1e+00" becomes "1E0".
  const size_t e = s.find('e');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = false;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
      neg = exp[0] == '-';
      exp.erase(0, 1);
    }
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    s = mant + "E" + (neg ? "-" : "") + exp;
  }
  for (char& c : s)
    if (c == '.') c = decimalSeparator;
  return s;
}

std::string_view trimLeft(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  return t;
}

template <typename T>
bool parseInteger(std::string_view text, T& out) {
  std::string_view t = trimLeft(text);
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return false;
  using U = std::make_unsigned_t<T>;
  U value = 0;
  // A "$" after the sign reads hexadecimal into the unsigned type, and those bits are kept as T.
  // For int32_t, "$FFFFFFFF" reads as -1, and "-$1" also reads as -1.
  if (t[0] == '$') {
    t.remove_prefix(1);
    if (t.empty()) return false;
    auto r = std::from_chars(t.data(), t.data() + t.size(), value, 16);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    out = static_cast<T>(neg ? U(0) - value : value);
    return true;
  }
  // from_chars accepts no sign or blank here, so a second sign or a trailing blank leaves ptr
  // short of the end and fails.
  auto r = std::from_chars(t.data(), t.data() + t.size(), value, 10);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  // A negative number may reach one past T's maximum. For int32_t the limit is then 2147483648, so
  // "-2147483648" passes while "2147483648" is refused.
  const U limit = static_cast<U>(std::numeric_limits<T>::max()) + (neg ? 1 : 0);
  if (value > limit) return false;
  out = neg ? static_cast<T>(U(0) - value) : static_cast<T>(value);
  return true;
}

}  // namespace

std::string floatToStr(double value, char decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[64];
  // With precision 15 in general format, 36892.0 gives "36892" and 0.00001 gives "1e-05", before
  // delphiStyle reshapes it.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return delphiStyle(std::string(buf, r.ptr), decimalSeparator);
}

std::string floatToStrShortest(double value, char decimalSeparator) {
  if (std::isnan(value) || std::isinf(value)) return floatToStr(value, decimalSeparator);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return delphiStyle(std::string(buf, r.ptr), decimalSeparator);
}

bool tryStrToInt(std::string_view text, int32_t& out) { return parseInteger(text, out); }

int32_t strToInt(std::string_view text) {
  int32_t v = 0;
  if (!parseInteger(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

int64_t strToInt64(std::string_view text) {
  int64_t v = 0;
  if (!parseInteger(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

bool tryStrToFloat(std::string_view text, double& out, char decimalSeparator) {
  std::string t(text);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  size_t start = 0;
  while (start < t.size() && t[start] == ' ') ++start;
  t.erase(0, start);
  if (t.empty()) return false;
  // With a separator other than '.', a literal '.' is refused rather than read. With ',' the text
  // "1.5" fails while "1,5" reads as 1.5.
  for (char& c : t) {
    if (c == decimalSeparator) c = '.';
    else if (c == '.' && decimalSeparator != '.') return false;
  }
  // from_chars takes a leading '-' but not '+', so one '+' is dropped here.
  if (t[0] == '+') t.erase(0, 1);
  auto r = std::from_chars(t.data(), t.data() + t.size(), out);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

double strToFloat(std::string_view text, char decimalSeparator) {
  double v = 0;
  if (!tryStrToFloat(text, v, decimalSeparator))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

std::string currencyToStr(int64_t scaled, char decimalSeparator) {
  const bool neg = scaled < 0;
  // The magnitude is taken in unsigned arithmetic so that INT64_MIN, whose negation overflows
  // int64_t, still prints.
  const uint64_t mag = neg ? uint64_t(0) - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string out = (neg ? "-" : "") + std::to_string(mag / 10000);
  uint64_t frac = mag % 10000;
  if (frac != 0) {
    // Adding 10000 pads the fraction to four digits: 5 becomes "10005", then "0005". Trailing
    // zeros are then dropped, so scaled 15000 prints "1.5" and -12345 prints "-1.2345".
    std::string digits = std::to_string(frac + 10000).substr(1);
    while (digits.back() == '0') digits.pop_back();
    out += decimalSeparator;
    out += digits;
  }
  return out;
}

int64_t strToCurrency(std::string_view text, char decimalSeparator) {
  double v = 0;
  // 922337203685477 is INT64_MAX divided by 10000, truncated, so a larger magnitude is reported as
  // a float error rather than EIntOverflow. Otherwise v times 10000 is rounded halves to even, so
  // "1.23456" stores 12346.
  if (!tryStrToFloat(text, v, decimalSeparator) || std::fabs(v) >= 922337203685477.0)
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return RoundedInt64(v * 10000.0);
}

}  // namespace mxesql
