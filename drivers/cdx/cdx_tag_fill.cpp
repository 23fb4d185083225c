#include "cdx_tag_fill.h"

#include <algorithm>
#include <cstring>

#include "base/build_progress.h"
#include "base/errors.h"
#include "cdx/index/cdx_tag_build.h"
#include "core/index/external_sort.h"
#include "core/index/index_error.h"
#include "file/dbf_file.h"
#include "navigation/navigation.h"
#include "orders/key_collection.h"
#include "os/endian.h"

namespace mxe::cdx {

using driver::DbfOrder;
using driver::TableArea;

void fillTagFromTable(WORKAREA* area, TableArea& table, CdxIndexFile& file, uint32_t headerOffset,
                      uint32_t firstNode, DbfOrder& order) {
  const int32_t count = driver::countRecords(table);
  driver::BuildProgress progress(area);
  index::ExternalSort sort(driver::idxSortOptions(order, count), uint64_t(count));
  const uint64_t keys = driver::idxCollectKeys(area, table, order, sort, progress);
  TagBuilder builder(file, firstNode, order.keyLength, order.fillByte, uint32_t(count), order.unique);
  uint32_t written = 0;
  while (const uint8_t* item = sort.next()) {
    builder.add(item, os::load_be32(item + order.keyLength));
    progress.written(++written, keys);
  }
  setTagRoot(file, headerOffset, builder.finish(), keys);
  if (keys > 0) progress.treeDone();
  order.keyBalance = int32_t(keys);
}

SavedKeys saveTagKeys(CdxTag& tag) {
  SavedKeys saved;
  saved.keyLength = uint16_t(tag.keyLength());
  for (uint32_t r = tag.goTop(); r != 0; r = tag.skip(1)) {
    const auto key = tag.currentKey();
    saved.entries.insert(saved.entries.end(), key.begin(), key.end());
    uint8_t number[4];
    os::store_be32(number, r);
    saved.entries.insert(saved.entries.end(), number, number + 4);
  }
  tag.unposition();
  return saved;
}

void fillTagFromKeys(CdxIndexFile& file, uint32_t headerOffset, uint32_t firstNode, const DbfOrder& order,
                     const SavedKeys& keys, uint32_t maxRecord) {
  TagBuilder builder(file, firstNode, order.keyLength, order.fillByte, maxRecord, order.unique);
  const size_t stride = keys.keyLength + 4u;
  for (size_t i = 0; i < keys.count(); ++i) {
    const uint8_t* entry = keys.entries.data() + i * stride;
    builder.add(entry, os::load_be32(entry + keys.keyLength));
  }
  setTagRoot(file, headerOffset, builder.finish(), uint32_t(keys.count()));
}

}  // namespace mxe::cdx
