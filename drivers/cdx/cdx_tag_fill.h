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

// Builds the tree of the tag whose header is at `headerOffset` from the keys
// collected of the table's records (`keys`, of `order`), its first node at
// `firstNode` (the tag's empty root leaf), and sets the root and the FOR key
// count in the header. A custom order's keys are none: its tree is empty.
// The host hears the progress. The order's key balance becomes the number
// of keys. The keys are collected before anything is written, so that a
// table whose keys cannot all be made leaves the index file as it was.
// Throws index::IndexError.
void fillTag(driver::SortedTableKeys& keys, CdxIndexFile& file, uint32_t headerOffset, uint32_t firstNode,
             driver::DbfOrder& order);

// The same without the header: the new tree's root, which the caller
// names in the header (setTagRoot) once the tree is written.
uint32_t buildTagTree(driver::SortedTableKeys& keys, CdxIndexFile& file, uint32_t firstNode, driver::DbfOrder& order);

}  // namespace mxe::cdx
