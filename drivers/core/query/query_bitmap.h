// Queries: a record bitmap that restricts which records a table shows,
// built from a condition through the orders where they can answer it, and
// set or read record by record by the program.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// The query entry points' work.
uint16_t clearQuery(WORKAREA* area, TableArea& table);
uint16_t setQuery(WORKAREA* area, TableArea& table, uint8_t* expression);
uint16_t testQuery(WORKAREA* area, TableArea& table, uint8_t* expression);
uint16_t queryCount(WORKAREA* area, TableArea& table, int32_t* count);
uint16_t setQueryBit(WORKAREA* area, TableArea& table, uint16_t operation, VALUE* value);
uint16_t getQueryBit(WORKAREA* area, TableArea& table, int32_t recNo);
// dbfOrderInfo's request codes 91 and above (the record-bitmap requests).
uint16_t queryOrderInfo(WORKAREA* area, TableArea& table, uint16_t code, void* data);

}  // namespace mxe::driver
