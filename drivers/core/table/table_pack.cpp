#include "table/table_pack.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/driver_profile.h"
#include "base/errors.h"
#include "base/index_format.h"
#include "base/memo_format.h"
#include "base/pack_progress.h"
#include "file/dbf_file.h"
#include "file/file_names.h"
#include "file/file_swap.h"
#include "navigation/navigation.h"
#include "orders/order_list.h"
#include "query/query_bitmap.h"
#include "records/key_check.h"
#include "records/record_io.h"
#include "records/record_write.h"
#include "records/record_scrambling.h"
#include "os/endian.h"
#include "os/file.h"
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

// The orders follow the records, which have moved or gone. Orders that
// could not be rebuilt (no room, a new index file that could not take its
// place) keep the mark the rewrite put into their files: their keys stand
// for the old records, and the next open reports them.
uint16_t rebuildOrders(WORKAREA* area, TableArea& table) {
  if (openOrderCount(table) == 0) return 1;
  // The orders rebuilt before the files moved take their new files; one
  // that was not (a file the swap could not take in, or did not move) is
  // rebuilt now.
  if (adoptRebuiltOrders(area, table)) return 1;
  const uint16_t rebuilt = rebuildOrderList(area, table);
  if (!rebuilt) driverProfile().indexFormat->leaveMarks(area);
  return rebuilt;
}

// After orders that could not be rebuilt: their keys name the records by
// the numbers they had before the rewrite, so a seek or a walk through them
// would stand on other records, and a write would go to the record a key
// names. The area lets them go and writes nothing more until it is closed,
// as after a swap that could not move every file; the marks stay in the
// index files for the next open to report.
void dropStaleOrders(WORKAREA* area, TableArea& table) {
  table.readOnly = true;
  clearOrders(area, table);
}

// The table written anew holds `count` records, and its header says so
// already: the header's date goes out with a commit at once. A date that
// cannot be stamped is no failure of the rewrite, which has landed.
void markRewritten(WORKAREA* area, TableArea& table, int32_t count) {
  table.setStoredCount(count);
  table.appended = true;
  table.changed = true;
  const ReportsWithheld dateOnly;
  flushArea(area, table);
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

// The records were packed, the memo file not: it stays as it was, its
// references still right, the deleted records' memos taking room. Said
// apart from the failure that caused it, so that the caller knows which.
void reportMemoFileKept(const TableArea& table, const std::string& memoPath, bool copyTried) {
  const std::string text = table.fileName + ": the records were packed, but " + memoPath +
                           " was kept as it was (" +
                           (copyTried ? "its copy could not be written" : "no room on the disk for its copy") +
                           "): its memos are all readable, the deleted records' memos still take their room";
  reportError(kErrSystem, text.c_str());
}

// What a table written anew keeps of its memo file: pack's memos of the
// kept records, copied into a new one, or nothing (zap: the records that
// pack is given none of, and an empty new memo file).
struct Keeping {
  std::vector<const DbfField*> memoFields;  // copied into a new memo file
  bool newMemoFile = false;                 // the memo file is replaced (by an empty one without memo fields)
};

// Writes the table's header and the records pack keeps of the first
// `count`, in one pass of chunked reads, into the new table file `out`.
// Returns how many were kept; -1 when the table cannot be read, or when it
// holds records stored scrambled and the area has no password (850): their
// memo references and keys cannot be read without it, so the pack is
// refused before anything changes. Both are reported. Throws os::OsError
// when `out` cannot be written.
int32_t copyRecords(WORKAREA* area, TableArea& table, int32_t count, os::File& out) {
  const uint16_t headerLength = table.headerLength();
  std::vector<uint8_t> header(headerLength);
  if (fioSeek(table.file, 0, 0) < 0 || fioReadBig(table.file, header.data(), headerLength) != headerLength) return -1;
  const size_t length = table.recordLength;
  const int32_t perChunk = int32_t(std::max<size_t>(kChunkBytes / length, 1));
  std::vector<uint8_t> chunk(size_t(perChunk) * length), front;
  PackProgress progress(area);
  uint64_t at = headerLength;
  int32_t kept = 0;
  for (int32_t r = 1; r <= count; r += perChunk) {
    const int32_t n = std::min(perChunk, count - r + 1);
    const size_t bytes = size_t(n) * length;
    if (fioSeek(table.file, table.recordOffset(r), 0) < 0 || fioReadBig(table.file, chunk.data(), bytes) != int64_t(bytes))
      return -1;
    front.clear();
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* record = chunk.data() + size_t(i) * length;
      if (!area->passwordSet && scrambledMark(record[0])) {
        const std::string text = table.fileName + ": record " + std::to_string(r + i) +
                                 " is stored scrambled; set the table's password first";
        reportError(kErrPasswordRequired, text.c_str());
        return -1;
      }
      if (TableArea::PackRebuild::keeps(record[0])) front.insert(front.end(), record, record + length);
    }
    out.writeAt(at, front.data(), front.size());
    at += front.size();
    kept += int32_t(front.size() / length);
    progress.step(r, count);
  }
  progress.done();
  out.writeAt(at, &kEndOfFile, 1);
  os::store_le32(&header[4], uint32_t(kept));
  out.writeAt(0, header.data(), header.size());
  return kept;
}

