// Opening, defining and closing work areas.
#pragma once

#include <cstdint>

#include "engine.h"

namespace mxe7 {

// Closes area `number` (table or definition) and frees its records.
// Returns the driver's result.
bool closeArea(int16_t number);

}  // namespace mxe7
