#include "orders/key_collection.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "base/driver_context.h"
#include "base/errors.h"
#include "core/index/index_error.h"
#include "core/index/number_text_key.h"
#include "expr/expr.h"
#include "file/dbf_file.h"
#include "orders/index_layer.h"
#include "os/endian.h"
#include "records/key_check.h"
#include "records/record_position.h"
#include "records/record_scrambling.h"

namespace mxe::driver {

namespace {
constexpr int32_t kErrExpression = 6800;
// Records are read in chunks of whole records of about this size.
constexpr size_t kBuildReadBytes = 64512;
// A table whose keys fit in memory is sorted there in one run; merging runs
// from the temporary file costs several times more.
constexpr uint64_t kMemorySortLimit = uint64_t(256) << 20;
// The record's key for a build: a key of one numeric field in its usual
// form is read straight from the field's bytes, everything else as records
// are kept (idxBuildKey finds the field at its first call).
bool buildKey(WORKAREA* area, TableArea& table, DbfOrder& order, uint8_t* key) {
  if (order.directField >= 0 && order.keyType == kKeyNumeric) {
    const DbfField& field = table.fields[size_t(order.directField)];
    if (index::numberTextToKey(key, table.record + field.offset, field.length)) return true;
  }
  return idxBuildKey(area, table, order, key);
}

// Keys are evaluated on images put into the area's record buffer (the
// probe's, each record's in turn): they count as read meanwhile, so that the
// evaluator never reads the area's own record over them. Afterwards the area
// holds its record image, number and read flag as before: a record it had
// not read yet is read when first needed, never taken from another image
// (a write would put that image's values into the record).
class BorrowedRecordBuffer {
 public:
  explicit BorrowedRecordBuffer(TableArea& table)
      : table_(table),
        image_(table.record, table.record + table.recordLength),
        recNo_(table.recNo),
        wasRead_(table.recordRead) {
    table.recordRead = true;
  }
  BorrowedRecordBuffer(const BorrowedRecordBuffer&) = delete;
  BorrowedRecordBuffer& operator=(const BorrowedRecordBuffer&) = delete;
  ~BorrowedRecordBuffer() {
    std::memcpy(table_.record, image_.data(), table_.recordLength);
    table_.recNo = recNo_;
    table_.recordRead = wasRead_;
  }

