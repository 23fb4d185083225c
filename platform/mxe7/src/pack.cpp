// Removing records of the current table for good: zr_Pack drops the records
// marked deleted, zr_Zap every record. The driver refuses tables that are
// not open exclusively (750) or are read-only (2000).
#include "current_area.h"

using namespace mxe7;

MXE7_EXPORT int16_t zr_Pack(void) {
  return onCurrent<int16_t>("zr_Pack", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    return d.dbfPack(a) ? -1 : 0;
  });
}

MXE7_EXPORT int16_t zr_Zap(void) {
  return onCurrent<int16_t>("zr_Zap", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    return d.dbfZap(a) ? -1 : 0;
  });
}
