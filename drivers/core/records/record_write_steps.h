// The steps the record write's own files share (record_write.cpp,
// record_append.cpp, record_take_back.cpp). Other layers call
// records/record_write.h.
#pragma once

#include <cstdint>
#include <vector>

#include "area/table_area.h"
#include "locks/lock_scheme.h"
#include "mxe_driver.h"
#include "records/record_write.h"

namespace mxe::driver::write_steps {

LockScheme& locks();
inline bool hasOrders(const WORKAREA* area) { return area->orderCount > 0; }

// The functions the orders and the query hand in (record_write.h).
extern KeyUpdate keyUpdate;
extern QueryFollow queryFollow;
extern StaleKeysRemoval staleKeysRemoval;
extern KeyedWrite keyedWrite;

bool updateKeys(WORKAREA* area, TableArea& table, int32_t n, const uint8_t* oldImage, bool quiet = false);
// The current record's query bit follows the query's condition.
void followQuery(WORKAREA* area, TableArea& table);
// Under full commits a write counts once it is on the disk: an exclusive
// table's cached memo and table blocks go to the files, then the memo file
// and the table are synced. False when a step failed (reported).
bool reachesDisk(WORKAREA* area, TableArea& table);
// Writes the header's count and date after an append and releases the
// header lock. `countKnown`: the header image holds the count already (a
// shared append that held the header lock since it counted). False when the
// header could not be written (reported).
bool commitAppendedHeader(WORKAREA* area, TableArea& table, bool countKnown);
// Ends the table file after record `count`, then puts the end mark behind
// it: a disk that refuses writes still lets the file be cut, and a file
// without its end mark ends all the same for every reader. False when the
// cut failed (reported).
bool cutTableAfter(TableArea& table, int32_t count);
// Writes `plain` as record n, scrambled where the area has a key. False
// after a report.
bool writePlainImage(WORKAREA* area, TableArea& table, int32_t n, std::vector<uint8_t> plain);
// Takes back record n, which this area appended (`keysIn`: with its keys
// in the orders): record_take_back.cpp.
void takeBackRecord(WORKAREA* area, TableArea& table, int32_t n, bool keysIn);

}  // namespace mxe::driver::write_steps
