// Putting a work area on a record by its number, and the phantom record after
// the last one: the moves every layer above makes, whatever decides which
// record to go to. Every move marks the table's related children to follow it.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// The number of records: recounted from the file length for shared tables
// (other users append) and when the stored count is unknown (-1). Where the
// header's count cannot be read (reported), the file's whole records count.
int32_t countRecords(TableArea& table);
// As countRecords, for a writer: false (reported) when the header's count
// could not be read. A writer must not take the file's length for the
// count then: it may end in a record an append killed half-way left.
bool countRecordsForWrite(TableArea& table, int32_t& count);
// True when record n (n >= 1) is in the table. A shared table is only ever
// added to while it is shared, so a walk asks the system for its length only
// when n lies past the records seen so far.
// How many records the table is known to hold at least, without asking the
// system: a walk goes up to there before it asks recordExists. Inline, as
// recordExists: every step of a walk asks them.
inline int32_t recordsKnown(TableArea& table) {
  // The count last taken, header count included: a shared table only grows
  // while it is shared, and records past the header's count are no records.
  return table.storedCount() != -1 ? table.storedCount() : countRecords(table);
}
inline bool recordExists(TableArea& table, int32_t n) {
  if (n < 1) return false;
  return n <= recordsKnown(table) || n <= countRecords(table);
}
// Commits, then goes to record n; the phantom for n outside 1..count (result 0).
uint16_t goTo(WORKAREA* area, TableArea& table, int32_t n);
// goTo for a record number that recordExists has just found missing: the
// phantom after the count that look took, without counting again.
uint16_t goToMissing(WORKAREA* area, TableArea& table);
// The phantom record holds what a new record holds (TableArea::blankRecord):
// an append copied from it then writes each field's empty value, never
// blanks into a binary number or a memo reference.
void goPhantom(WORKAREA* area, TableArea& table);
// As goTo for a record number known to exist, without reading it: the
// record is read when something needs it (lazyRead), also on a shared table
// when it is the record the area stood on.
void goToUnread(WORKAREA* area, TableArea& table, int32_t n);
// Marks the children of a table that moved to follow it when they are next used.
void childrenFollow(WORKAREA* area);

}  // namespace mxe::driver
