// The engine's callback table for the drivers: memory, error reports, the
// task state, field facts of the current area, key collation in byte order,
// and stand-ins for the services the engine does not offer yet.
#pragma once

#include "mxe_driver.h"

namespace mxe7 {

const COREFUNCTABLE* coreFunctionTable();

}  // namespace mxe7
