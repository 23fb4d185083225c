// The files the current area keeps open (table, memo, index files) with
// their descriptors, and the number of files the process may keep open.
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "current_area.h"
#include "engine.h"

using namespace mxe7;

// The table file, the memo file (counted also when the table has none) and
// one for each index file of the current area; 0 without an open table.
MXE7_EXPORT int32_t zr_GetHandleCount(void) {
  return onCurrent<int32_t>("zr_GetHandleCount", 0,
                            [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int32_t { return d.dbfHandleCount(a); });
}

// Writes at most `size` descriptors: the table file's, the memo file's (0
// when the table has none), then one per index file.
MXE7_EXPORT void zr_GetHandles(int32_t* handles, int32_t size) {
  onCurrent<int>("zr_GetHandles", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int {
    if (handles == nullptr || size <= 0) return 0;
    std::vector<int> cells(size_t(size), 0);
    d.dbfHandles(a, cells.data(), size);
    std::copy(cells.begin(), cells.end(), handles);
    return 0;
  });
}

// Lets the process keep at least `count` files open, as far as the system
// allows; it never lowers the number. Returns the number granted.
MXE7_EXPORT int32_t zr_SetHandles(int32_t count) {
  return entry<int32_t>("zr_SetHandles", 0, [&]() -> int32_t {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    const rlim_t wanted = count > 0 ? rlim_t(count) : 0;
    if (wanted > limit.rlim_cur) {
      rlimit raised = limit;
      raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
      if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return int32_t(std::min<rlim_t>(limit.rlim_cur, INT32_MAX));
  });
}
