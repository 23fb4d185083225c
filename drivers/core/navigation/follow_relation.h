// A child table following its parent: when the child is next used after the
// parent moved, its pending relation positions it on the record that matches
// the parent's current one, by seeking its controlling order with the
// relation's value. The parent's driver evaluates that value (through the
// host), since the parent may be a table of another driver.
#pragma once

#include <cstdint>

#include "area/table_area.h"
#include "mxe_driver.h"

namespace mxe::driver {

// dbfForceRel's work on the child: positions it for its pending relation.
uint16_t forceChild(WORKAREA* child, TableArea& table);

}  // namespace mxe::driver
