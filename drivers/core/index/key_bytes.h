// Scans over the bytes of keys that index searches, leaf compression and
// tag builds make for every key: eight bytes a step, on any key length.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mxe::index {

// Where a and b first differ within `length` bytes, from `from` on (the
// bytes before it being equal); `length` when they do not.
inline size_t firstDifference(const uint8_t* a, const uint8_t* b, size_t from, size_t length) {
  size_t n = from;
  while (n + 8 <= length) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) return n + size_t(std::countr_zero(x ^ y) / 8);
      break;
    }
    n += 8;
  }
  while (n < length && a[n] == b[n]) ++n;
  return n;
}

// How many bytes at the end of the key are `fill`.
inline size_t trailingFill(const uint8_t* key, size_t keyLength, uint8_t fill) {
  const uint64_t fillWord = uint64_t(fill) * 0x0101010101010101ull;
  size_t t = 0;
  while (t + 8 <= keyLength) {
    uint64_t w;
    std::memcpy(&w, key + keyLength - t - 8, 8);
    uint64_t diff = w ^ fillWord;
    if (diff != 0) {
      // The last differing byte: the highest one in a little-endian word.
      if constexpr (std::endian::native == std::endian::little) return t + size_t(std::countl_zero(diff) / 8);
      break;
    }
    t += 8;
  }
  while (t < keyLength && key[keyLength - 1 - t] == fill) ++t;
  return t;
}

// The sign of a against b as unsigned bytes over `length` bytes: the
// comparison every step of a search by halves makes.
inline int compareKeyBytes(const uint8_t* a, const uint8_t* b, size_t length) {
  size_t n = 0;
  for (; n + 8 <= length; n += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; n < length; ++n)
    if (a[n] != b[n]) return a[n] < b[n] ? -1 : 1;
  return 0;
}

}  // namespace mxe::index
