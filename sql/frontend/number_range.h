// Numbers moved into narrower types or scaled into currency: a value the
// target cannot hold is refused with EIntOverflow, where a plain cast would
// wrap it to another number or leave the result undefined.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

#include "convert_error.h"

namespace mxesql {

// A float without a fraction (already rounded, truncated or floored) as a
// signed integer of type Int; nullopt when Int cannot hold it, NaN and the
// infinities included. Every conversion of a float into an integer passes
// here: converting a float the integer cannot hold is undefined.
template <typename Int>
std::optional<Int> WholeAs(double whole) {
  static_assert(std::is_integral_v<Int> && std::is_signed_v<Int>);
  // 2^(bits-1), exactly: the range is [-limit, limit).
  constexpr double limit = -static_cast<double>(std::numeric_limits<Int>::min());
  if (!(whole >= -limit && whole < limit)) return std::nullopt;
  return static_cast<Int>(whole);
}

// A whole number held in 32 bits.
inline int32_t CheckedInt32(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) throw EIntOverflow();
  return static_cast<int32_t>(value);
}

// A float without a fraction (already rounded or truncated) held in 64 bits;
// NaN and the infinities are refused too.
inline int64_t CheckedInt64(double whole) {
  const std::optional<int64_t> value = WholeAs<int64_t>(whole);
  if (!value) throw EIntOverflow();
  return *value;
}

// The nearest whole number (halves to even), held in 64 bits.
inline int64_t RoundedInt64(double value) { return CheckedInt64(std::nearbyint(value)); }

// The product of two 64-bit values.
inline int64_t CheckedProduct(int64_t a, int64_t b) {
  int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) throw EIntOverflow();
  return product;
}

// Whole units as currency, the value times 10000.
inline int64_t UnitsAsCurrency(int64_t units) { return CheckedProduct(units, 10000); }

// The sum of two 64-bit values (an aggregate's total).
inline int64_t CheckedSum(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw EIntOverflow();
  return sum;
}

}  // namespace mxesql
