// The conditions that restrict a table: the filter, which hides the records
// it rejects from every move, and the locate condition, which a search tests
// record by record. Both are compiled against the table and kept with it.
#pragma once

#include <cstdint>
#include <string_view>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// Compiles `text` against the area's table while its record buffer is blank
// (so the compile never sees a real record), restoring the buffer after.
// Null after a failure, reported as 6800 after the compiler's own report.
uint8_t* compileAgainstTable(WORKAREA* area, TableArea& table, std::string_view text);
// As compileAgainstTable, and refuses a result that is not logical (7800).
uint8_t* compileLogical(WORKAREA* area, TableArea& table, const char* text);
// The logical value of a compiled condition on the current record; a failed
// evaluation counts as false.
bool conditionHolds(WORKAREA* area, const uint8_t* code);

// dbfSetFilter's work: a condition that does not compile (6800) or is not
// logical (7800) leaves the filter in force as it was and returns 0.
uint16_t setFilter(WORKAREA* area, TableArea& table, DBFILTERINFO* info);
// Drops the filter and the orders' cached first and last visible records.
void clearFilter(WORKAREA* area, TableArea& table);
// Inline, as filterAccepts: every step of a walk asks them.
inline bool hasFilter(const TableArea& table) { return bool(table.conditions.filterCode); }
// True when the current record passes the filter (always without one).
inline bool filterAccepts(WORKAREA* area, TableArea& table) {
  return !hasFilter(table) || conditionHolds(area, table.conditions.filterCode.get());
}
// The filter text, else the query's condition, else the controlling order's
// FOR text, cut to `size` bytes with its terminator; `out` is left alone when
// there is none of them.
void filterText(const TableArea& table, uint8_t* out, int size);

void clearLocate(TableArea& table);

}  // namespace mxe::driver
