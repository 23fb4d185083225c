// Key forms shared by every index format: numbers and dates as 8 bytes whose
// unsigned byte order is the order of the values, logical keys as "T"/"F",
// character keys as their bytes padded with the order's fill byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace mxe::index {

// Key types of an order, with the values the core uses.
enum class KeyType : uint16_t { Numeric = 8, Date = 32, Logical = 128, Character = 1024 };

inline constexpr size_t kDoubleKeyLength = 8;

// Writes the 8 bytes of `value` most significant first; a value of 0 or more
// gets its top bit set, a negative one has every byte inverted, so unsigned
// byte comparison orders keys as numbers. -0.0 is stored as 0.0. Every NaN
// (SQRT or LN of a negative number) gets one key, below every number's.
void doubleToKey(uint8_t* key, double value);
// Reverses doubleToKey.
double keyToDouble(const uint8_t* key);
// -1, 0 or 1 as the keys of `a` and `b` compare: by value, with NaN equal to
// NaN and below every number. Whatever judges numbers that keys answer for
// must order them so, or a query answered from keys and one answered record
// by record would disagree.
int compareAsKeys(double a, double b);

// "T" for true, "F" for false.
uint8_t logicalKey(bool value);
// True when the text's first byte is T, t, Y or y (the logical form of a text).
bool logicalTextIsTrue(std::string_view text);

// Copies `text` into `key` (keyLength bytes), cut at the key length and
// padded with `fill`.
void characterKey(std::span<uint8_t> key, std::string_view text, uint8_t fill);

// The pad byte of short keys: blank for character and logical keys, 0 for numbers and dates.
uint8_t fillByteFor(KeyType type);

}  // namespace mxe::index
