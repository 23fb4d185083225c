// Truth values at the flat interface: any non-zero argument is true and goes
// on to the engine as -1; results are -1 for true and 0 for false.
#pragma once

#include <cstdint>

namespace flatapi {

inline int16_t truthArgument(int32_t value) { return value != 0 ? int16_t{-1} : int16_t{0}; }
inline int32_t truthResult(int64_t value) { return value != 0 ? -1 : 0; }

}  // namespace flatapi
