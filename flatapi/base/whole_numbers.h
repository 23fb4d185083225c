// Numbers handed to a caller in a type narrower than the value's own: a
// value the type cannot hold is refused with the engine's 6200 ("Integer
// overflow"), as the engine refuses it for a table's field, never cut or
// wrapped into another number the caller would take for the value.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/failure.h"

namespace flatapi {

inline EEngineRefusal integerOverflow(const std::string& value) {
  return EEngineRefusal(6200, "Integer overflow: " + value + " does not fit a 32-bit integer");
}

// A 64-bit whole number as 32 bits.
inline int32_t checkedInt32(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw integerOverflow(std::to_string(value));
  return static_cast<int32_t>(value);
}

// A float rounded as the dataset rounds it (halves away from zero) into 32
// bits; NaN and the infinities hold no whole number at all.
inline int32_t roundedInt32(double value) {
  const double whole = std::round(value);
  if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max()))
    throw integerOverflow(std::to_string(value));
  return static_cast<int32_t>(whole);
}

}  // namespace flatapi