// Calls `each(record, n)` for records 1 to `count` of the new table file
// `out`, read in pieces; with `write`, each piece goes back after the calls.
// False when a piece cannot be read (reported) or `each` returns false.
template <class Each>
bool forEachCopiedRecord(TableArea& table, os::File& out, int32_t count, bool write, Each&& each) {
  const size_t length = table.recordLength;
  const int32_t perChunk = int32_t(std::max<size_t>(kChunkBytes / length, 1));
  std::vector<uint8_t> chunk(size_t(perChunk) * length);
  for (int32_t first = 1; first <= count; first += perChunk) {
    const int32_t n = std::min(perChunk, count - first + 1);
    const size_t bytes = size_t(n) * length;
    const uint64_t at = uint64_t(table.recordOffset(first));
    if (out.readAt(at, chunk.data(), bytes) != bytes) {
      reportCode(kErrFileRead);
      return false;
    }
    for (int32_t i = 0; i < n; ++i)
      if (!each(chunk.data() + size_t(i) * length, first + i)) return false;
    if (write) out.writeAt(at, chunk.data(), bytes);
  }
  return true;
}

// How a copy of the memos ended.
enum class MemoCopy {
  Copied,
  Failed,   // a memo could not be copied (reported): the old memo file stays
  Refused,  // the records' references show a wrong password (reported): nothing may change
};

// A record stored scrambled whose reference names no memo was read through
// another key than the one it was scrambled with: copied, the memo file
// would keep none of its memos. Reports 850 when so.
bool refusedAsWrongKey(const TableArea& table, MemoRewrite& memos, const uint8_t* record, int32_t recNo,
                       const std::vector<const DbfField*>& fields) {
  for (const DbfField* field : fields) {
    if (memos.namesAMemo(record + field->offset, field->length)) continue;
    const std::string text = table.fileName + ": record " + std::to_string(recNo) + ", field " + std::string(field->name, strnlen(field->name, sizeof field->name)) +
                             ": its memo reference names no memo with the password set; set the table's own password";
    reportError(kErrPasswordRequired, text.c_str());
    return true;
  }
  return false;
}

// Copies the memos of the `kept` records in `out` into the new memo file of
// `memos` and, once every one is copied, puts their new references into
// `out`; `out` is as it was unless Copied. A record stored scrambled holds
// its references scrambled with the rest: they are read through the table
// key, and the record goes back scrambled.
MemoCopy copyMemos(WORKAREA* area, TableArea& table, int32_t kept, const std::vector<const DbfField*>& fields,
                   MemoRewrite& memos, os::File& out) {
  const size_t length = table.recordLength;
  size_t rowBytes = 0;
  for (const DbfField* field : fields) rowBytes += field->length;
  std::vector<uint8_t> references(size_t(kept) * rowBytes);  // the new ones, record after record
  PackProgress progress(area);
  uint8_t* next = references.data();
  bool refused = false;
  const bool copied = forEachCopiedRecord(table, out, kept, false, [&](uint8_t* record, int32_t n) {
    const bool scrambled = area->passwordSet && scrambledMark(record[0]);
    unscrambleReadRecord(area, record, length);
    if (scrambled && refusedAsWrongKey(table, memos, record, n, fields)) {
      refused = true;
      return false;
    }
    for (const DbfField* field : fields) {
      if (!memos.copy(record + field->offset, field->length)) return false;
      next = std::copy_n(record + field->offset, field->length, next);
    }
    progress.step(n, kept);
    return true;
  });
  if (refused) return MemoCopy::Refused;
  if (!copied) return MemoCopy::Failed;
  progress.done();
  next = references.data();
  const bool written = forEachCopiedRecord(table, out, kept, true, [&](uint8_t* record, int32_t) {
    const bool scrambled = area->passwordSet && scrambledMark(record[0]) && length > 1;
    unscrambleReadRecord(area, record, length);
    for (const DbfField* field : fields) {
      std::copy_n(next, field->length, record + field->offset);
      next += field->length;
    }
    if (scrambled) cryptEncodeBytes(record + 1, record + 1, area->tableKey, length - 1);
    return true;
  });
  return written ? MemoCopy::Copied : MemoCopy::Failed;
}

