// The common frame of entry points that work on the current area: the body
// gets the area's driver table and work area; without an open table there
// (reported by Engine::currentArea) the entry point gives its neutral result.
#pragma once

#include "driver_loader.h"
#include "engine.h"
#include "errors.h"

namespace mxe7 {

template <class R, class F>
R onCurrent(const char* name, R neutral, F&& body) {
  return entry<R>(name, neutral, [&]() -> R {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return neutral;
    return body(*host->driver->table, host->area);
  });
}

}  // namespace mxe7
