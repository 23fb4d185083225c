#include "cdx_tag_fill.h"

#include "cdx/index/cdx_tag_build.h"

namespace mxe::cdx {

using driver::DbfOrder;
using driver::TableArea;

void fillTagFromTable(WORKAREA* area, TableArea& table, CdxIndexFile& file, uint32_t headerOffset,
                      uint32_t firstNode, DbfOrder& order, const driver::ForBitmap* forBitmap) {
  driver::SortedTableKeys keys(area, table, order, forBitmap);
  TagBuilder builder(file, firstNode, order.keyLength, order.fillByte, keys.records(), order.unique);
  keys.each([&](const uint8_t* key, uint32_t record) { builder.add(key, record); });
  setTagRoot(file, headerOffset, builder.finish(), keys.count());
  order.keyBalance = int32_t(keys.count());
}

}  // namespace mxe::cdx
