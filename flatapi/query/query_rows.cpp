// The query's cursor over its row cache: record buffers, moving, bookmarks,
// record numbers, fetching rows in blocks and editing the cache.
//
// A record buffer holds the record as the SQL engine delivers it (record
// size bytes), a 12-byte trailer (bookmark: the row; the row number; the
// bookmark flag; three spare bytes) and then the calculated fields. Rows
// count from 1; the cursor stands at -1 (or 0) before the first row and at
// the row count + 1 after the last.
#include <algorithm>
#include <cstring>
#include <limits>

#include "frames/field_reader.h"
#include "os/endian.h"
#include "query/vantor_query.h"

namespace flatapi {

using vcl::TBookmarkFlag;
using vcl::TDataSetState;
using vcl::TGetMode;
using vcl::TGetResult;
using vcl::TRecordBuffer;

namespace {

constexpr size_t kRowNumberAt = 4;
constexpr size_t kFlagAt = 8;
constexpr char kUnreadableBlock[] = "Error while reading stream";

}  // namespace

// ---- Record buffers

TRecordBuffer TVantorQuery::AllocRecordBuffer() {
  return new uint8_t[size_t(recordSize_ + kTrailerSize + CalcFieldsSize())]();
}

void TVantorQuery::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

void TVantorQuery::InternalInitRecord(TRecordBuffer buffer) {
  std::memset(buffer, 0, size_t(recordSize_ + kTrailerSize + CalcFieldsSize()));
}

void TVantorQuery::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + recordSize_ + kTrailerSize, 0, size_t(CalcFieldsSize()));
}

void TVantorQuery::GetBookmarkData(TRecordBuffer buffer, void* data) { std::memcpy(data, Trailer(buffer), 4); }

void TVantorQuery::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  if (data != nullptr) std::memcpy(Trailer(buffer), data, 4);
}

TBookmarkFlag TVantorQuery::GetBookmarkFlag(TRecordBuffer buffer) { return TBookmarkFlag(Trailer(buffer)[kFlagAt]); }

void TVantorQuery::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  Trailer(buffer)[kFlagAt] = uint8_t(flag);
}

int32_t TVantorQuery::RowOf(TRecordBuffer buffer) const {
  return int32_t(os::load_le32(Trailer(buffer) + kRowNumberAt));
}

TRecordBuffer TVantorQuery::CurrentBuffer() const {
  if (State() == TDataSetState::dsCalcFields) return CalcBuffer();
  if (State() == TDataSetState::dsFilter) return filterBuffer_;
  return ActiveBuffer();
}

int32_t TVantorQuery::ActiveRow() {
  if (State() == TDataSetState::dsCalcFields || State() == TDataSetState::dsFilter) return RowOf(CurrentBuffer());
  return IsEmpty() ? 0 : RowOf(ActiveBuffer());
}

// ---- Reading rows

TGetResult TVantorQuery::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  for (;;) {
    if (mode == TGetMode::gmNext) {
      const int64_t from = std::max<int64_t>(currentRow_, 0);
      if (from >= rowCount_) return TGetResult::grEOF;
      currentRow_ = from + 1;
    } else if (mode == TGetMode::gmPrior) {
      if (currentRow_ < 2) return TGetResult::grBOF;
      currentRow_ = std::min(currentRow_, int64_t(rowCount_) + 1) - 1;
    } else if (currentRow_ > rowCount_) {
      return TGetResult::grEOF;
    } else if (currentRow_ < 1) {
      return TGetResult::grBOF;
    }
    const Row& row = FetchRow(int32_t(currentRow_));
    std::memcpy(buffer, row.record.data(), size_t(recordSize_));
    uint8_t* trailer = Trailer(buffer);
    os::store_le32(trailer, uint32_t(currentRow_));
    os::store_le32(trailer + kRowNumberAt, uint32_t(currentRow_));
    trailer[kFlagAt] = uint8_t(TBookmarkFlag::bfCurrent);
    GetCalcFields(buffer);
    if (Accepted(buffer)) return TGetResult::grOK;
    // A row the filter rejects is passed over when moving; the current row
    // itself cannot be read.
    if (mode == TGetMode::gmCurrent) return TGetResult::grError;
  }
}

