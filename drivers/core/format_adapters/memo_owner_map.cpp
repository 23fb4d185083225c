#include "format_adapters/memo_owner_map.h"

#include <algorithm>
#include <map>

#include "base/driver_context.h"
#include "base/errors.h"
#include "file/dbf_file.h"
#include "records/record_position.h"
#include "records/record_scrambling.h"

namespace mxe::driver {

namespace {

// Records read from the table file at a time.
constexpr size_t kScanBytes = 256 * 1024;

bool inMemoFile(const DbfField& field) { return field.type == 'M' || field.type == 'G'; }

using MapsByFile = std::map<os::FileIdentity, std::weak_ptr<MemoOwnerMap>>;

}  // namespace

std::shared_ptr<MemoOwnerMap> memoOwnerMapOf(const os::FileIdentity& identity) {
  // Held by the driver context: maps go with the files they describe.
  std::shared_ptr<void>& slot = driverContext().memoOwnerMaps;
  if (!slot) slot = std::make_shared<MapsByFile>();
  MapsByFile& maps = *static_cast<MapsByFile*>(slot.get());
  std::erase_if(maps, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<MemoOwnerMap>& known = maps[identity];
  std::shared_ptr<MemoOwnerMap> map = known.lock();
  if (!map) {
    map = std::make_shared<MemoOwnerMap>();
    known = map;
  }
  return map;
}

namespace {

// Takes the entry of the same record, field and first block out of `entries`.
template <class Entries, class Entry>
void takeOut(Entries& entries, const Entry& entry) {
  const auto same = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
    return e.record == entry.record && e.slot == entry.slot && e.first == entry.first;
  });
  if (same == entries.end()) return;
  *same = entries.back();
  entries.pop_back();
}

}  // namespace

void MemoOwnerMap::add(const Entry& entry) {
  if (wide(entry)) {
    wide_.push_back(entry);
    return;
  }
  for (uint32_t run = entry.first >> kRunShift; run <= (entry.end - 1) >> kRunShift; ++run) runs_[run].push_back(entry);
}

void MemoOwnerMap::remove(const Entry& entry) {
  if (wide(entry)) {
    takeOut(wide_, entry);
    return;
  }
  for (uint32_t run = entry.first >> kRunShift; run <= (entry.end - 1) >> kRunShift; ++run) {
    const auto found = runs_.find(run);
    if (found == runs_.end()) continue;
    takeOut(found->second, entry);
    if (found->second.empty()) runs_.erase(found);
  }
}

void MemoOwnerMap::put(int32_t record, const uint8_t* image, const MemoExtentReader& extentOf) {
  const size_t base = size_t(record - 1) * fields_.size();
  for (size_t slot = 0; slot < fields_.size(); ++slot) {
    BlockExtent& known = byRecord_[base + slot];
    if (known.first != 0) remove(Entry{known.first, known.second, record, uint32_t(slot)});
    known = {0, 0};
    BlockExtent extent;
    if (!extentOf(image + fields_[slot].first, fields_[slot].second, extent) || extent.first == 0 ||
        extent.second <= extent.first)
      continue;
    known = extent;
    add(Entry{extent.first, extent.second, record, uint32_t(slot)});
  }
}

void MemoOwnerMap::readRecords(WORKAREA* area, TableArea& table, const MemoExtentReader& extentOf, int32_t first,
                               int32_t last) {
  const size_t length = table.recordLength;
  const int32_t perChunk = std::max<int32_t>(1, int32_t(kScanBytes / std::max<size_t>(length, 1)));
  std::vector<uint8_t> chunk;
  for (int32_t at = first; at <= last; at += perChunk) {
    const int32_t n = std::min(perChunk, last - at + 1);
    const size_t bytes = size_t(n) * length;
    chunk.resize(bytes);
    // A record that cannot be read may hold any block: the map is let go,
    // and every block counts as held until it is read whole again.
    if (fioSeek(table.file, table.recordOffset(at), 0) < 0 ||
        fioReadBig(table.file, chunk.data(), bytes) != int64_t(bytes)) {
      letGo();
      return;
    }
    for (int32_t i = 0; i < n; ++i) {
      uint8_t* record = chunk.data() + size_t(i) * length;
      unscrambleReadRecord(area, record, length);
      put(at + i, record, extentOf);
    }
  }
}

void MemoOwnerMap::rebuild(WORKAREA* area, TableArea& table, const MemoExtentReader& extentOf, int32_t count) {
  fields_.clear();
  for (const DbfField& field : table.fields)
    if (inMemoFile(field)) fields_.emplace_back(field.offset, field.length);
  runs_.clear();
  wide_.clear();
  byRecord_.assign(size_t(std::max(count, 0)) * fields_.size(), BlockExtent{0, 0});
  written_.clear();
  records_ = std::max(count, 0);
  built_ = true;
  if (!fields_.empty() && records_ > 0) readRecords(area, table, extentOf, 1, records_);
}

void MemoOwnerMap::letGo() {
  built_ = false;
  runs_.clear();
  std::vector<Entry>().swap(wide_);
  std::vector<BlockExtent>().swap(byRecord_);
  std::vector<int32_t>().swap(written_);
}

