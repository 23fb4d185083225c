// Filling a compact tag's tree in one pass from the keys of every record of
// the table (format_adapters/tag_keys.h).
#pragma once

#include <cstdint>

#include "area/dbf_order.h"
#include "area/table_area.h"
#include "cdx/index/cdx_index_file.h"
#include "format_adapters/tag_keys.h"
#include "mxe_driver.h"

namespace mxe::cdx {

// Builds the tree of the tag whose header is at `headerOffset` from the
// table's records through the external sort, its first node at `firstNode`
// (the tag's empty root leaf), and sets the root and the FOR key count in the
// header. A custom order gets an empty tree. The host hears the progress.
// The order's key balance becomes the number of keys. Throws
// index::IndexError (2100 when a record cannot be read, 6800 when a key
// cannot be built); the record buffer is restored either way. A FOR order
// takes its records from `forBitmap` when one is given.
void fillTagFromTable(WORKAREA* area, driver::TableArea& table, CdxIndexFile& file, uint32_t headerOffset,
                      uint32_t firstNode, driver::DbfOrder& order, const driver::ForBitmap* forBitmap = nullptr);

}  // namespace mxe::cdx
