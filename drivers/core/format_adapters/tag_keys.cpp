/*
 * Builds, at construction, the sorted keys a tag is filled from; records_ is declared before
 * sort_, so the sort is sized from a table already counted.
 */
#include "format_adapters/tag_keys.h"

#include "orders/key_collection.h"
#include "records/record_position.h"

namespace mxe::driver {

SortedTableKeys::SortedTableKeys(WORKAREA* area, TableArea& table, DbfOrder& order, const ForBitmap* forBitmap)
    : records_(recordsToIndex(table)),
      keyLength_(order.keyLength),
      progress_(area),
      sort_(idxSortOptions(order, records_), uint64_t(records_)) {
  keys_ = idxCollectKeys(area, table, order, sort_, progress_, forBitmap);
}

}  // namespace mxe::driver
