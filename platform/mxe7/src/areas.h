// Opening, defining and closing work areas.
#pragma once

#include <cstdint>

#include "engine.h"

namespace mxe7 {

// Closes area `number` (table or definition) and frees its records.
// Returns the driver's result.
bool closeArea(int16_t number);

// Closes every area a program left open as the process ends or the engine
// is unloaded: pending records are written and every file is closed, so
// nothing reaches the disk half. The host's error function is let go first:
// the code behind it may already be finalised (a scripting language's
// callback after its interpreter ended). Failures are still shown as the
// error level says.
void closeAreasLeftOpen() noexcept;

}  // namespace mxe7
