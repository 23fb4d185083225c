// Tables protected by a password: the work area's table key, and converting a
// whole table to scrambled records or back.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// dbfSetPassword's work: a password (its first 8 characters; the caller's
// text is never written into) sets the area's table key, none (null or "")
// clears the key. The current record is read again under the new setting. 1.
uint16_t setTablePassword(WORKAREA* area, TableArea& table, const uint8_t* password);
// dbfEncryptDbf's and dbfDecryptDbf's work: every record (and every text memo
// with it) is written again scrambled / plain under a whole-file lock, and the
// version byte says so. 1 when converted; 0 without a key (850), for a
// read-only table (2000), a refused file lock (8250, nothing changed) or a
// failed read or write (reported; the records not reached stay as they were).
uint16_t encryptTable(WORKAREA* area, TableArea& table);
uint16_t decryptTable(WORKAREA* area, TableArea& table);

}  // namespace mxe::driver
