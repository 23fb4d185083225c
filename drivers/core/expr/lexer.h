// The byte classes and words the compiler reads expressions by. Blanks are
// every byte from 1 to 32; names take letters, digits, '_' and bytes of 128
// or more; function names also '\', '.' and ':'.
#pragma once

#include <cstdint>
#include <string_view>

namespace mxe::driver::expr {

inline bool isBlank(char c) { return uint8_t(c) >= 1 && uint8_t(c) <= 32; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isNameByte(char c) { return isLetter(c) || isDigit(c) || c == '_' || uint8_t(c) >= 128; }
inline bool isFunctionNameByte(char c) {
  return isLetter(c) || isDigit(c) || c == '\\' || c == '.' || c == '_' || c == ':';
}

// True when `text` begins with `word` (upper case, ASCII) in any case.
inline bool startsWithIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c != word[i]) return false;
  }
  return true;
}

// ".AND.", ".OR." or ".NOT." at the start of `text`: a point there belongs to
// the operator, not to a number or an alias before it.
inline bool beginsLogicalWord(std::string_view text) {
  return startsWithIgnoringCase(text, ".AND.") || startsWithIgnoringCase(text, ".OR.") ||
         startsWithIgnoringCase(text, ".NOT.");
}

}  // namespace mxe::driver::expr
