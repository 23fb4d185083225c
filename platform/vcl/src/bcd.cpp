/*
 * Packs a scaled currency (value times 10000) into a BCD byte string and reads one back. Byte 0
 * holds the digit count, byte 1 the sign in its top bit and the decimal places in its low six
 * bits, and the digits follow two to a byte, high nibble first.
 */
#include "vcl/bcd.h"

namespace vcl {
namespace {

constexpr int kBcdDigits = 32;

}  // namespace

std::string CurrToBCD(int64_t scaled) {
  std::string bcd(kBcdSize, '\0');
  const bool negative = scaled < 0;
  // Subtracting from zero in unsigned arithmetic gives the magnitude even for INT64_MIN.
  uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  bcd[0] = static_cast<char>(kBcdDigits);
  // Zero never carries the sign bit.
  bcd[1] = static_cast<char>((negative && magnitude != 0 ? 0x80 : 0) | 4);
  // The 32 digits of the value times 10000, right-aligned, two to a byte.
  for (int digit = kBcdDigits - 1; digit >= 0 && magnitude != 0; --digit) {
    const uint8_t d = static_cast<uint8_t>(magnitude % 10);
    magnitude /= 10;
    // For 12345 (1.2345), digit 31 (5) fills the low nibble of byte 17 and digit 30 (4) its high
    // nibble, giving 0x45.
    uint8_t& byte = reinterpret_cast<uint8_t&>(bcd[2 + static_cast<size_t>(digit) / 2]);
    byte = static_cast<uint8_t>(digit % 2 == 0 ? (byte & 0x0F) | (d << 4) : (byte & 0xF0) | d);
  }
  return bcd;
}

bool BCDToCurr(std::string_view bcd, int64_t& scaled) {
  if (bcd.size() < 2) return false;
  const int precision = static_cast<uint8_t>(bcd[0]);
  const int places = static_cast<uint8_t>(bcd[1]) & 0x3F;
  const bool negative = (static_cast<uint8_t>(bcd[1]) & 0x80) != 0;
  if (precision <= 0 || precision > 64 || places > precision || bcd.size() < 2 + static_cast<size_t>(precision + 1) / 2)
    return false;
  // The digits as an integer with `places` decimals, brought to four.
  __int128 value = 0;
  for (int i = 0; i < precision; ++i) {
    const uint8_t byte = static_cast<uint8_t>(bcd[2 + static_cast<size_t>(i) / 2]);
    const int d = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
    if (d > 9) return false;
    value = value * 10 + d;
    if (value > (static_cast<__int128>(1) << 100)) return false;
  }
  // With places 2, digits 12345 become 1234500 (123.45 at four decimals); places beyond four are
  // dropped toward zero.
  for (int p = places; p < 4; ++p) value *= 10;
  for (int p = places; p > 4; --p) value /= 10;
  if (value > INT64_MAX) return false;
  scaled = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return true;
}

}  // namespace vcl
