// Writing an NZR tag's tree in one pass, from the keys of every record of
// the table or from keys saved from the tag (format_adapters/tag_keys.h),
// and its header page.
#pragma once

#include <cstdint>

#include "area/dbf_order.h"
#include "area/table_area.h"
#include "format_adapters/tag_keys.h"
#include "mxe_driver.h"
#include "nzr/index/nzr_index_file.h"

namespace mxe::nzr {

// Builds the tree of `order` from the table's records through the external
// sort, its pages from `firstPage` on, and returns the root (the last page
// written). A custom order gets an empty tree. The host hears the progress;
// the order's key balance becomes the number of keys. Throws
// index::IndexError (2100 when a record cannot be read, 6800 when a key
// cannot be built, 4750 for a record number the entries cannot hold).
uint32_t buildTagFromTable(WORKAREA* area, driver::TableArea& table, NzrIndexFile& file, uint32_t firstPage,
                           driver::DbfOrder& order);

// Builds the tree from saved entries (already in order); returns the root.
uint32_t buildTagFromKeys(NzrIndexFile& file, uint32_t firstPage, const driver::DbfOrder& order,
                          const driver::SavedKeys& keys, uint32_t tableRecords);

// Writes a tag header page at `headerOffset` for `order` with its root.
void writeTagHeader(NzrIndexFile& file, uint32_t headerOffset, const driver::DbfOrder& order, uint32_t root);

}  // namespace mxe::nzr
