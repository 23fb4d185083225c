#include "table/table_pack.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/memo_format.h"
#include "base/pack_progress.h"
#include "file/dbf_file.h"
#include "navigation/navigation.h"
#include "orders/order_list.h"
#include "query/query_bitmap.h"
#include "records/record_io.h"
#include "table/order_rebuild.h"

namespace mxe::driver {

namespace {

constexpr int32_t kErrNotExclusive = 750;
// Pack reads and writes the table in pieces of at most this many bytes.
constexpr size_t kChunkBytes = 64512;
constexpr uint8_t kEndOfFile = 0x1A;

bool refuseShared(const TableArea& table) {
  if (!table.shared) return false;
  reportCode(kErrNotExclusive);
  return true;
}

// Pack keeps normal records and scrambled ones that are not deleted.
bool kept(uint8_t mark) { return mark == ' ' || mark == 'E'; }

// Writes `count` records from `records` at record `n`; false after a report.
bool writeRecords(TableArea& table, int32_t n, const uint8_t* records, int32_t count) {
  const size_t bytes = size_t(count) * table.recordLength;
  if (fioSeek(table.file, table.recordOffset(n), 0) < 0) return false;
  const int64_t written = fioWrite(table.file, records, bytes);
  if (written < 0) return false;  // the file layer has reported it
  if (size_t(written) != bytes) {
    reportCode(kErrFileWrite);
    return false;
  }
  return true;
}

// Records [from, to) hold copies of records already moved to the front, or
// records being packed away. They become blank deleted records, so a pack
// that stops half-way leaves every kept record in the table exactly once
// (and the next pack removes the blanks). False when that fails as well.
bool blankGap(TableArea& table, int32_t from, int32_t to, std::vector<uint8_t>& buffer) {
  const int32_t perChunk = int32_t(buffer.size() / table.recordLength);
  std::fill(buffer.begin(), buffer.end(), uint8_t(' '));
  for (int32_t i = 0; i < perChunk; ++i) buffer[size_t(i) * table.recordLength] = '*';
  for (int32_t n = from; n < to; n += perChunk) {
    if (!writeRecords(table, n, buffer.data(), std::min(perChunk, to - n))) return false;
  }
  return true;
}

// Moves the kept records of the first `count` to the front, in one pass of
// chunked reads and one write per chunk. Returns how many were kept; nothing
// after a failure (reported), the table then repaired as far as it can be.
std::optional<int32_t> compactRecords(WORKAREA* area, TableArea& table, int32_t count) {
  const size_t length = table.recordLength;
  const int32_t perChunk = int32_t(std::max<size_t>(kChunkBytes / length, 1));
  std::vector<uint8_t> chunk(size_t(perChunk) * length);
  std::vector<uint8_t> front(chunk.size());
  PackProgress progress(area);
  int32_t w = 1;
  for (int32_t r = 1; r <= count;) {
    const int32_t wanted = std::min(perChunk, count - r + 1);
    int64_t got = -1;
    if (fioSeek(table.file, table.recordOffset(r), 0) >= 0) got = fioRead(table.file, chunk.data(), wanted * length);
    const int32_t k = got < 0 ? 0 : int32_t(size_t(got) / length);
    if (k == 0) {
      if (got >= 0) reportCode(kErrFileRead);
      blankGap(table, w, r, chunk);
      return std::nullopt;
    }
    int32_t keptNow = 0;
    for (int32_t i = 0; i < k; ++i) {
      const uint8_t* record = chunk.data() + size_t(i) * length;
      if (kept(record[0])) std::memcpy(front.data() + size_t(keptNow++) * length, record, length);
    }
    // A chunk that stays where it is needs no write.
    if (keptNow > 0 && !(w == r && keptNow == k)) {
      if (!writeRecords(table, w, front.data(), keptNow)) {
        // The chunk's records may be half overwritten: put them back as read.
        if (writeRecords(table, r, chunk.data(), k)) blankGap(table, w, r, chunk);
        return std::nullopt;
      }
    }
    w += keptNow;
    progress.step(r, count);
    r += k;
  }
  progress.done();
  return w - 1;
}

// Cuts the table after record `count` and ends it with the end-of-file byte.
bool cutTable(TableArea& table, int32_t count) {
  if (fioSeek(table.file, table.recordOffset(count + 1), 0) < 0) return false;
  if (fioWrite(table.file, nullptr, 0, true) < 0) return false;
  // The records are gone from the file whether or not the end byte follows:
  // the header must not count them any longer.
  table.setStoredCount(count);
  if (fioWrite(table.file, &kEndOfFile, 1) != 1) {
    reportCode(kErrFileWrite);
    return false;
  }
  return true;
}

// The orders follow the records, which have moved or gone.
uint16_t rebuildOrders(WORKAREA* area, TableArea& table) {
  return openOrderCount(table) > 0 ? rebuildOrderList(area, table) : 1;
}

// Header date and count go out with the next commit, which follows at once.
bool markRewritten(WORKAREA* area, TableArea& table) {
  table.setStoredCount(-1);
  countRecords(table);
  table.appended = true;
  table.changed = true;
  return flushArea(area, table) != 0;
}

// A field whose content lives in the memo file. "V" fields of 3 and 4 bytes
// hold a date or an integer in the record itself.
bool inMemoFile(const DbfField& field) {
  return field.type == 'M' || field.type == 'G' || (field.type == 'V' && field.length > 5);
}

// The memo fields a memo rewrite follows; empty when the table has none or
// also has fields whose memos the rewrite does not follow ("V", "G").
std::vector<const DbfField*> rewrittenMemoFields(const TableArea& table) {
  std::vector<const DbfField*> fields;
  for (const DbfField& field : table.fields) {
    if (inMemoFile(field) && field.type != 'M') return {};
    if (field.type == 'M') fields.push_back(&field);
  }
  return fields;
}

// The memo file's copy needs room for a whole second memo file.
bool roomForCopy(const std::string& memoPath) {
  std::error_code error;
  const std::filesystem::path path(memoPath);
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return false;
  const auto space = std::filesystem::space(path.has_parent_path() ? path.parent_path() : ".", error);
  return !error && space.available > size;
}

// Writes each memo field's bytes from `refs` (one row per record) into
// records 1 to `count` where they differ from `other`.
bool putMemoRefs(TableArea& table, const std::vector<const DbfField*>& fields, int32_t count,
                 const std::vector<uint8_t>& refs, const std::vector<uint8_t>& other) {
  size_t at = 0;
  for (int32_t n = 1; n <= count; ++n) {
    for (const DbfField* field : fields) {
      if (std::memcmp(refs.data() + at, other.data() + at, field->length) != 0) {
        if (fioSeek(table.file, table.recordOffset(n) + field->offset, 0) < 0 ||
            fioWrite(table.file, refs.data() + at, field->length) != field->length)
          return false;
      }
      at += field->length;
    }
  }
  return true;
}

// Copies the memos of records 1 to `count` into a new memo file. The records
// get their new references only once every memo is copied, and the new file
// replaces the old only after that: a failure on the way leaves records and
// memo file as they were. True when done or nothing is to be done.
bool rewriteMemos(WORKAREA* area, TableArea& table, int32_t count) {
  const std::vector<const DbfField*> fields = rewrittenMemoFields(table);
  if (fields.empty()) return true;
  MemoFormat& memo = *driverProfile().memoFormat;
  if (!memo.open(area)) return true;
  // Without room for the copy the memo file keeps its unused memos.
  if (!roomForCopy(memo.fileName(area))) return true;
  std::unique_ptr<MemoRewrite> rewrite = memo.rewrite(area);
  if (!rewrite) return false;
  size_t rowBytes = 0;
  for (const DbfField* field : fields) rowBytes += field->length;
  std::vector<uint8_t> oldRefs(size_t(count) * rowBytes), newRefs(oldRefs.size());
  std::vector<uint8_t> record(table.recordLength);
  SequentialReader reader;
  if (count > 0 && !reader.start(table.file, kChunkBytes, table.recordOffset(1))) return false;
  PackProgress progress(area);
  size_t at = 0;
  for (int32_t n = 1; n <= count; ++n) {
    if (!reader.read(record.data(), record.size())) return false;
    for (const DbfField* field : fields) {
      uint8_t* bytes = record.data() + field->offset;
      std::memcpy(oldRefs.data() + at, bytes, field->length);
      if (!rewrite->copy(bytes, field->length)) return false;
      std::memcpy(newRefs.data() + at, bytes, field->length);
      at += field->length;
    }
    progress.step(n, count);
  }
  progress.done();
  if (!putMemoRefs(table, fields, count, newRefs, oldRefs)) {
    putMemoRefs(table, fields, count, oldRefs, newRefs);
    return false;
  }
  fioCacheFlush(table.file, false);
  if (!rewrite->commit()) {
    putMemoRefs(table, fields, count, oldRefs, newRefs);
    return false;
  }
  return true;
}

}  // namespace

uint16_t packTable(WORKAREA* area, TableArea& table) {
  if (refuseShared(table)) return 0;
  // Records change their numbers: a query bitmap would name other records.
  clearQuery(area, table);
  table.setStoredCount(-1);
  const int32_t count = countRecords(table);
  if (count == 0) return 1;
  const std::optional<int32_t> keptCount = compactRecords(area, table, count);
  if (!keptCount) {
    // Records have moved: the orders must follow them even so.
    rebuildOrders(area, table);
    markRewritten(area, table);
    goFirst(area, table);
    return 0;
  }
  if (!cutTable(table, *keptCount)) {
    // Records the cut did not remove are copies or deleted records.
    table.setStoredCount(-1);
    const int32_t left = countRecords(table);
    if (left > *keptCount) {
      std::vector<uint8_t> buffer(table.recordLength);
      blankGap(table, *keptCount + 1, left + 1, buffer);
    }
    rebuildOrders(area, table);
    markRewritten(area, table);
    goFirst(area, table);
    return 0;
  }
  uint16_t result = rebuildOrders(area, table);
  if (!markRewritten(area, table)) result = 0;
  table.memoCache.clear();
  if (!rewriteMemos(area, table, *keptCount)) result = 0;
  goFirst(area, table);
  return result;
}

uint16_t zapTable(WORKAREA* area, TableArea& table) {
  if (refuseShared(table)) return 0;
  clearQuery(area, table);
  // A change still pending belongs to a record that is about to go: the
  // next commit must not write it into the emptied table.
  goCold(table);
  table.pendingAppend = 0;
  table.appendKeysPending = 0;
  table.memoCache.clear();
  if (!cutTable(table, 0)) return 0;
  uint16_t result = rebuildOrders(area, table);
  if (!markRewritten(area, table)) result = 0;
  goPhantom(area, table);
  const bool hasMemos = std::any_of(table.fields.begin(), table.fields.end(), inMemoFile);
  MemoFormat& memo = *driverProfile().memoFormat;
  if (hasMemos && !memo.fileName(area).empty()) {
    std::unique_ptr<MemoRewrite> empty = memo.rewrite(area);
    if (!empty || !empty->commit()) result = 0;
  }
  return result;
}

}  // namespace mxe::driver
