// Removing records for good: pack drops the records marked deleted, zap every
// record; both rebuild the orders and the memo file.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// dbfPack's work, after the read-only check and the commit of pending changes.
uint16_t packTable(WORKAREA* area, TableArea& table);
// dbfZap's work, after the read-only check.
uint16_t zapTable(WORKAREA* area, TableArea& table);

}  // namespace mxe::driver
