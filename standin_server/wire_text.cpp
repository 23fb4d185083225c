/*
 * Converts between field text and values: small formatters build answer fields, parsers take
 * trimmed request fields and throw std::runtime_error on any text they cannot consume whole, and
 * PayloadFields cuts a payload into consecutive fixed-width fields.
 */
#include "wire_text.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace standin {

// Every byte up to the space, control characters included, counts as padding; bytes from 0x80 up
// stay because of the unsigned cast.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && uint8_t(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && uint8_t(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return u;
}

std::string hex(int64_t value, int digits) {
  char out[24];
  // The value is cut to 32 bits first: -1 with 8 digits gives "FFFFFFFF", and 255 with 4 digits
  // gives "00FF".
  std::snprintf(out, sizeof out, "%0*llX", digits, static_cast<unsigned long long>(uint32_t(value)));
  return out;
}

std::string dec(int64_t value) { return std::to_string(value); }
std::string yn(int64_t truth) { return truth ? "Y" : "N"; }
std::string text(const char* t) { return t ? std::string(t) : std::string(); }

std::string number(double value) {
  char out[64];
  std::snprintf(out, sizeof out, "%.15g", value);
  return out;
}

int32_t parseHex(std::string_view s) {
  s = trimmed(s);
  if (s.empty() || s.size() > 8) throw std::runtime_error("not a hexadecimal field");
  uint32_t v = 0;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::runtime_error("not a hexadecimal field");
    // Up to eight digits fill 32 bits, which are then read back as signed, so "FFFFFFFF" gives -1.
    v = v * 16 + uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return int32_t(v);
}

int32_t parseDec(std::string_view s) {
  s = trimmed(s);
  int32_t v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || error != std::errc() || end != s.data() + s.size())
    throw std::runtime_error("not a decimal field");
  return v;
}

double parseNumber(std::string_view s) {
  std::string t(trimmed(s));
  // The client writes its locale's decimal separator.
  for (char& c : t)
    if (c == ',') c = '.';
  double v = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || error != std::errc() || end != t.data() + t.size())
    throw std::runtime_error("not a number field");
  return v;
}

bool isY(std::string_view s) { return !s.empty() && s[0] == 'Y'; }

std::string_view PayloadFields::raw(size_t width) {
  // A short payload throws before anything is consumed; the returned view points into the payload
  // given to the constructor.
  if (rest_.size() < width) throw std::runtime_error("request payload too short");
  const std::string_view field = rest_.substr(0, width);
  rest_.remove_prefix(width);
  return field;
}

}  // namespace standin
