// Copying records out of a table: into another table (whole runs or one
// record at a time) and into text files; and a record as an XML fragment.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// dbfTrans's and dbfTransRec's work.
uint16_t transferRecords(WORKAREA* area, TableArea& table, DBTRANSINFO* info);
uint16_t transferRecord(WORKAREA* area, TableArea& table, DBTRANSINFO* info);
// dbfXmlRec's work: `out` receives the fragment, null on failure.
uint16_t xmlRecord(WORKAREA* area, TableArea& table, char** out);

}  // namespace mxe::driver
