// The host's lock requests on a table (dbfLock methods, dbfUnlock) and the
// whole-file lock that also takes every order's index lock.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// 0 when the whole file is locked afterwards (at once for a table that is
// not shared); the lock scheme's negative result otherwise.
int dbfFileLock(WORKAREA* area, TableArea& table, bool dropPages);

uint16_t lockRequest(WORKAREA* area, TableArea& table, DBLOCKINFO* info);

}  // namespace mxe::driver
