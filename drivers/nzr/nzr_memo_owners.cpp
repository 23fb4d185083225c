/*
 * Indexes which records' memo fields refer to which memo-file block ranges, so a memo write can
 * ask whether blocks it wants to reuse still belong to another record. MemoOwnerIndex reads record
 * images from the table file in chunks, unscrambles them, and keeps a set of entries walked in
 * order of first block, plus one slot per record and memo field that lets a record's old entries
 * be removed. refresh either rebuilds everything or reads back only the records that were written
 * or added. RecordMemoOwners prepares on its first query: it leaves out the current record's image
 * in the file and counts the other memo fields in its buffer instead.
 */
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

// Only M and G fields get a slot in fields_.
bool inMemoFile(const driver::DbfField& field) { return field.type == 'M' || field.type == 'G'; }

}  // namespace

bool MemoOwnerIndex::extentOf(const uint8_t* bytes, uint16_t fieldLength, uint32_t zmtBlockSize,
                              BlockExtent& extent) {
  // A zero block size means DBT: one block per reference, so the extent is [block, block+1), and
  // block 0 means no memo.
  if (zmtBlockSize == 0) {
    const uint32_t block = cdx::fpt::memoBlock(cdx::fpt::ConstMemoField(bytes, fieldLength, false));
    if (block == 0) return false;
    extent = {block, block + 1};
    return true;
  }
  if (fieldLength < memo::zmt::kFieldSize) return false;
  const memo::ZmtField memo = memo::readZmtField(bytes);
  if (!memo.present()) return false;
  // Length is rounded up to whole blocks, at least one: block 10, length 1000, block size 512
  // gives end 12. The end is clamped to UINT32_MAX.
  const uint64_t end =
      uint64_t(memo.block) + std::max<uint64_t>(1, (uint64_t(memo.length) + zmtBlockSize - 1) / zmtBlockSize);
  extent = {memo.block, uint32_t(std::min<uint64_t>(end, UINT32_MAX))};
  return true;
}

void MemoOwnerIndex::put(int32_t record, const uint8_t* image) {
  // Slots are laid out record by record from record 1: with two memo fields, record 3 uses
  // byRecord_[4] and [5]; record must lie in 1..records_.
  const size_t base = size_t(record - 1) * fields_.size();
  for (size_t slot = 0; slot < fields_.size(); ++slot) {
    BlockExtent& known = byRecord_[base + slot];
    // The old extent is dropped first so a rewritten record leaves no stale entry; first 0 marks
    // an empty slot.
    if (known.first != 0) entries_.erase(Entry{known.first, record, uint32_t(slot), known.second});
    known = {0, 0};
    BlockExtent extent;
    if (!extentOf(image + fields_[slot].first, fields_[slot].second, blockSize_, extent)) continue;
    known = extent;
    entries_.insert(Entry{extent.first, record, uint32_t(slot), extent.second});
    // longest_ only grows, so held() may scan further than needed but never starts past an
    // overlapping extent.
    longest_ = std::max(longest_, extent.second - extent.first);
  }
}

void MemoOwnerIndex::readRecords(WORKAREA* area, driver::TableArea& table, int32_t first, int32_t last) {
  const size_t length = table.recordLength;
  // As many whole records as fit in 256 KiB, at least one: 262 records of 1000 bytes per read.
  const int32_t perChunk = std::max<int32_t>(1, int32_t(kScanBytes / std::max<size_t>(length, 1)));
  std::vector<uint8_t> chunk;
  for (int32_t at = first; at <= last; at += perChunk) {
    const int32_t n = std::min(perChunk, last - at + 1);
    const size_t bytes = size_t(n) * length;
    chunk.resize(bytes);
    // A record that cannot be read holds nothing a write could know of; the
    // write itself meets the same failure.
    if (driver::fioSeek(table.file, table.recordOffset(at), 0) < 0 ||
        driver::fioReadBig(table.file, chunk.data(), bytes) != int64_t(bytes))
      std::fill(chunk.begin(), chunk.end(), uint8_t(' '));
    for (int32_t i = 0; i < n; ++i) {
      uint8_t* record = chunk.data() + size_t(i) * length;
      // References are decoded with the area's current key, which is why refresh rebuilds when the
      // key state changes.
      driver::unscrambleReadRecord(area, record, length);
      put(at + i, record);
    }
  }
}