// Has the new files of `swap` take the table's files' places; `newTable`
// is the new table file, the first to move. False after a report: nothing
// moved, or the new table file moved and a companion did not. Then the area
// goes on reading the old files it has open, read-only, and holds the new
// table file until it closes, when the next open finishes the moves. The
// index files keep the marks of this rewrite: their keys stand for the old
// records, and the next open reports them. Throws os::OsError when nothing
// moved.
bool commitSwap(WORKAREA* area, TableArea& table, FileSwap& swap, os::File& newTable) {
  try {
    swap.commit();
    return true;
  } catch (const SwapUnfinished& e) {
    reportOsError(e);
    driverProfile().indexFormat->leaveMarks(area);
    table.unfinishedSwap = std::move(newTable);
    table.readOnly = true;
    return false;
  }
}

// Writes the table anew beside its files, as `keeping` says, and has the new
// files take the old ones' places together: a process killed at any moment
// leaves the table as it was or as it is to be (file/file_swap.h), never a
// record twice or lost. The index files are rebuilt beside the table first
// and move with it; one that cannot (not beside the table) is marked as a
// writer's under way before anything moves (its keys stand for the old
// records), so that a process killed before it is rebuilt has the next
// open report it. A memo that cannot be copied leaves the memo file and the records'
// references as they were (`memosKept` false, reported). Returns the number
// of records kept; nothing after a report, the table then as it was.
std::optional<int32_t> writeAndSwap(WORKAREA* area, TableArea& table, int32_t count, const Keeping& keeping,
                                    bool& memosKept) {
  memosKept = true;
  MemoFormat& memo = *driverProfile().memoFormat;
  std::unique_ptr<MemoRewrite> memos;
  if (keeping.newMemoFile && !memo.fileName(area).empty()) {
    memos = memo.rewrite(area);
    if (!memos) return std::nullopt;
  }
  try {
    // Through a link the linked-to table is packed, and the link stays.
    const std::filesystem::path path = throughLinks(table.fileName);
    os::File out = os::createTemporaryFile(path.has_parent_path() ? path.parent_path() : ".",
                                           "." + path.filename().string() + "~");
    FileSwap swap(path);
    swap.add(out, path);
    const int32_t kept = copyRecords(area, table, count, out);
    if (kept < 0) return std::nullopt;
    if (memos && !keeping.memoFields.empty()) {
      switch (copyMemos(area, table, kept, keeping.memoFields, *memos, out)) {
        case MemoCopy::Copied: break;
        case MemoCopy::Refused: return std::nullopt;
        case MemoCopy::Failed:
          memosKept = false;
          memos.reset();
          break;
      }
    }
    if (memos) {
      memos->replaceThrough([&](const std::filesystem::path& newFile, const std::filesystem::path& oldFile) {
        swap.add(newFile, oldFile);
      });
      if (!memos->commit()) return std::nullopt;
    }
    IndexFormat& format = *driverProfile().indexFormat;
    // The orders are rebuilt from the records kept before any file moves,
    // their new files moving with the table's: a cut at any moment leaves
    // tags that match the table. A rebuild that fails changes nothing.
    if (openOrderCount(table) > 0) {
      TableArea::PackRebuild packing;
      packing.kept = kept;
      packing.zapping = count == 0;
      packing.stage = [&swap](os::File& file, const std::filesystem::path& target) {
        try {
          swap.add(file, target);
          return true;
        } catch (const os::OsError&) {
          return false;  // not beside the table: it moves in after the table's files
        }
      };
      table.packRebuild = &packing;
      const uint16_t rebuilt = rebuildOrderList(area, table);
      table.packRebuild = nullptr;
      if (!rebuilt) return std::nullopt;
    }
    // A tag whose key reads a memo opened the old memo file again for its
    // keys: held, it could not be replaced, and the area would go on
    // reading a file that is no longer the table's. It goes before the move.
    if (memos && !memo.close(area)) return std::nullopt;
    // Index files that do not move with the table are marked: their keys
    // stand for the old records until they are rebuilt. A mark that cannot
    // be written fails the pack before any file moves.
    if (openOrderCount(table) > 0 && !format.ordersAllStaged(area) && !format.markWrite(area, 1)) return std::nullopt;
    if (!commitSwap(area, table, swap, out)) return std::nullopt;
    fioTakeHandle(table.file, std::move(out));
    table.memoCache.clear();
    table.setStoredCount(kept);
    // The records have new numbers: the image in the buffer belongs to
    // whichever record had the area's number before, so the next move that
    // lands on that number reads it afresh.
    table.recordRead = false;
    return kept;
  } catch (const os::OsError& e) {
    reportOsError(e);
    return std::nullopt;
  }
}

