// Whole numbers moved into narrower types or scaled into currency: a value
// the target cannot hold is refused with EIntOverflow, where a plain cast
// would wrap it to another number or leave the result undefined.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "convert_error.h"

namespace mxesql {

// A whole number held in 32 bits.
inline int32_t CheckedInt32(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) throw EIntOverflow();
  return static_cast<int32_t>(value);
}

// A float without a fraction (already rounded or truncated) held in 64 bits;
// NaN and the infinities are refused too.
inline int64_t CheckedInt64(double whole) {
  if (!(whole >= -9.2233720368547758e18 && whole < 9.2233720368547758e18)) throw EIntOverflow();
  return static_cast<int64_t>(whole);
}

// The nearest whole number (halves to even), held in 64 bits.
inline int64_t RoundedInt64(double value) { return CheckedInt64(std::nearbyint(value)); }

// Whole units as currency, the value times 10000.
inline int64_t UnitsAsCurrency(int64_t units) {
  int64_t scaled = 0;
  if (__builtin_mul_overflow(units, int64_t{10000}, &scaled)) throw EIntOverflow();
  return scaled;
}

// The sum of two 64-bit values (an aggregate's total).
inline int64_t CheckedSum(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw EIntOverflow();
  return sum;
}

}  // namespace mxesql
