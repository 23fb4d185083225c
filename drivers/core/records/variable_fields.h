// Fields of type "V": a value whose kind is chosen when it is written (date,
// integer, logical, number, text), short fields by their length, longer ones
// by a kind tag in their last two bytes; a long text spills into the memo file.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// The field value entry points' work for a "V" field (`field` from 0).
uint16_t vfldGet(WORKAREA* area, TableArea& table, uint16_t field, VALUE* value, int emptyTest);
uint16_t vfldPut(WORKAREA* area, TableArea& table, uint16_t field, VALUE* value);

}  // namespace mxe::driver
