/*
 * Converts and case-maps single-byte text in the Ansi page (cp1252) and the Oem page, and converts
 * cp1252 to and from UTF-8. Each page's upper half is given as a table of code points. At compile
 * time every byte is sent to its code point, mapped, and sent back to a byte, which fills six
 * 256-entry byte tables. The public functions then only look up one table entry per byte, so the
 * text keeps its length. A case change whose result the page lacks keeps the original byte; a page
 * conversion turns a character the target lacks into a look-alike ASCII byte or '?'.
 */
#include "os/code_page.h"

#include <algorithm>

namespace os {
namespace {

// Code points of bytes 0x80-0xFF; bytes below 0x80 are ASCII in both pages.
constexpr char16_t kCp1252High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

constexpr char16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Bytes below 0x80 map to themselves. Any other byte indexes its page's table at c - 0x80, so byte
// 0x80 reads entry 0 and byte 0xFF reads entry 127.
constexpr char32_t toCodePoint(uint8_t c, CodePage page) {
  if (c < 0x80) return c;
  return page == CodePage::Ansi ? kCp1252High[c - 0x80] : kCp850High[c - 0x80];
}

// The byte for a code point, or -1 when the page has none.
constexpr int fromCodePoint(char32_t cp, CodePage page) {
  if (cp < 0x80) return int(cp);
  const char16_t* high = page == CodePage::Ansi ? kCp1252High : kCp850High;
  // Scans the 128 entries in order, so if a code point appeared twice the lower byte would win.
  // utf8ToAnsi calls this once per decoded character at run time, not only while the tables are
  // built.
  for (int i = 0; i < 128; ++i) {
    if (high[i] == cp) return 0x80 + i;
  }
  return -1;
}

// Unicode's simple case mapping, for the letters the two pages contain.
constexpr char32_t upperCodePoint(char32_t cp) {
  // a-z, and 0xE0-0xFE except the non-letter 0xF7, drop by 0x20 to their capitals: 0xE9 becomes
  // 0xC9. The switch covers the letters whose capital lies elsewhere. A capital the page lacks is
  // refused later by fromCodePoint: 0xB5 gives 0x39C, which neither table holds, so caseTable
  // keeps the byte.
  if (cp >= 'a' && cp <= 'z') return cp - 0x20;
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
  switch (cp) {
    case 0xFF: return 0x178;
    case 0xB5: return 0x39C;
    case 0x131: return 'I';
    case 0x153: return 0x152;
    case 0x161: return 0x160;
    case 0x17E: return 0x17D;
    case 0x192: return 0x191;
    default: return cp;
  }
}

constexpr char32_t lowerCodePoint(char32_t cp) {
  // Not the exact inverse of upperCodePoint: nothing lowers to 0x131, and 0x39C is never produced
  // from a byte.
  if (cp >= 'A' && cp <= 'Z') return cp + 0x20;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
  switch (cp) {
    case 0x178: return 0xFF;
    case 0x152: return 0x153;
    case 0x160: return 0x161;
    case 0x17D: return 0x17E;
    case 0x191: return 0x192;
    default: return cp;
  }
}

// What a character missing from the target page becomes.
constexpr uint8_t lookAlike(char32_t cp) {
  switch (cp) {
    case 0x201A: return ',';
    case 0x201E: case 0x201C: case 0x201D: return '"';
    case 0x2018: case 0x2019: return '\'';
    case 0x2026: return '.';
    case 0x02C6: return '^';
    case 0x02DC: return '~';
    case 0x2030: return '%';
    case 0x2039: return '<';
    case 0x203A: return '>';
    case 0x2013: case 0x2014: case 0x2500: case 0x2550: return '-';
    case 0x2502: case 0x2551: return '|';
    case 0x2017: return '_';
    case 0x2122: return 'T';
    case 0x0160: return 'S';
    case 0x0161: return 's';
    case 0x017D: return 'Z';
    case 0x017E: return 'z';
    case 0x0152: return 'O';
    case 0x0153: return 'o';
    case 0x0178: return 'Y';
    case 0x0131: return 'i';
    default: break;
  }
  if (cp >= 0x2510 && cp <= 0x256C) return '+';  // corners and junctions of box lines
  return '?';
}

template <typename Map>
constexpr ByteTable buildTable(Map map) {
  // Value-initialized first, then all 256 entries are written, so no byte is left unmapped.
  ByteTable table{};
  for (int c = 0; c < 256; ++c) table[c] = map(uint8_t(c));
  return table;
}

constexpr ByteTable caseTable(CodePage page, bool upper) {
  // Byte to code point, then case change, then back to a byte of the same page. For example, 'a'
  // (0x61) becomes 0x41, which is below 0x80 and maps back to 'A'. When fromCodePoint returns -1,
  // the byte is kept unchanged.
  return buildTable([=](uint8_t c) {
    char32_t cp = toCodePoint(c, page);
    int mapped = fromCodePoint(upper ? upperCodePoint(cp) : lowerCodePoint(cp), page);
    return mapped < 0 ? c : uint8_t(mapped);
  });
}

constexpr ByteTable conversionTable(CodePage from, CodePage to) {
  // ASCII bytes pass through unchanged. A character with no byte in the target page goes through
  // lookAlike, so the conversion is lossy and a round trip need not give back the original text.
  return buildTable([=](uint8_t c) {
    char32_t cp = toCodePoint(c, from);
    int mapped = fromCodePoint(cp, to);
    return mapped < 0 ? lookAlike(cp) : uint8_t(mapped);
  });
}

// constexpr, so they are built into the binary: they are usable from any static initializer or
// exit handler, and they cost nothing at start-up.
constexpr ByteTable kAnsiUpper = caseTable(CodePage::Ansi, true);
constexpr ByteTable kAnsiLower = caseTable(CodePage::Ansi, false);
constexpr ByteTable kOemUpper = caseTable(CodePage::Oem, true);
constexpr ByteTable kOemLower = caseTable(CodePage::Oem, false);
constexpr ByteTable kAnsiToOem = conversionTable(CodePage::Ansi, CodePage::Oem);
constexpr ByteTable kOemToAnsi = conversionTable(CodePage::Oem, CodePage::Ansi);

void mapInPlace(char* text, size_t length, const ByteTable& table) {
  for (size_t i = 0; i < length; ++i) text[i] = char(table[uint8_t(text[i])]);
}

std::string mapped(std::string_view text, const ByteTable& table) {
  std::string out(text);
  mapInPlace(out.data(), out.size(), table);
  return out;
}

// Writes 1 to 3 bytes. Four-byte forms are never needed, because every table value fits in
// char16_t. For example, 0xE9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 character at text[i]; returns its code point and length,
// or U+FFFD and the length of the malformed run to skip.
char32_t decodeUtf8(std::string_view text, size_t i, size_t& length) {
  const auto byte = [&](size_t k) { return uint8_t(text[k]); };
  uint8_t b = byte(i);
  length = 1;
  if (b < 0x80) return b;
  // A continuation byte (0x80-0xBF) or 0xC0/0xC1 is not a lead: it gives U+FFFD with length 1.
  int extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // Keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For C3 A9,
  // (0x03 << 6) | 0x29 gives 0xE9.
  char32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    // A missing or wrong continuation byte ends the run at k. The next decode then starts at that
    // byte: for "C3 41", the C3 becomes one U+FFFD and the 'A' still decodes.
    if (i + size_t(k) >= text.size() || (byte(i + size_t(k)) & 0xC0) != 0x80) {
      length = size_t(k);
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + size_t(k)) & 0x3F);
  }
  length = size_t(extra) + 1;
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  // Overlong forms (E0 80 80 gives 0, below 0x800), values past 0x10FFFF and surrogates are
  // refused only after all their bytes are read, so the whole sequence is skipped as one run.
  if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

}  // namespace

