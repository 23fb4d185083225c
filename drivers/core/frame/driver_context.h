// The process-wide state of one driver library: the host's callback table,
// the load counter, the locale separators, the loaded user functions, the
// open file objects and the arena. Each library links its own copy of the
// core, so the two drivers never share this state.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "arena/arena.h"
#include "frame/user_functions.h"
#include "mxe_driver.h"

namespace mxe::driver {

class DbfFile;

struct DriverContext {
  const COREFUNCTABLE* core = nullptr;
  int32_t loadCount = 0;
  char decimalSeparator = '.';
  char thousandSeparator = ',';
  UserFunctionTable userFunctions;
  std::list<std::unique_ptr<DbfFile>> files;  // every open file object, in open order
  Arena arena;
};

DriverContext& driverContext();

// Drops all state (files are closed); for tests that reuse a process.
void resetDriverContextForTesting();

// The task of a work area (its own pointer, else the host's current task); may be null.
TASKSTATE* taskOf(const WORKAREA* area);
TASKSTATE* currentTask();

}  // namespace mxe::driver
