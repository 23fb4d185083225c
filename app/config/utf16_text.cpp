/*
 * Converts between cp1252 bytes and UTF-16 code units, and between code units and little-endian
 * byte pairs. Conversions to UTF-16 map byte by byte through os::codePoint. The way back uses an
 * inverse table built from the same function.
 */
#include "config/utf16_text.h"

#include <unordered_map>

#include "os/code_page.h"
#include "os/endian.h"

namespace surva {
namespace {

const std::unordered_map<char16_t, char>& ansiByUnit() {
  // The table is built once, on first use, from all 256 bytes. If two bytes gave the same unit,
  // emplace would keep the lower byte.
  static const std::unordered_map<char16_t, char> table = [] {
    std::unordered_map<char16_t, char> map;
    for (int b = 0; b < 256; ++b) map.emplace(char16_t(os::codePoint(uint8_t(b))), char(b));
    return map;
  }();
  return table;
}

}  // namespace

std::u16string ansiToUtf16(std::string_view ansi) {
  std::u16string units;
  units.reserve(ansi.size());
  // The cast to uint8_t keeps bytes from 0x80 up from turning negative before the lookup.
  for (char c : ansi) units.push_back(char16_t(os::codePoint(uint8_t(c))));
  return units;
}

std::string utf16ToAnsi(std::u16string_view units) {
  const auto& table = ansiByUnit();
  std::string ansi;
  ansi.reserve(units.size());
  for (char16_t unit : units) {
    auto found = table.find(unit);
    ansi.push_back(found == table.end() ? '?' : found->second);
  }
  return ansi;
}

std::u16string unitsFromLittleEndian(std::string_view bytes) {
  // Integer division drops an odd last byte: 5 bytes give 2 units.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = char16_t(os::load_le16(reinterpret_cast<const uint8_t*>(bytes.data()) + 2 * i));
  }
  return units;
}

std::string unitsToLittleEndian(std::u16string_view units) {
  std::string bytes(units.size() * 2, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    os::store_le16(reinterpret_cast<uint8_t*>(bytes.data()) + 2 * i, uint16_t(units[i]));
  }
  return bytes;
}

}  // namespace surva
