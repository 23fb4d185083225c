// Writing an NZR tag's tree in one pass, from the keys of every record of
// the table or from entries given in key order (format_adapters/tag_keys.h),
// and its header page.
#pragma once

#include <cstdint>

#include "area/dbf_order.h"
#include "area/table_area.h"
#include "format_adapters/tag_keys.h"
#include "mxe_driver.h"
#include "nzr/index/nzr_index_file.h"

namespace mxe::nzr {

// Builds the tree of `order` from the keys collected of the table's records
// (`keys`), its pages from `firstPage` on, and returns the root (the last
// page written). A custom order's keys are none: its tree is empty. The
// host hears the progress; the order's key balance becomes the number of
// keys. The keys are collected before anything is written, so that a table
// whose keys cannot all be made leaves the index file as it was. Throws
// index::IndexError (4750 for a record number the entries cannot hold).
uint32_t buildTagFromTable(driver::SortedTableKeys& keys, NzrIndexFile& file, uint32_t firstPage,
                           driver::DbfOrder& order);

// Builds the tree from entries already in key order; returns the root.
uint32_t buildTagFromKeys(NzrIndexFile& file, uint32_t firstPage, const driver::DbfOrder& order,
                          const driver::SavedKeys& keys, uint32_t tableRecords);

// Writes a tag header page at `headerOffset` for `order` with its root.
void writeTagHeader(NzrIndexFile& file, uint32_t headerOffset, const driver::DbfOrder& order, uint32_t root);

}  // namespace mxe::nzr
