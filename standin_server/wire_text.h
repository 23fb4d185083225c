// The stand-in server's side of the request fields: reading the fixed-width
// fields of a request payload and writing the answer fields. Written apart
// from the client's encoders, so that a fault in either shows as a
// difference between a local and a served table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace standin {

std::string_view trimmed(std::string_view s);
std::string upper(std::string_view s);

// Answer fields: upper-case hexadecimal of at least `digits` digits (a
// negative value as its 32-bit two's complement), decimal, "Y"/"N", a
// floating-point number with '.', and a C text (empty for none).
std::string hex(int64_t value, int digits);
std::string dec(int64_t value);
std::string yn(int64_t truth);
std::string number(double value);
std::string text(const char* t);

// Reading request fields; each throws std::runtime_error on a field that
// does not parse, so the request gets the empty (failed) answer.
int32_t parseHex(std::string_view s);
int32_t parseDec(std::string_view s);
double parseNumber(std::string_view s);
bool isY(std::string_view s);

// Takes the fields of one payload in order; a payload shorter than its
// fixed fields is refused (std::runtime_error) before anything is done.
class PayloadFields {
 public:
  explicit PayloadFields(std::string_view payload) : rest_(payload) {}
  // The next `width` characters, untrimmed.
  std::string_view raw(size_t width);
  // The next `width` characters, trimmed (a P255 or P10 field).
  std::string padded(size_t width) { return std::string(trimmed(raw(width))); }
  int32_t hexField(size_t width) { return parseHex(raw(width)); }
  int32_t decField(size_t width) { return parseDec(raw(width)); }
  bool flag() { return isY(raw(1)); }
  // Everything not read yet (a T field).
  std::string_view tail() const { return rest_; }

 private:
  std::string_view rest_;
};

inline constexpr size_t kP255 = 255;
inline constexpr size_t kP10 = 10;

}  // namespace standin
