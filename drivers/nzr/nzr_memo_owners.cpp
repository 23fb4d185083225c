#include "nzr_memo_owners.h"

#include <algorithm>

#include "cdx/memo/memo_pointer.h"
#include "file/dbf_file.h"
#include "nzr/memo/zmt_file.h"
#include "records/record_position.h"
#include "records/record_scrambling.h"

namespace mxe::nzr {

namespace {

// Records read from the table file at a time.
constexpr size_t kScanBytes = 256 * 1024;

bool inMemoFile(const driver::DbfField& field) { return field.type == 'M' || field.type == 'G'; }

}  // namespace

void RecordMemoOwners::add(const uint8_t* record, const uint8_t* skip) {
  for (const driver::DbfField& field : table_.fields) {
    if (!inMemoFile(field)) continue;
    const uint8_t* bytes = record + field.offset;
    if (bytes == skip) continue;
    if (blockSize_ == 0) {
      const uint32_t block = cdx::fpt::memoBlock(cdx::fpt::ConstMemoField(bytes, field.length, false));
      if (block != 0) extents_.emplace_back(block, block + 1);
    } else if (field.length >= memo::zmt::kFieldSize) {
      const memo::ZmtField memo = memo::readZmtField(bytes);
      if (!memo.present()) continue;
      const uint64_t end = uint64_t(memo.block) + std::max<uint64_t>(1, (uint64_t(memo.length) + blockSize_ - 1) / blockSize_);
      extents_.emplace_back(memo.block, uint32_t(std::min<uint64_t>(end, UINT32_MAX)));
    }
  }
}

void RecordMemoOwners::collect() {
  collected_ = true;
  const bool current = field_ >= table_.record && field_ < table_.record + table_.recordLength;
  if (current) add(table_.record, field_);
  const int32_t count = driver::countRecords(table_);
  const size_t length = table_.recordLength;
  const int32_t perChunk = std::max<int32_t>(1, int32_t(kScanBytes / std::max<size_t>(length, 1)));
  std::vector<uint8_t> chunk(size_t(perChunk) * length);
  std::vector<uint8_t> record(length);
  for (int32_t first = 1; first <= count; first += perChunk) {
    const int32_t n = std::min(perChunk, count - first + 1);
    const size_t bytes = size_t(n) * length;
    // What cannot be read holds nothing this write could know of; the write
    // itself will meet the same failure.
    if (driver::fioSeek(table_.file, table_.recordOffset(first), 0) < 0 ||
        driver::fioReadBig(table_.file, chunk.data(), bytes) != int64_t(bytes))
      break;
    for (int32_t i = 0; i < n; ++i) {
      if (current && first + i == table_.recNo) continue;
      std::copy_n(chunk.data() + size_t(i) * length, length, record.data());
      driver::unscrambleReadRecord(area_, record.data(), length);
      add(record.data(), nullptr);
    }
  }
  std::sort(extents_.begin(), extents_.end());
  furthestEnd_.resize(extents_.size());
  uint32_t furthest = 0;
  for (size_t i = 0; i < extents_.size(); ++i) furthestEnd_[i] = furthest = std::max(furthest, extents_[i].second);
}

bool RecordMemoOwners::held(uint32_t first, uint32_t count) {
  if (count == 0) return false;
  if (!collected_) collect();
  const uint64_t end = uint64_t(first) + count;
  // The extents that start before the end; one of them reaching past `first` overlaps.
  const auto before = std::lower_bound(extents_.begin(), extents_.end(), end,
                                       [](const auto& extent, uint64_t at) { return extent.first < at; });
  const size_t n = size_t(before - extents_.begin());
  return n > 0 && furthestEnd_[n - 1] > first;
}

uint32_t RecordMemoOwners::startBelow(uint32_t block) {
  if (!collected_) collect();
  const auto at = std::lower_bound(extents_.begin(), extents_.end(), block,
                                   [](const auto& extent, uint32_t b) { return extent.first < b; });
  return at == extents_.begin() ? 0 : std::prev(at)->first;
}

}  // namespace mxe::nzr
