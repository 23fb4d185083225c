// Keys and writers killed half-way. The steps of a write are ordered so
// that what a killed writer leaves is passed over, mended by the next
// writer, or found when the table is opened, never silently wrong:
// - an append writes its record, then its keys, then the header's count:
//   keys past the count stand for no record (the moves pass them), and the
//   next append at that number takes out the keys the bytes still in the
//   file give before adding its own;
// - a record write adds the record's new keys (their pages written when
//   the index locks are released), writes the record and only then takes
//   out its old keys: a writer killed in between leaves one key too many,
//   never one too few nor a new key over an old record alone;
// - a blank append adds no key: its record's keys go in with its first
//   write, and on a shared table the record stays locked until then;
// - an open counts the keys of every tag that holds one key per record and
//   reports a tag whose count is not the table's as one to rebuild, unless
//   the difference is work under way: a key too many for a moment while
//   another user writes, a key missing for each record another user has
//   appended and still holds locked.
#pragma once

#include <cstdint>
#include <functional>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// Takes out of every order the keys `image` gives where they point at record n.
void removeStaleKeys(WORKAREA* area, TableArea& table, int32_t n, const uint8_t* image);

// Moves record n's keys from those of `oldImage` (null: the record has no
// keys yet) to those of the current buffer around `writeBytes`, which puts
// the record into the file: new keys first, old keys last, each in one
// round of index locks. A key that cannot be added or locked leaves the record
// unwritten; when the record is not written the new keys are taken out
// again. False after a key failure (4750 unless `quiet`).
bool writeWithKeys(WORKAREA* area, TableArea& table, int32_t n, const uint8_t* oldImage, bool quiet,
                   const std::function<bool()>& writeBytes);

// Counts the keys of the table's tags that hold one key per record (no FOR
// condition, not unique, not custom) and reports 800 for each whose count
// differs from the table's record count, asking for the index to be rebuilt.
// False when one was reported. The count walks every key: its cost grows
// with the table.
bool checkKeyCounts(WORKAREA* area, TableArea& table);

}  // namespace mxe::driver
