#include "cdx_tag_fill.h"

#include "cdx/index/cdx_tag_build.h"

namespace mxe::cdx {

using driver::DbfOrder;

void fillTag(driver::SortedTableKeys& keys, CdxIndexFile& file, uint32_t headerOffset, uint32_t firstNode,
             DbfOrder& order) {
  TagBuilder builder(file, firstNode, order.keyLength, order.fillByte, keys.records(), order.unique);
  keys.each([&](const uint8_t* key, uint32_t record) { builder.add(key, record); });
  setTagRoot(file, headerOffset, builder.finish(), keys.count());
  order.keyBalance = int32_t(keys.count());
}

}  // namespace mxe::cdx
