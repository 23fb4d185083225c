#include "area/dbf_order.h"

#include "base/code_blocks.h"

namespace mxe::driver {

DbfOrder::~DbfOrder() {
  if (keyCode) releaseCodeBlock(keyCode);
  if (forCode) releaseCodeBlock(forCode);
}

void idxResetPositions(WORKAREA* /*area*/) {
  // Orders cache their first and last visible records; natural order has none.
}

}  // namespace mxe::driver
