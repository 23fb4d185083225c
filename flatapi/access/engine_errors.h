// The engine's error reports as failures of the library: while attached, the
// engine calls this library's error function for each error, whose text
// becomes the last-error text and reaches the caller's record and function.
// Attaching also sets the engine's error level to 0, so the engine keeps its
// errors instead of showing them.
#pragma once

#include "base/failure.h"

namespace flatapi {

// Loads the core engine unless it is loaded (LoadEngineOnce) and attaches
// its errors to `channel`; false when libmxe7.so cannot be bound.
bool loadEngine(ErrorChannel& channel);

// Installs the error function in the loaded engine; reports go to `channel`.
void attachEngineErrors(ErrorChannel& channel);
// Removes it again (before this library is unloaded: the engine must not
// call into code that is gone).
void detachEngineErrors() noexcept;

}  // namespace flatapi
