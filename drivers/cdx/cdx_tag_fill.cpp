/*
 * Builds a compact tag's tree in one pass by feeding a TagBuilder the sorted keys of the table,
 * then names the new root and key count in the tag header.
 */
#include "cdx_tag_fill.h"

#include "cdx/index/cdx_tag_build.h"

namespace mxe::cdx {

using driver::DbfOrder;

uint32_t buildTagTree(driver::SortedTableKeys& keys, CdxIndexFile& file, uint32_t firstNode, DbfOrder& order) {
  // The builder starts at firstNode and is sized by the order's key length, fill byte, uniqueness
  // and the number of records that keys reports.
  TagBuilder builder(file, firstNode, order.keyLength, order.fillByte, keys.records(), order.unique);
  keys.each([&](const uint8_t* key, uint32_t record) { builder.add(key, record); });
  const uint32_t root = builder.finish();
  // The balance is set only after finish returns, so a build that throws leaves the order's
  // balance as it was.
  order.keyBalance = int32_t(keys.count());
  return root;
}

void fillTag(driver::SortedTableKeys& keys, CdxIndexFile& file, uint32_t headerOffset, uint32_t firstNode,
             DbfOrder& order) {
  setTagRoot(file, headerOffset, buildTagTree(keys, file, firstNode, order), keys.count());
}

}  // namespace mxe::cdx