void MemoOwnerMap::refresh(WORKAREA* area, TableArea& table, const MemoExtentReader& extentOf, uint64_t layout) {
  // After another program's change the table is read again only once so
  // many writes went without: beside a program that writes all the time,
  // reading a large table before each write would cost far more than the
  // write. Until then every block counts as held, and the writes take new
  // space instead of reusing or freeing any.
  if (!built_ && othersChanged_ && ++writesWithout_ <= size_t(records_) / 32 + 32) return;
  othersChanged_ = false;
  // A read that fails leaves the map unknown (every block held), which a
  // write takes new space for: no failure of the write's own.
  const ReportsWithheld safeWithout;
  const int32_t count = countRecords(table);
  // A table with fewer records was zapped or packed; another key or block
  // size reads other references out of the same bytes.
  if (!built_ || layout != layout_ || count < records_) {
    layout_ = layout;
    rebuild(area, table, extentOf, count);
    return;
  }
  if (fields_.empty()) return;
  std::vector<int32_t> written = std::move(written_);
  written_.clear();
  std::sort(written.begin(), written.end());
  written.erase(std::unique(written.begin(), written.end()), written.end());
  for (const int32_t record : written)
    if (built_ && record >= 1 && record <= records_) readRecords(area, table, extentOf, record, record);
  if (!built_) return;
  if (count > records_) {
    byRecord_.resize(size_t(count) * fields_.size(), BlockExtent{0, 0});
    const int32_t first = records_ + 1;
    records_ = count;
    readRecords(area, table, extentOf, first, count);
  }
}

void MemoOwnerMap::recordWritten(int32_t recNo) {
  if (!built_ || fields_.empty()) return;
  written_.push_back(recNo);
  // Past a share of the table, reading it whole is cheaper than record by
  // record: the map is let go until a write asks again.
  if (written_.size() > size_t(records_) / 16 + 64) letGo();
}

void MemoOwnerMap::fileStateRead(uint64_t state) {
  // Another program's change may have moved any memo.
  if (stateKnown_ && state != state_ && built_) {
    letGo();
    othersChanged_ = true;
    writesWithout_ = 0;
  }
}

void MemoOwnerMap::fileStateWritten(uint64_t state) {
  state_ = state;
  stateKnown_ = true;
}

bool MemoOwnerMap::held(uint64_t first, uint64_t end, int32_t skip) const {
  if (first >= end || first > UINT32_MAX) return false;
  for (const Entry& entry : wide_)
    if (entry.first < end && entry.end > first && entry.record != skip) return true;
  const uint64_t lastRun = (std::min<uint64_t>(end, uint64_t(UINT32_MAX) + 1) - 1) >> kRunShift;
  for (auto it = runs_.lower_bound(uint32_t(first >> kRunShift)); it != runs_.end() && it->first <= lastRun; ++it) {
    for (const Entry& entry : it->second)
      if (entry.first < end && entry.end > first && entry.record != skip) return true;
  }
  return false;
}

uint32_t MemoOwnerMap::startBelow(uint32_t block, int32_t skip) const {
  uint32_t nearest = 0;
  for (const Entry& entry : wide_)
    if (entry.first < block && entry.record != skip) nearest = std::max(nearest, entry.first);
  // Each run is asked for the memos that start in it: one that reaches into
  // it from below is found in the run it starts in.
  for (auto it = runs_.upper_bound(block >> kRunShift); it != runs_.begin();) {
    --it;
    if ((uint64_t(it->first) + 1) << kRunShift <= nearest) break;  // no start of this run or below comes nearer
    uint32_t inRun = 0;
    for (const Entry& entry : it->second)
      if (entry.first >> kRunShift == it->first && entry.first < block && entry.record != skip)
        inRun = std::max(inRun, entry.first);
    if (inRun != 0) return std::max(nearest, inRun);
  }
  return nearest;
}

void RecordMemoOwners::prepare() {
  prepared_ = true;
  map_.refresh(area_, table_, extentOf_, layout_);
  // The current record's other memos count as its buffer holds them; its
  // image in the file is the one this write replaces.
  if (!field_ || field_ < table_.record || field_ >= table_.record + table_.recordLength) return;
  skip_ = table_.recNo;
  for (const DbfField& field : table_.fields) {
    const uint8_t* bytes = table_.record + field.offset;
    BlockExtent extent;
    if (inMemoFile(field) && bytes != field_ && extentOf_(bytes, field.length, extent) && extent.first != 0)
      current_.push_back(extent);
  }
}

bool RecordMemoOwners::held(uint32_t first, uint32_t count) {
  if (count == 0) return false;
  if (!prepared_) prepare();
  if (!map_.known()) return true;
  const uint64_t end = uint64_t(first) + count;
  for (const BlockExtent& extent : current_)
    if (extent.first < end && extent.second > first) return true;
  return map_.held(first, end, skip_);
}

uint32_t RecordMemoOwners::startBelow(uint32_t block) {
  if (!prepared_) prepare();
  uint32_t below = map_.startBelow(block, skip_);
  for (const BlockExtent& extent : current_)
    if (extent.first < block) below = std::max(below, extent.first);
  return below;
}

}  // namespace mxe::driver
