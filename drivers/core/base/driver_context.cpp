/*
 * Keeps the library's single DriverContext, built on first use, and the lookups that rest on it:
 * the current task through the host's taskState callback, and the DBT switch.
 */
#include "base/driver_context.h"

namespace mxe::driver {

namespace {
DriverContext& instance() {
  static DriverContext context;
  return context;
}
}  // namespace

DriverContext& driverContext() { return instance(); }

void resetDriverContextForTesting() {
  DriverContext& context = instance();
  context.memoOwnerMaps.reset();
  context.keyChecksPassed.reset();
  context.files.reset();
  context.userFunctions = UserFunctionTable{};
  // create(0) frees the block and returns at once, which leaves an empty arena state.
  context.arena.create(0);
  context.loadCount = 0;
  context.decimalSeparator = '.';
  context.thousandSeparator = ',';
}

TASKSTATE* currentTask() {
  const COREFUNCTABLE* core = driverContext().core;
  return core && core->taskState ? core->taskState() : nullptr;
}

bool dbtTablesAllowed(const WORKAREA* area) {
  const TASKSTATE* task = taskOf(area);
  return (task && task->allowDbtTables) || (area && area->dbtMemos);
}

}  // namespace mxe::driver
