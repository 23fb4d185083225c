// Filling a tag's tree in one pass: from the keys of every record of the
// table (a new or rebuilt tag), or from keys saved from the tag before its
// file was rewritten (a custom tag, whose keys the program gave one by one
// and no expression can collect again).
#pragma once

#include <cstdint>
#include <vector>

#include "area/dbf_order.h"
#include "area/table_area.h"
#include "cdx/index/cdx_index_file.h"
#include "cdx/index/cdx_tag.h"
#include "mxe_driver.h"

namespace mxe::cdx {

// Builds the tree of the tag whose header is at `headerOffset` from the
// table's records through the external sort, its first node at `firstNode`
// (the tag's empty root leaf), and sets the root and the FOR key count in the
// header. A custom order gets an empty tree. The host hears the progress.
// The order's key balance becomes the number of keys. Throws
// index::IndexError (2100 when a record cannot be read, 6800 when a key
// cannot be built); the record buffer is restored either way.
void fillTagFromTable(WORKAREA* area, driver::TableArea& table, CdxIndexFile& file, uint32_t headerOffset,
                      uint32_t firstNode, driver::DbfOrder& order);

// A tag's entries in tree order: key bytes, then the record number
// big-endian, `keyLength` + 4 bytes each.
struct SavedKeys {
  uint16_t keyLength = 0;
  std::vector<uint8_t> entries;
  size_t count() const { return keyLength ? entries.size() / (keyLength + 4u) : 0; }
};

SavedKeys saveTagKeys(CdxTag& tag);

// Builds the tree of the tag at `headerOffset` from saved entries (already in
// order), its first node at `firstNode`.
void fillTagFromKeys(CdxIndexFile& file, uint32_t headerOffset, uint32_t firstNode, const driver::DbfOrder& order,
                     const SavedKeys& keys, uint32_t maxRecord);

}  // namespace mxe::cdx