bool TVantorQuery::Accepted(TRecordBuffer buffer) {
  if (!Filtered() || !OnFilterRecord) return true;
  // The filter reads the fields of the row it judges.
  filterBuffer_ = buffer;
  const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  bool accept = true;
  try {
    OnFilterRecord(*this, accept);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return accept;
}

const TVantorQuery::Row& TVantorQuery::FetchRow(int32_t row) {
  if (auto cached = rows_.find(row); cached != rows_.end()) return cached->second;
  vcl::TMemoryStream* block =
      Connection().vn_sql_GetRecord(accessMethod_, openHandle_, row, fetchCount_, rowCount_, recordSize_);
  if (block == nullptr || block->Size() == 0) Fail("NIL stream");
  StoreRows(*block, row, vantor::sqlFetchCount(row, fetchCount_, rowCount_));
  auto fetched = rows_.find(row);
  if (fetched == rows_.end()) Fail(kUnreadableBlock);
  return fetched->second;
}

void TVantorQuery::StoreRows(vcl::TMemoryStream& block, int32_t firstRow, int32_t asked) {
  vantor::FieldReader reader(std::span<const uint8_t>(block.Bytes()));
  try {
    const int32_t count = reader.hex(8);
    // Never more rows than were asked for: the answer decides no memory.
    if (count < 0 || count > asked) Fail(kUnreadableBlock);
    for (int32_t i = 0; i < count; ++i) {
      Row row;
      row.serverRecNo = reader.hex(8);
      const std::string_view record = reader.take(size_t(recordSize_));
      row.record.assign(record.begin(), record.end());
      // A row edited in the cache keeps its edit.
      rows_.emplace(firstRow + i, std::move(row));
    }
  } catch (const vantor::EWireField&) {
    Fail(kUnreadableBlock);
  }
}

void TVantorQuery::FetchAll() {
  for (int32_t row = 1; row <= rowCount_; ++row) FetchRow(row);
}

// ---- Positions

void TVantorQuery::InternalGotoBookmark(const void* bookmark) {
  int32_t row = 0;
  std::memcpy(&row, bookmark, 4);
  if (row < 0 || row > GetRecordCount()) return;
  currentRow_ = row;
}

void TVantorQuery::InternalSetToRecord(TRecordBuffer buffer) { currentRow_ = RowOf(buffer); }

int TVantorQuery::CompareBookmarks(const vcl::TBookmark& first, const vcl::TBookmark& second) {
  if (first.size() < 4 || second.size() < 4) return 2;
  const int32_t a = int32_t(os::load_le32(first.data()));
  const int32_t b = int32_t(os::load_le32(second.data()));
  return a == b ? 0 : a < b ? -1 : 1;
}

bool TVantorQuery::BookmarkValid(const vcl::TBookmark& bookmark) {
  if (!open_ || bookmark.size() < 4) return false;
  const int32_t row = int32_t(os::load_le32(bookmark.data()));
  return row >= 1 && row <= rowCount_;
}

int32_t TVantorQuery::CountAccepted(int32_t lastRow, int32_t enough, int32_t& reached) {
  std::vector<uint8_t> scratch(size_t(recordSize_ + kTrailerSize + CalcFieldsSize()));
  const int64_t kept = currentRow_;
  int32_t accepted = 0;
  for (currentRow_ = 0; accepted < enough && currentRow_ < lastRow;) {
    if (GetRecord(scratch.data(), TGetMode::gmNext, false) == TGetResult::grOK) ++accepted;
  }
  reached = int32_t(currentRow_);
  currentRow_ = kept;
  return accepted;
}

int TVantorQuery::GetRecordCount() {
  if (!Filtered() || !OnFilterRecord) return rowCount_;
  int32_t reached = 0;
  return CountAccepted(rowCount_, rowCount_, reached);
}

int TVantorQuery::GetRecNo() {
  if (!Active()) return 0;
  const int32_t row = ActiveRow();
  if (!Filtered() || !OnFilterRecord) return row;
  int32_t reached = 0;
  return CountAccepted(row, row, reached);
}

void TVantorQuery::SetRecNo(int row) {
  CheckBrowseMode();
  int32_t target = row;
  if (Filtered() && OnFilterRecord && CountAccepted(rowCount_, row, target) != row) return;
  if (target < 1 || target > rowCount_) return;
  DoBeforeScroll();
  currentRow_ = target;
  Resync({vcl::TResyncModeItem::rmCenter});
  DoAfterScroll();
}

// ---- Editing the cache

void TVantorQuery::InternalPost() {
  TRecordBuffer buffer = ActiveBuffer();
  std::vector<uint8_t> record(buffer, buffer + recordSize_);
  if (State() != TDataSetState::dsInsert) {
    rows_[RowOf(buffer)].record = std::move(record);
    return;
  }
  if (rowCount_ == std::numeric_limits<int32_t>::max()) Fail("The result cannot take another row");
  // Rows move: the whole result must be in the cache first, or a later
  // fetch would fill a row from the engine's row of the same number.
  FetchAll();
  const bool atEnd = GetBookmarkFlag(buffer) == TBookmarkFlag::bfEOF || currentRow_ < 1 || currentRow_ > rowCount_;
  const int32_t position = atEnd ? rowCount_ + 1 : int32_t(currentRow_);
  std::map<int32_t, Row> moved;
  for (auto& [number, row] : rows_) moved.emplace(number < position ? number : number + 1, std::move(row));
  moved.emplace(position, Row{0, std::move(record)});
  rows_ = std::move(moved);
  ++rowCount_;
  os::store_le32(Trailer(buffer), uint32_t(position));
  os::store_le32(Trailer(buffer) + kRowNumberAt, uint32_t(position));
  SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
  currentRow_ = position;
}

void TVantorQuery::InternalDelete() {
  FetchAll();
  if (currentRow_ < 1 || currentRow_ > rowCount_) return;
  const int32_t position = int32_t(currentRow_);
  std::map<int32_t, Row> kept;
  for (auto& [number, row] : rows_) {
    if (number != position) kept.emplace(number < position ? number : number - 1, std::move(row));
  }
  rows_ = std::move(kept);
  --rowCount_;
  if (currentRow_ > rowCount_) currentRow_ = rowCount_;
}

}  // namespace flatapi
