// Removing records for good: pack drops the records marked deleted, zap every
// record; both rebuild the orders and the memo file. Both refuse a table not
// opened exclusively (750). The table and memo files are written anew beside
// the old ones and take their places together once complete: neither a
// failure part-way nor a process killed at any moment leaves a kept record
// lost or twice in the table, nor a record referring to a memo it lost.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// dbfPack's work, after the read-only check and the commit of pending
// changes: keeps the records marked " " or "E" in their order, then copies
// their memos into a new memo file (unless the table has "V" or "G" fields or
// the disk lacks room for the copy). Returns the order rebuild's result when
// the table has orders, else 1; 0 after a report.
uint16_t packTable(WORKAREA* area, TableArea& table);
// dbfZap's work, after the read-only check: drops every record and any
// pending change, and replaces the memo file by an empty one. Results as pack's.
uint16_t zapTable(WORKAREA* area, TableArea& table);

}  // namespace mxe::driver
