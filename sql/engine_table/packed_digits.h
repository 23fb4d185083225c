// The value of a number field of up to eight bytes read as one eight-byte
// word of its record image: the usual whole number of a DBF table, digits
// after blanks, decoded without a pass over its bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace mxesql {

// What readPackedDigits gives for a field of blanks only.
constexpr uint32_t kBlankDigits = ~uint32_t{0};

// The value of a number field of at most eight bytes that ends at `end` and
// holds digits after blanks, read as one eight-byte word: the bytes before
// the field (the record image has them; `before` masks them) count as
// blanks. kBlankDigits when there are only blanks; false for any other text
// (a sign, a point, a blank after a digit), which is read a byte at a time.
inline bool readPackedDigits(const char* end, uint64_t before, uint32_t& value) {
  if constexpr (std::endian::native != std::endian::little) return false;
  constexpr uint64_t kBytes = 0x0101010101010101, kHigh = 0x80 * kBytes;
  uint64_t word = 0;
  std::memcpy(&word, end - 8, 8);
  word = (word & ~before) | (0x20 * kBytes & before);
  // The first byte of the field is the lowest of the word; blanks become 0.
  const uint64_t unblanked = word ^ 0x20 * kBytes;
  if (unblanked == 0) {
    value = kBlankDigits;
    return true;
  }
  // From the first byte that is no blank on, each byte must be a digit's
  // value (0 to 9): a byte of 10 or more sets its high bit in the sum or,
  // from 0x80 on, in the byte itself. Blanks before it read as zeros.
  const auto firstDigit = static_cast<unsigned>(std::countr_zero(unblanked)) & ~7u;
  const uint64_t digits = (word ^ 0x30 * kBytes) & (~uint64_t{0} << firstDigit);
  if ((((digits + 0x76 * kBytes) | digits) & kHigh) != 0) return false;
  // The digits combined in pairs, fours and eights, the first byte the
  // highest digit.
  uint64_t number = digits;
  number = (number * 10 + (number >> 8)) & 0x00FF00FF00FF00FF;
  number = (number * 100 + (number >> 16)) & 0x0000FFFF0000FFFF;
  number = number * 10000 + (number >> 32);
  value = static_cast<uint32_t>(number);
  return true;
}

}  // namespace mxesql
