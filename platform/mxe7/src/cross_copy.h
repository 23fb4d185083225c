// Records copied between tables of the two drivers. Each driver keeps its
// own private areas and cannot write into the other's, so the engine carries
// every value across: fields through their bytes or their numbers, memo
// texts, pictures and binary memos through the drivers' value cells.
#pragma once

#include <cstdint>
#include <vector>

#include "mxe_driver.h"

namespace mxe7 {

// Appends to area `to` each visible record of area `from` (after the
// condition, when given, became the source's filter), filling the target
// fields of `pairs` (field numbers from 1) from their source fields. False
// after a report; the records copied so far stay.
bool copyAcrossDrivers(int16_t from, int16_t to, const char* condition, const std::vector<DBTRANSPAIR>& pairs);

}  // namespace mxe7
