// Numbers a server writes as hexadecimal digits. Read strictly: a sign, a
// prefix, a blank or any other character inside makes the text no number,
// so that a damaged or hostile answer can never pass for a small value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantor {

// The value of 1 to 8 hexadecimal digits (either case) and nothing else;
// empty for any other text.
inline std::optional<uint32_t> HexDigitsValue(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    const char lower = char(c | 0x20);
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = uint32_t(c - '0');
    } else if (lower >= 'a' && lower <= 'f') {
      digit = uint32_t(lower - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace vantor
