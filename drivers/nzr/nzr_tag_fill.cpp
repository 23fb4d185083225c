/*
 * Writes an NZR tag into its index file. The two tree builders each feed a key stream, already in
 * key order, through one NzrTagBuilder onto the file's pages from `firstPage` on, and return the
 * root page the builder finishes with. writeTagHeader then encodes the order's description
 * together with that root into a single page. It must therefore run after a tree is built.
 */
#include "nzr_tag_fill.h"

#include <array>

#include "core/index/index_error.h"
#include "nzr/index/nzr_layout.h"
#include "nzr/index/nzr_tag_build.h"
#include "nzr/index/nzr_tag_header.h"

namespace mxe::nzr {

using driver::DbfOrder;

// The builder is sized by the keys' own record count. The key balance becomes the number of keys
// the builder actually stored, not `keys.count()`.
uint32_t buildTagFromTable(driver::SortedTableKeys& keys, NzrIndexFile& file, uint32_t firstPage, DbfOrder& order) {
  NzrTagBuilder builder(file.pages(), firstPage, order.keyLength, order.fillByte, keys.records(), keys.count(),
                        order.unique);
  keys.each([&](const uint8_t* key, uint32_t record) { builder.add(key, record); });
  const uint32_t root = builder.finish();
  order.keyBalance = int32_t(builder.keysStored());
  return root;
}

uint32_t buildTagFromKeys(NzrIndexFile& file, uint32_t firstPage, const DbfOrder& order, const driver::SavedKeys& keys,
                          uint32_t tableRecords) {
  // The record count here comes from the caller rather than from the keys. Because `order` is
  // const, its key balance is left unchanged.
  NzrTagBuilder builder(file.pages(), firstPage, order.keyLength, order.fillByte, tableRecords, keys.count(),
                        order.unique);
  keys.each([&](const uint8_t* key, uint32_t record) { builder.add(key, record); });
  return builder.finish();
}

void writeTagHeader(NzrIndexFile& file, uint32_t headerOffset, const DbfOrder& order, uint32_t root) {
  TagHeader header;
  // Only the custom and key-text bits of the flags' high byte carry over. The `rfind(..., 0) == 0`
  // test is a prefix check, so a key starting with "ZRCHAR(" sets key text even when the flags
  // lack it.
  header.flags = uint8_t((order.flags >> 8) & (tag_flag::kCustom | tag_flag::kKeyText));
  if (order.keyText.rfind("ZRCHAR(", 0) == 0) header.flags |= tag_flag::kKeyText;
  header.root = root;
  header.keyType = order.keyType;
  header.keyLength = order.keyLength;
  header.unique = order.unique ? 1 : 0;
  header.descending = order.descending ? 1 : 0;
  header.keyText = order.keyText;
  header.forText = order.forText;
  // The page starts zero-filled, so any byte encodeTagHeader leaves unset is written as 0.
  std::array<uint8_t, kPageSize> page{};
  encodeTagHeader(page, header);
  // The first tag's header page may hold the file's write marks.
  file.stampTagHeader(headerOffset, page);
  // A failed write throws a page write error that names the file and the header offset.
  if (!file.pages().writePage(headerOffset, page))
    throw index::pageWriteError(file.pages(), file.name() + ": tag header at offset " + std::to_string(headerOffset));
}

}  // namespace mxe::nzr
