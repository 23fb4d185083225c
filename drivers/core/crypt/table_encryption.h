// Tables protected by a password: the work area's table key, and converting a
// whole table to scrambled records or back.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// dbfSetPassword's work: a password sets the area's table key, none clears it.
uint16_t setTablePassword(WORKAREA* area, TableArea& table, const uint8_t* password);
// dbfEncryptDbf's and dbfDecryptDbf's work.
uint16_t encryptTable(WORKAREA* area, TableArea& table);
uint16_t decryptTable(WORKAREA* area, TableArea& table);

}  // namespace mxe::driver