const ByteTable& upperTable(CodePage page) { return page == CodePage::Ansi ? kAnsiUpper : kOemUpper; }
const ByteTable& lowerTable(CodePage page) { return page == CodePage::Ansi ? kAnsiLower : kOemLower; }
const ByteTable& ansiToOemTable() { return kAnsiToOem; }
const ByteTable& oemToAnsiTable() { return kOemToAnsi; }

std::string toUpper(std::string_view text, CodePage page) { return mapped(text, upperTable(page)); }
std::string toLower(std::string_view text, CodePage page) { return mapped(text, lowerTable(page)); }
void toUpperInPlace(char* text, size_t length, CodePage page) { mapInPlace(text, length, upperTable(page)); }
void toLowerInPlace(char* text, size_t length, CodePage page) { mapInPlace(text, length, lowerTable(page)); }

// Compares the upper-mapped bytes as unsigned values and returns their difference, not just -1, 0
// or 1. For "abc" against "ABD", the result is 'C' - 'D' = -1. When one text is a prefix of the
// other, the shorter one sorts first.
int compareIgnoringCase(std::string_view a, std::string_view b, CodePage page) {
  const ByteTable& upper = upperTable(page);
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    int diff = int(upper[uint8_t(a[i])]) - int(upper[uint8_t(b[i])]);
    if (diff != 0) return diff;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b, CodePage page) {
  // Checking the sizes first is valid because the case tables map byte to byte and never change
  // the length.
  return a.size() == b.size() && compareIgnoringCase(a, b, page) == 0;
}

std::string ansiToOem(std::string_view ansi) { return mapped(ansi, kAnsiToOem); }
std::string oemToAnsi(std::string_view oem) { return mapped(oem, kOemToAnsi); }
void ansiToOemInPlace(char* text, size_t length) { mapInPlace(text, length, kAnsiToOem); }
void oemToAnsiInPlace(char* text, size_t length) { mapInPlace(text, length, kOemToAnsi); }

char32_t codePoint(uint8_t c, CodePage page) { return toCodePoint(c, page); }

// Each byte becomes 1 to 3 UTF-8 bytes, so the reserve is only a lower bound.
std::string ansiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) appendUtf8(out, toCodePoint(uint8_t(c), CodePage::Ansi));
  return out;
}

std::string utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Each character or malformed run becomes exactly one byte. Characters that cp1252 lacks become
  // '?' rather than a look-alike as in ansiToOem.
  for (size_t i = 0; i < utf8.size();) {
    size_t length = 1;
    char32_t cp = decodeUtf8(utf8, i, length);
    int byte = cp == 0xFFFD ? -1 : fromCodePoint(cp, CodePage::Ansi);
    out.push_back(byte < 0 ? '?' : char(byte));
    i += length;
  }
  return out;
}

}  // namespace os
