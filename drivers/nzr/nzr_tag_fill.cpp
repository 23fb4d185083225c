#include "nzr_tag_fill.h"

#include <array>

#include "base/build_progress.h"
#include "core/index/external_sort.h"
#include "core/index/index_error.h"
#include "nzr/index/nzr_layout.h"
#include "nzr/index/nzr_tag_build.h"
#include "nzr/index/nzr_tag_header.h"
#include "orders/key_collection.h"
#include "os/endian.h"
#include "records/record_position.h"

namespace mxe::nzr {

using driver::DbfOrder;
using driver::TableArea;

uint32_t buildTagFromTable(WORKAREA* area, TableArea& table, NzrIndexFile& file, uint32_t firstPage, DbfOrder& order) {
  const int32_t count = driver::countRecords(table);
  driver::BuildProgress progress(area);
  index::ExternalSort sort(driver::idxSortOptions(order, count), uint64_t(count));
  const uint64_t keys = driver::idxCollectKeys(area, table, order, sort, progress);
  NzrTagBuilder builder(file.pages(), firstPage, order.keyLength, order.fillByte, uint32_t(count), keys, order.unique);
  uint64_t written = 0;
  while (const uint8_t* item = sort.next()) {
    builder.add(item, os::load_be32(item + order.keyLength));
    progress.written(int64_t(++written), int64_t(keys));
  }
  const uint32_t root = builder.finish();
  if (keys > 0) progress.treeDone();
  order.keyBalance = int32_t(builder.keysStored());
  return root;
}

SavedKeys saveTagKeys(NzrTag& tag) {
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

uint32_t buildTagFromKeys(NzrIndexFile& file, uint32_t firstPage, const DbfOrder& order, const SavedKeys& keys,
                          uint32_t tableRecords) {
  NzrTagBuilder builder(file.pages(), firstPage, order.keyLength, order.fillByte, tableRecords, keys.count(),
                        order.unique);
  const size_t stride = keys.keyLength + 4u;
  for (size_t i = 0; i < keys.count(); ++i) {
    const uint8_t* entry = keys.entries.data() + i * stride;
    builder.add(entry, os::load_be32(entry + keys.keyLength));
  }
  return builder.finish();
}

void writeTagHeader(NzrIndexFile& file, uint32_t headerOffset, const DbfOrder& order, uint32_t root) {
  TagHeader header;
  header.flags = uint8_t((order.flags >> 8) & (tag_flag::kCustom | tag_flag::kKeyText));
  if (order.keyText.rfind("ZRCHAR(", 0) == 0) header.flags |= tag_flag::kKeyText;
  header.root = root;
  header.keyType = order.keyType;
  header.keyLength = order.keyLength;
  header.unique = order.unique ? 1 : 0;
  header.descending = order.descending ? 1 : 0;
  header.keyText = order.keyText;
  header.forText = order.forText;
  std::array<uint8_t, kPageSize> page{};
  encodeTagHeader(page, header);
  if (!file.pages().writePage(headerOffset, page))
    throw index::IndexError(index::kFileWriteError, file.name() + ": tag header at offset " + std::to_string(headerOffset));
}

}  // namespace mxe::nzr
