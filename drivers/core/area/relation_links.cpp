/*
 * Checks whether an area pointer is still one of the task's work areas, and tells the host about a
 * relation's end and about child syncing. While each host callback runs, the child is made the
 * task's current area.
 */
#include "area/relation_links.h"

#include "area/table_area.h"
#include "base/driver_context.h"

namespace mxe::driver {

namespace {
const COREFUNCTABLE* core() { return driverContext().core; }
}  // namespace

// Scans slots 1 through MXE_MAX_AREAS - 1 and compares pointers only, never reading through
// `area`.
bool relAreaValid(const TASKSTATE* task, const WORKAREA* area) {
  if (!task || !area) return false;
  for (int n = 1; n < MXE_MAX_AREAS; ++n) {
    if (task->areas[n].area == area) return true;
  }
  return false;
}

// Without a childEnd callback, the child's parent count is decremented directly, and never below
// zero.
void endInChild(TASKSTATE* task, DBRELINFO& relation) {
  WORKAREA* child = relation.child;
  if (core() && core()->childEnd) {
    CurrentAreaSwitch current(task, child->areaNumber);
    core()->childEnd(&relation);
  } else if (child->parentCount > 0) {
    --child->parentCount;
  }
}

// Children that are no longer one of the task's areas are skipped rather than synced.
void syncChildren(WORKAREA* parent) {
  TableArea* table = tableOf(parent);
  if (!table || !core() || !core()->childSync) return;
  TASKSTATE* task = taskOf(parent);
  for (auto& record : table->conditions.relations.records) {
    WORKAREA* child = record->info.child;
    if (!relAreaValid(task, child)) continue;
    CurrentAreaSwitch current(task, child->areaNumber);
    core()->childSync(&record->info);
  }
}

}  // namespace mxe::driver
