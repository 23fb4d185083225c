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
#include "orders/index_layer.h"
#include "os/endian.h"
#include "records/record_scrambling.h"

namespace mxe::cdx {

using driver::DbfOrder;
using driver::TableArea;
using driver::unscrambleReadRecord;

namespace {
constexpr int32_t kErrExpression = 6800;
// Records are read in chunks of whole records of about this size.
constexpr size_t kBuildReadBytes = 64512;
// A table whose keys fit in memory is sorted there in one run; merging runs
// from the temporary file costs several times more.
constexpr uint64_t kMemorySortLimit = uint64_t(256) << 20;
}  // namespace

void fillTagFromTable(WORKAREA* area, TableArea& table, CdxIndexFile& file, uint32_t headerOffset,
                      uint32_t firstNode, DbfOrder& order) {
  const int32_t count = driver::countRecords(table);
  driver::BuildProgress progress(area);
  index::SortOptions options;
  options.keyLength = order.keyLength;
  options.runBufferBytes = size_t(std::clamp<uint64_t>(uint64_t(count) * (order.keyLength + 4u) + 4096u,
                                                       options.runBufferBytes, kMemorySortLimit));
  index::ExternalSort sort(options, uint64_t(count));
  std::vector<uint8_t> saved(table.record, table.record + table.recordLength);
  const int32_t savedRecNo = table.recNo;
  auto restore = [&] {
    std::memcpy(table.record, saved.data(), table.recordLength);
    table.recNo = savedRecNo;
  };
  const int32_t perChunk = std::max<int32_t>(1, int32_t(kBuildReadBytes / table.recordLength));
  std::vector<uint8_t> chunk(size_t(perChunk) * table.recordLength);
  std::vector<uint8_t> key(order.keyLength);
  uint32_t keys = 0;
  // A custom order collects no key: the program adds them one by one.
  for (int32_t first = 1; first <= count && !order.custom(); first += perChunk) {
    const int32_t n = std::min(perChunk, count - first + 1);
    const size_t bytes = size_t(n) * table.recordLength;
    if (driver::fioSeek(table.file, table.recordOffset(first), 0) < 0 ||
        driver::fioReadBig(table.file, chunk.data(), bytes) != int64_t(bytes)) {
      restore();
      throw index::IndexError(driver::kErrFileRead, table.fileName);
    }
    for (int32_t i = 0; i < n; ++i) {
      const int32_t r = first + i;
      std::memcpy(table.record, chunk.data() + size_t(i) * table.recordLength, table.recordLength);
      unscrambleReadRecord(area, table.record, table.recordLength);  // keys are made of plain values
      table.recNo = r;
      progress.collected(r, count);
      if (order.forCode && !driver::idxTestFor(area, order)) continue;
      if (!driver::idxBuildKey(area, table, order, key.data())) {
        restore();
        throw index::IndexError(kErrExpression, order.keyText);
      }
      uint8_t number[4];
      os::store_be32(number, uint32_t(r));  // equal keys stay in record order
      sort.add(key.data(), number);
      ++keys;
    }
  }
  restore();
  progress.collectionDone(keys);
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