 private:
  TableArea& table_;
  std::vector<uint8_t> image_;
  int32_t recNo_;
  bool wasRead_;
};

}  // namespace

KeyProbe idxProbeKey(WORKAREA* area, TableArea& table, const uint8_t* code) {
  KeyProbe probe;
  TASKSTATE* task = taskOf(area);
  const uint64_t reportsBefore = reportsMade();
  const uint8_t* result;
  {
    BorrowedRecordBuffer borrowed(table);
    std::memset(table.record + 1, '0', table.recordLength - 1u);
    // The probe's memo fields refer to no memo (zeros in a ZMT field would name
    // a block no file has): a key over a memo is probed with an empty text.
    for (const DbfField& field : table.fields)
      if (field.type == 'M' || field.type == 'G') std::memset(table.record + field.offset, ' ', field.length);
    expr::startTrimmedBlankCount(task);
    result = expr::exprEvaluateKey(task, code);
    probe.trimmed = expr::stopTrimmedBlankCount(task);
  }
  if (!result) {
    // Not every failed evaluation reports itself; a tag must never fail
    // without a word.
    if (reportsMade() == reportsBefore) reportCode(kErrExpression);
    return probe;
  }
  probe.ok = true;
  switch (expr::exprResultType(task)) {
    case 'L':
      probe.keyType = kKeyLogical;
      probe.resultLength = 1;
      break;
    case 'N':
    case 'n':
      probe.keyType = kKeyNumeric;
      probe.resultLength = 8;
      break;
    case 'd':
      probe.keyType = kKeyDate;
      probe.resultLength = 8;
      break;
    default:
      probe.resultLength = std::max(expr::exprResultLength(task), 0);
  }
  return probe;
}

index::SortOptions idxSortOptions(const DbfOrder& order, int32_t records) {
  index::SortOptions options;
  options.keyLength = order.keyLength;
  options.runBufferBytes = size_t(std::clamp<uint64_t>(uint64_t(std::max(records, 0)) * (order.keyLength + 4u) + 4096u,
                                                       options.runBufferBytes, kMemorySortLimit));
  return options;
}

int32_t recordsToIndex(TableArea& table) {
  return table.packRebuild ? table.packRebuild->kept : countRecords(table);
}

uint64_t idxCollectKeys(WORKAREA* area, TableArea& table, DbfOrder& order, index::ExternalSort& sort,
                        BuildProgress& progress, const ForBitmap* forBitmap) {
  // Keys of records decoded with a wrong key would order and find them by noise.
  if (area->passwordSet && !table.keyChecked) {
    if (!keyDecodesTable(area, table)) throw index::IndexError(kErrPasswordRequired, wrongKeyText(table));
    table.keyChecked = true;
  }
  // A pack's rebuild reads the records before they move: those it keeps,
  // numbered as they will be (TableArea::PackRebuild).
  const TableArea::PackRebuild* packing = table.packRebuild;
  const int32_t count = packing && packing->zapping ? 0 : countRecords(table);
  int32_t keptSoFar = 0;
  const int32_t perChunk = std::max<int32_t>(1, int32_t(kBuildReadBytes / table.recordLength));
  std::vector<uint8_t> chunk(size_t(perChunk) * table.recordLength);
  std::vector<uint8_t> key(order.keyLength);
  uint64_t keys = 0;
  // A FOR tag whose caller made a bitmap from the FOR condition itself takes
  // its records: only those from its first to its last set bit are read, and
  // a set bit stands for the condition (tested still where the bitmap is
  // only a superset of its records). The table's active query is no such
  // bitmap: its records are the query's, and the tag must hold those of
  // its own condition, whatever query is active.
  const bool forTag = order.forCode && !order.custom();
  const RecordBitmap* query = forTag && forBitmap ? forBitmap->bitmap : nullptr;
  const bool confirm = query && forBitmap->confirm;
  int32_t from = 1, to = count;
  if (query) {
    from = query->nextSet(0, count);
    for (int32_t r = from; r != 0; r = query->nextSet(r, count)) to = r;
    if (from == 0) to = 0;
  }
  std::optional<BorrowedRecordBuffer> borrowed(std::in_place, table);
  for (int32_t first = from; first <= to && first > 0 && !order.custom(); first += perChunk) {
    const int32_t n = std::min(perChunk, to - first + 1);
    const size_t bytes = size_t(n) * table.recordLength;
    if (fioSeek(table.file, table.recordOffset(first), 0) < 0 ||
        fioReadBig(table.file, chunk.data(), bytes) != int64_t(bytes)) {
      throw index::IndexError(kErrFileRead, table.fileName);
    }
    for (int32_t i = 0; i < n; ++i) {
      const int32_t r = first + i;
      std::memcpy(table.record, chunk.data() + size_t(i) * table.recordLength, table.recordLength);
      if (packing && !TableArea::PackRebuild::keeps(table.record[0])) continue;
      // Keys of scrambled bytes would order and find the records by noise.
      if (!area->passwordSet && scrambledMark(table.record[0]))
        throw index::IndexError(kErrPasswordRequired, table.fileName + ": record " + std::to_string(r) +
                                                          " is stored scrambled; set the table's password first");
      unscrambleReadRecord(area, table.record, table.recordLength);
      table.recNo = packing ? ++keptSoFar : r;
      progress.collected(r - from + 1, to - from + 1);
      if (query) {
        if (!query->testBit(r) || (confirm && !idxTestFor(area, order))) continue;
      } else if (order.forCode && !idxTestFor(area, order)) {
        continue;
      }
      if (!buildKey(area, table, order, key.data())) {
        throw index::IndexError(kErrExpression, order.keyText);
      }
      uint8_t number[4];
      os::store_be32(number, uint32_t(table.recNo));  // equal keys stay in record order
      sort.add(key.data(), number);
      ++keys;
    }
  }
  borrowed.reset();
  progress.collectionDone(keys);
  return keys;
}

}  // namespace mxe::driver
