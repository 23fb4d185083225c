/*
 * Maps single bytes of code page 1252 text between cases with fixed ranges and four paired
 * exceptions. Case-blind comparison is built on the upper-case mapping, so results never depend on
 * the process locale.
 */
#include "ansi_text.h"

namespace mxesql {

char ansiUpperChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
  switch (u) {
    // Four lower-case letters lie outside the ranges; each maps to a fixed byte, the exact inverse
    // of ansiLowerChar's switch.
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return c;
  }
}

char ansiLowerChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 32);
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 32);
  switch (u) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
  }
}

std::string ansiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ansiUpperChar(c);
  return out;
}

int compareTextIgnoringCase(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(ansiUpperChar(a[i]));
    const auto y = static_cast<unsigned char>(ansiUpperChar(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When the common prefixes are equal, the shorter text sorts first: "ab" against "abc" gives -1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && compareTextIgnoringCase(a, b) == 0;
}

}  // namespace mxesql