void MemoOwnerIndex::rebuild(WORKAREA* area, driver::TableArea& table, int32_t count) {
  fields_.clear();
  for (const driver::DbfField& field : table.fields)
    if (inMemoFile(field)) fields_.emplace_back(field.offset, field.length);
  entries_.clear();
  byRecord_.assign(size_t(std::max(count, 0)) * fields_.size(), BlockExtent{0, 0});
  longest_ = 0;
  written_.clear();
  records_ = std::max(count, 0);
  built_ = true;
  if (!fields_.empty() && records_ > 0) readRecords(area, table, 1, records_);
}

void MemoOwnerIndex::refresh(WORKAREA* area, driver::TableArea& table, uint32_t zmtBlockSize, uint64_t memoChanges) {
  const int32_t count = driver::countRecords(table);
  const bool scrambled = area->passwordSet != 0;
  // Another writer's change to the memo file may have moved any memo; a
  // table with fewer records was zapped or packed; another key reads
  // other references out of the same bytes.
  if (!built_ || memoChanges != memoChanges_ || zmtBlockSize != blockSize_ || scrambled != scrambled_ ||
      count < records_) {
    blockSize_ = zmtBlockSize;
    memoChanges_ = memoChanges;
    scrambled_ = scrambled;
    rebuild(area, table, count);
    return;
  }
  if (fields_.empty()) return;
  // A record written several times is read once.
  std::sort(written_.begin(), written_.end());
  written_.erase(std::unique(written_.begin(), written_.end()), written_.end());
  for (const int32_t record : written_)
    if (record >= 1 && record <= records_) readRecords(area, table, record, record);
  written_.clear();
  if (count > records_) {
    byRecord_.resize(size_t(count) * fields_.size(), BlockExtent{0, 0});
    const int32_t first = records_ + 1;
    records_ = count;
    readRecords(area, table, first, count);
  }
}

void MemoOwnerIndex::recordWritten(int32_t recNo) {
  if (!built_ || fields_.empty()) return;
  written_.push_back(recNo);
  // Past a share of the table, reading it whole is cheaper than record by
  // record: the index is let go until a write asks again.
  if (written_.size() > size_t(records_) / 16 + 64) {
    built_ = false;
    std::set<Entry>().swap(entries_);
    std::vector<BlockExtent>().swap(byRecord_);
    std::vector<int32_t>().swap(written_);
  }
}

bool MemoOwnerIndex::held(uint64_t first, uint64_t end, int32_t skip) const {
  if (first >= end) return false;
  // An extent that reaches `first` starts at most longest_ blocks below it.
  const uint64_t from = first > longest_ ? first - longest_ : 0;
  for (auto it = entries_.lower_bound(Entry{uint32_t(std::min<uint64_t>(from, UINT32_MAX)), INT32_MIN, 0, 0});
       it != entries_.end() && it->first < end; ++it) {
    // The skipped record's entries stand for its file image; prepare() supplies its buffer's
    // extents instead.
    if (it->end > first && it->record != skip) return true;
  }
  return false;
}

uint32_t MemoOwnerIndex::startBelow(uint32_t block, int32_t skip) const {
  auto it = entries_.lower_bound(Entry{block, INT32_MIN, 0, 0});
  while (it != entries_.begin()) {
    --it;
    if (it->record != skip) return it->first;
  }
  return 0;
}

void RecordMemoOwners::prepare() {
  prepared_ = true;
  index_.refresh(area_, table_, blockSize_, memoChanges_());
  // The current record's other memos count as its buffer holds them; its
  // image in the file is the one this write replaces.
  if (field_ < table_.record || field_ >= table_.record + table_.recordLength) return;
  skip_ = table_.recNo;
  for (const driver::DbfField& field : table_.fields) {
    const uint8_t* bytes = table_.record + field.offset;
    BlockExtent extent;
    // The field being written is left out, as its old reference is what the write replaces.
    if (inMemoFile(field) && bytes != field_ && MemoOwnerIndex::extentOf(bytes, field.length, blockSize_, extent))
      current_.push_back(extent);
  }
}

bool RecordMemoOwners::held(uint32_t first, uint32_t count) {
  // An empty range holds nothing and needs no prepare().
  if (count == 0) return false;
  if (!prepared_) prepare();
  const uint64_t end = uint64_t(first) + count;
  for (const BlockExtent& extent : current_)
    if (extent.first < end && extent.second > first) return true;
  return index_.held(first, end, skip_);
}

uint32_t RecordMemoOwners::startBelow(uint32_t block) {
  if (!prepared_) prepare();
  uint32_t below = index_.startBelow(block, skip_);
  for (const BlockExtent& extent : current_)
    if (extent.first < block) below = std::max(below, extent.first);
  return below;
}

}  // namespace mxe::nzr
