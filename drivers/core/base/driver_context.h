// The process-wide state of one driver library: the host's callback table,
// the load counter, the locale separators, the loaded user functions, the
// open file objects and the arena. Each library links its own copy of the
// core, so the two drivers never share this state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "arena/arena.h"
#include "base/user_function_table.h"
#include "mxe_driver.h"

namespace mxe::driver {

struct DriverContext {
  const COREFUNCTABLE* core = nullptr;
  int32_t loadCount = 0;
  char decimalSeparator = '.';
  char thousandSeparator = ',';
  UserFunctionTable userFunctions;
  // Every open file object, in open order. The file layer keeps them here,
  // in a form only it knows, so that resetting the context closes them.
  std::shared_ptr<void> files;
  // Which blocks of each open memo file the records hold, shared by the
  // work areas that have it open (format_adapters/memo_owner_map.h).
  std::shared_ptr<void> memoOwnerMaps;
  // Index files an open's key check passed, and the state of their files
  // then (navigation/key_checks_passed.h).
  std::shared_ptr<void> keyChecksPassed;
  Arena arena;
  // Failures reported so far (see reportsMade).
  uint64_t reports = 0;
  // The number of the last of them (see lastReported).
  int32_t lastReport = 0;
  // Above zero while a ReportsWithheld scope runs.
  int reportsWithheld = 0;
  // The private table areas this library made and has not destroyed. The
  // host may hand any work area to an expression, also one the other driver
  // serves; only these may be read as this library's own.
  std::unordered_set<const void*> tables;
};

DriverContext& driverContext();

// Drops all state (files are closed); for tests that reuse a process.
void resetDriverContextForTesting();

TASKSTATE* currentTask();
// The task of a work area (its own pointer, else the host's current task); may be null.
// Inline: every step of a walk asks it.
inline TASKSTATE* taskOf(const WORKAREA* area) {
  if (area && area->task) return area->task;
  return currentTask();
}

// The task's lock time-out in seconds as it stands now; at least 1.
inline uint32_t lockTimeoutOf(const TASKSTATE* task) { return task && task->lockTimeout ? task->lockTimeout : 1; }

// True when tables of the DBT versions (0x83, 0x86) may be used here: the
// task admits them, or the work area was opened for DBT memos.
bool dbtTablesAllowed(const WORKAREA* area);

}  // namespace mxe::driver