// writeAndSwap; when it changed nothing, the index files rebuilt for it
// go, and the orders stay on their files.
std::optional<int32_t> rewriteTable(WORKAREA* area, TableArea& table, int32_t count, const Keeping& keeping,
                                    bool& memosKept) {
  const std::optional<int32_t> kept = writeAndSwap(area, table, count, keeping, memosKept);
  if (!kept) driverProfile().indexFormat->dropStagedFiles(area);
  return kept;
}

}  // namespace

uint16_t packTable(WORKAREA* area, TableArea& table) {
  if (refuseShared(table)) return 0;
  // Records decoded with a wrong key would be copied and indexed as noise.
  if (keyRefused(area, table)) return 0;
  // Records change their numbers: a query bitmap would name other records.
  clearQuery(area, table);
  table.setStoredCount(-1);
  int32_t count = 0;
  if (!countRecordsForWrite(table, count)) return 0;
  if (count == 0) return 1;
  Keeping keeping;
  keeping.memoFields = rewrittenMemoFields(table);
  MemoFormat& memo = *driverProfile().memoFormat;
  const bool memoFile = !keeping.memoFields.empty() && memo.open(area);
  const std::string memoPath = memoFile ? memo.fileName(area) : std::string();
  // Without room for the copy the memo file keeps its unused memos.
  keeping.newMemoFile = memoFile && roomForCopy(memoPath);
  if (!keeping.newMemoFile) keeping.memoFields.clear();
  bool memosKept = true;
  const std::optional<int32_t> kept = rewriteTable(area, table, count, keeping, memosKept);
  if (!kept) return 0;
  const uint16_t rebuilt = rebuildOrders(area, table);
  uint16_t result = rebuilt;
  if (memoFile && (!keeping.newMemoFile || !memosKept)) {
    reportMemoFileKept(table, memoPath, keeping.newMemoFile);
    memosKept = false;
  }
  markRewritten(area, table, *kept);
  if (!memosKept) result = 0;
  if (!rebuilt) dropStaleOrders(area, table);
  goFirst(area, table);
  return result;
}

uint16_t zapTable(WORKAREA* area, TableArea& table) {
  if (refuseShared(table)) return 0;
  clearQuery(area, table);
  // A change still pending belongs to a record that is about to go: the
  // next commit must not write it into the emptied table.
  goCold(table);
  forgetWrites(table);
  table.memoCache.clear();
  Keeping keeping;
  keeping.newMemoFile = std::any_of(table.fields.begin(), table.fields.end(), inMemoFile);
  bool memosKept = true;
  if (!rewriteTable(area, table, 0, keeping, memosKept)) return 0;
  const uint16_t rebuilt = rebuildOrders(area, table);
  const uint16_t result = rebuilt;
  markRewritten(area, table, 0);
  if (!rebuilt) dropStaleOrders(area, table);
  goPhantom(area, table);
  return result;
}

}  // namespace mxe::driver
