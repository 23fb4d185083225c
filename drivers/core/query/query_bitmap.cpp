#include "query/query_bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "base/driver_context.h"
#include "base/errors.h"
#include "expr/compile_cache.h"
#include "expr/expr.h"
#include "file/dbf_file.h"
#include "filters/conditions.h"
#include "navigation/navigation.h"
#include "query/query_optimiser.h"
#include "orders/index_layer.h"
#include "records/record_io.h"
#include "records/record_write.h"

namespace mxe::driver {

namespace {

// Compiles a query condition; null after 6800 (text does not compile) or
// 7800 (not logical).
uint8_t* compileCondition(WORKAREA* area, TableArea& table, const uint8_t* expression) {
  return compileLogical(area, table, expression ? reinterpret_cast<const char*>(expression) : "");
}

// Where the table stands, so that a walk over its records can return there.
struct Position {
  int32_t recNo;
  bool eof, bof;
};

Position positionOf(const TableArea& table) { return {table.recNo, table.eof, table.bof}; }

void restorePosition(WORKAREA* area, TableArea& table, const Position& p) {
  if (p.eof || p.recNo < 1 || p.recNo > countRecords(table)) {
    goPhantom(area, table);
  } else {
    goTo(area, table, p.recNo);
  }
  table.bof = p.bof;
  table.eof = p.eof;
}

SavedBitmap* findSaved(TableArea& table, uint16_t number) {
  for (SavedBitmap& s : table.query.saved)
    if (s.number == number) return &s;
  return nullptr;
}

// Saved bitmap n, or the query bitmap for n = 0; null when there is none.
RecordBitmap* requestedBitmap(TableArea& table, uint16_t number) {
  if (number == 0) return table.query.bitmap.get();
  SavedBitmap* saved = findSaved(table, number);
  return saved ? &saved->bitmap : nullptr;
}

void dropQuery(TableArea& table) { table.query.drop(); }

uint16_t nextSavedNumber(const TableArea& table) {
  return table.query.saved.empty() ? 1 : uint16_t(table.query.saved.back().number + 1);
}

// A copy of `bitmap` over at least `bytes` bytes, the added ones clear.
RecordBitmap widenedCopy(const RecordBitmap& bitmap, size_t bytes) {
  RecordBitmap copy(std::max(bytes, bitmap.size()));
  copy.bitmapOr(bitmap);
  return copy;
}

// Saved bitmap n combined with the query. Either may have been made when the
// table had fewer records: a record past a bitmap's end is not in it, so both
// are taken over the longer length (and the table's records) before they are
// combined, and a complement holds the table's records only.
uint16_t combineWithQuery(WORKAREA* area, TableArea& table, const DBBITMAPREQUEST& request) {
  if (request.number == 0) return 0;
  SavedBitmap* saved = findSaved(table, request.number);
  if (!saved) return 0;
  QueryState& q = table.query;
  if (request.operation == 1) {
    dropQuery(table);
    q.bitmap = std::make_unique<RecordBitmap>(saved->bitmap);
    idxResetPositions(area);
    return 1;
  }
  if (request.operation < 2 || request.operation > 7 || !q.bitmap) return 0;
  const int32_t records = countRecords(table);
  const size_t bytes = std::max({q.bitmap->size(), saved->bitmap.size(), RecordBitmap::bytesFor(records)});
  auto result = std::make_unique<RecordBitmap>(widenedCopy(*q.bitmap, bytes));
  const RecordBitmap other = widenedCopy(saved->bitmap, bytes);
  switch (request.operation) {
    case 2:
    case 5:
      result->bitmapAnd(other);
      break;
    case 3:
    case 6:
      result->bitmapOr(other);
      break;
    default:
      result->bitmapXor(other);
      break;
  }
  if (request.operation >= 5) {
    result->invert();
    result->clearAfter(records);
  }
  q.bitmap = std::move(result);
  q.base.reset();
  idxResetPositions(area);
  return 1;
}

uint16_t writeBitmapFile(WORKAREA* area, const RecordBitmap& bitmap, const char* fileName) {
  const std::string name = fileName ? fileName : "";
  bool written = false;
  if (!name.empty()) {
    if (DbfFile* file = fioOpen(taskOf(area), name, kOpenCreate | kOpenQuiet, 0)) {
      std::vector<uint8_t> bytes(bitmap.size());
      bitmap.copyBytes(bytes.data());
      written = fioWrite(file, bytes.data(), bytes.size(), true) == int64_t(bytes.size());
      fioCacheFlush(file, true);
      written = fioClose(file) == 0 && written;
      if (!written) std::remove(name.c_str());
    }
  }
  if (!written) {
    reportError(kErrFileCreate, name.c_str());
    return 0;
  }
  return 1;
}

uint16_t readBitmapFile(WORKAREA* area, TableArea& table, const char* fileName) {
  const std::string name = fileName ? fileName : "";
  DbfFile* file = name.empty() ? nullptr : fioOpen(taskOf(area), name, kOpenReadOnly, 0);
  if (!file) return 0;
  const int64_t length = fioFileSize(file);
  if (length <= 0) {
    fioClose(file);
    reportCode(kErrZeroLengthFile);
    return 0;
  }
  // No table has more records than a 32-bit record number counts: a longer
  // file is no bitmap, and its length must not size an allocation.
  if (size_t(length) > RecordBitmap::bytesFor(INT32_MAX)) {
    fioClose(file);
    reportCode(kErrFileRead);
    return 0;
  }
  std::vector<uint8_t> bytes(std::max<size_t>(RecordBitmap::bytesFor(countRecords(table)), size_t(length)), 0);
  fioSeek(file, 0, 0);
  const int64_t got = fioRead(file, bytes.data(), size_t(length));
  fioClose(file);
  if (got != length) {
    reportCode(kErrFileRead);
    return 0;
  }
  dropQuery(table);
  table.query.bitmap = std::make_unique<RecordBitmap>(bytes.size());
  table.query.bitmap->assignBytes(bytes.data());
  idxResetPositions(area);
  return 1;
}

// Clears the bits of the records the condition does not hold for.
void confirmRecords(WORKAREA* area, TableArea& table, const uint8_t* code, RecordBitmap& bitmap) {
  const int32_t count = countRecords(table);
  const Position start = positionOf(table);
  for (int32_t r = bitmap.nextSet(0, count); r != 0; r = bitmap.nextSet(r, count)) {
    if (!goTo(area, table, r) || !conditionHolds(area, code)) bitmap.changeBit(r, RecordBitmap::kClear);
  }
  restorePosition(area, table, start);
}

// The records of either bitmap, over the longer one's bytes.
std::unique_ptr<RecordBitmap> unionOf(const RecordBitmap& a, const RecordBitmap& b) {
  auto result = std::make_unique<RecordBitmap>(widenedCopy(a, b.size()));
  result->bitmapOr(b);
  return result;
}

// A record written or appended under a query: its bit follows the condition.
void followCondition(WORKAREA* area, TableArea& table) {
  QueryState& q = table.query;
  const auto op = conditionHolds(area, q.condition.get()) ? RecordBitmap::kSet : RecordBitmap::kClear;
  q.bitmap->changeBit(table.recNo, op);
  if (q.base) q.base->changeBit(table.recNo, op);
}

// The records the condition holds for: from the orders where they answer it
// (a superset confirmed on its own records), else by reading every record.
std::unique_ptr<RecordBitmap> recordsOfCondition(WORKAREA* area, TableArea& table, const uint8_t* code) {
  const int32_t count = countRecords(table);
  if (count == 0) return std::make_unique<RecordBitmap>(RecordBitmap::bytesFor(0));
  OptimiserResult optimised = queryOptimise(area, table, code, false, false, count);
  if (!optimised.bitmap) return std::make_unique<RecordBitmap>(evaluateEveryRecord(area, table, code));
  if (optimised.partial) confirmRecords(area, table, code, *optimised.bitmap);
  return std::move(optimised.bitmap);
}

// Orders keys as the index does: by the host's collation over the key length.
bool keyBefore(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const DbfOrder& order,
               const TableArea& table, TASKSTATE* task) {
  const size_t n = std::min(a.size(), b.size());
  const COREFUNCTABLE* core = driverContext().core;
  const int r = core && core->compareKeys ? core->compareKeys(a.data(), b.data(), int16_t(n), table.oemFlag ? 1 : 0,
                                                              order.keyType == kKeyCharacter ? 1 : 0, task)
                                          : std::memcmp(a.data(), b.data(), n);
  return r < 0;
}

// The queried records in the order's key order, equal keys in record order.
void buildKeyListCache(WORKAREA* area, TableArea& table, DbfOrder& order, int32_t records) {
  const RecordBitmap& bitmap = *table.query.bitmap;
  std::vector<std::pair<std::vector<uint8_t>, int32_t>> keyed;
  const Position start = positionOf(table);
  for (int32_t r = bitmap.nextSet(0, records); r != 0; r = bitmap.nextSet(r, records)) {
    if (!goTo(area, table, r)) break;
    const auto key = idxCurrentKey(area, table, order);
    if (!key) break;
    keyed.emplace_back(*key, r);
  }
  restorePosition(area, table, start);
  if (keyed.size() != size_t(bitmap.countSet(records))) return;
  TASKSTATE* task = taskOf(area);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [&](const auto& a, const auto& b) { return keyBefore(a.first, b.first, order, table, task); });
  order.keyListCache.clear();
  for (const auto& entry : keyed) order.keyListCache.push_back(entry.second);
}

}  // namespace

RecordBitmap evaluateEveryRecord(WORKAREA* area, TableArea& table, const uint8_t* code) {
  const int32_t count = countRecords(table);
  RecordBitmap result(RecordBitmap::bytesFor(count));
  const Position start = positionOf(table);
  for (int32_t r = 1; r <= count; ++r) {
    if (!goTo(area, table, r)) continue;
    if (conditionHolds(area, code)) result.changeBit(r, RecordBitmap::kSet);
  }
  restorePosition(area, table, start);
  return result;
}

uint16_t clearQuery(WORKAREA* area, TableArea& table) {
  dropQuery(table);
  idxResetPositions(area);
  return 1;
}

uint16_t setQuery(WORKAREA* area, TableArea& table, uint8_t* expression) {
  forceRelation(area);
  commitStep(area, table);
  OwnedCode code;
  // A program that sets the same condition statement after statement gets
  // the block of its last query back.
  code.reset(expr::reuseBlockAgain(area, expression ? reinterpret_cast<const char*>(expression) : "",
                                   table.query.previousCondition));
  if (code && expr::exprResultType(taskOf(area)) != 'L') code.reset();
  if (!code) code.reset(compileCondition(area, table, expression));
  if (!code) return 0;
  TASKSTATE* task = taskOf(area);
  const bool additive = task && task->additiveQuery;
  if (!additive) {
    clearQuery(area, table);
    clearFilter(area, table);
  }
  // The condition's records, found once now (a superset from the orders is
  // confirmed at once), so that navigation and counts need no evaluation. A
  // table without records keeps the condition with an empty bitmap: the
  // records appended later join the query by it.
  std::unique_ptr<RecordBitmap> found = recordsOfCondition(area, table, code.get());
  QueryState& q = table.query;
  q.condition.reset(code.release());
  q.partial = false;
  if (additive && q.bitmap) {
    q.bitmap = unionOf(*q.bitmap, *found);
    q.base = std::move(found);
  } else {
    q.bitmap = std::move(found);
    q.base.reset();
  }
  setQueryFollow(followCondition);
  idxResetPositions(area);
  return 1;
}

uint16_t testQuery(WORKAREA* area, TableArea& table, uint8_t* expression) {
  uint8_t* code = compileCondition(area, table, expression);
  if (!code) return 0;
  OwnedCode owned;
  owned.reset(code);
  bool anyOrder = false;
  for (const auto& order : table.orders) anyOrder = anyOrder || order != nullptr;
  if (!anyOrder) return 0;
  const OptimiserResult rated = queryOptimise(area, table, code, false, true);
  if (!rated.optimisable) return 0;
  return rated.partial ? 1 : 2;
}

uint16_t queryCount(WORKAREA* area, TableArea& table, int32_t* count) {
  if (!count) return 0;
  forceRelation(area);
  commitStep(area, table);
  const bool respectDeleted = *count != 0;
  *count = 0;
  const int32_t records = countRecords(table);
  if (records == 0) return 1;
  TASKSTATE* task = taskOf(area);
  const bool deletedOn = task && task->deleted;
  const DbfOrder* order = table.controllingOrder;
  const bool plainOrder = !order || (!order->hasScope() && !order->unique && !order->custom());
  const QueryState& q = table.query;
  if (q.bitmap && plainOrder && !hasFilter(table) && !q.partial && !(respectDeleted && deletedOn)) {
    *count = q.bitmap->countSet(records);
    // A few records of a large table: moves through the order go from one
    // to the next of them instead of walking the keys in between.
    if (*count >= 2 && *count <= 128 && *count <= records / 5 && order && !order->descending &&
        order->keyListCache.empty())
      buildKeyListCache(area, table, *table.controllingOrder, records);
    return 1;
  }
  if (!q.bitmap && plainOrder && !hasFilter(table) && !(respectDeleted && deletedOn)) {
    *count = records;
    return 1;
  }
  // Count by moving, with the deleted setting only when asked for.
  const Position start = positionOf(table);
  const int32_t savedDeleted = task ? task->deleted : 0;
  if (task && !respectDeleted) task->deleted = 0;
  int32_t n = 0;
  if (goFirst(area, table) && !table.eof) {
    if (recordVisible(area, table)) ++n;
    while (skipFilter(area, table, 1) && !table.eof) ++n;
  }
  if (task) task->deleted = savedDeleted;
  restorePosition(area, table, start);
  *count = n;
  return 1;
}

uint16_t setQueryBit(WORKAREA* area, TableArea& table, uint16_t operation, VALUE* value) {
  if (!value) return 0;
  const int32_t r = value->data.i32;
  const int32_t count = countRecords(table);
  if (r < 1 || r > count) {
    reportCode(kErrRecordNumber);
    return 0;
  }
  idxResetPositions(area);
  QueryState& q = table.query;
  // The bitmap becomes what the edit leaves: the base, which it then is again.
  if (!q.base && !q.bitmap) q.base = std::make_unique<RecordBitmap>(size_t(count) / 8);
  if (q.base) q.bitmap = std::move(q.base);
  q.bitmap->changeBit(r, operation == 0 ? RecordBitmap::kClear : RecordBitmap::kSet);
  return 1;
}

uint16_t getQueryBit(WORKAREA*, TableArea& table, int32_t recNo) {
  if (recNo < 1 || recNo > countRecords(table)) {
    reportCode(kErrRecordNumber);
    return 0;
  }
  return table.query.bitmap && table.query.bitmap->testBit(recNo) ? 1 : 0;
}

uint16_t queryOrderInfo(WORKAREA* area, TableArea& table, uint16_t code, void* data) {
  auto* request = static_cast<DBBITMAPREQUEST*>(data);
  if (!request) return 0;
  QueryState& q = table.query;
  switch (code) {
    case MXE_BITMAP_CREATE: {
      const uint16_t number = nextSavedNumber(table);
      q.saved.push_back(SavedBitmap{number, RecordBitmap(RecordBitmap::bytesFor(countRecords(table)))});
      request->number = number;
      return 1;
    }
    case MXE_BITMAP_COMBINE:
      return combineWithQuery(area, table, *request);
    case MXE_BITMAP_DROP:
      if (request->number == 0) {
        dropQuery(table);
        idxResetPositions(area);
        return 1;
      }
      for (auto it = q.saved.begin(); it != q.saved.end(); ++it) {
        if (it->number == request->number) {
          q.saved.erase(it);
          return 1;
        }
      }
      return 0;
    case MXE_BITMAP_SAVE_QUERY: {
      if (!q.bitmap) return 0;
      const uint16_t number = nextSavedNumber(table);
      q.saved.push_back(SavedBitmap{number, *q.bitmap});
      request->number = number;
      return 1;
    }
    case MXE_BITMAP_CHANGE_BIT: {
      RecordBitmap* bitmap = requestedBitmap(table, request->number);
      if (!bitmap || request->recNo <= 0) return 0;
      bitmap->changeBit(request->recNo, request->operation ? RecordBitmap::kSet : RecordBitmap::kClear);
      if (request->number == 0) idxResetPositions(area);
      return 1;
    }
    case MXE_BITMAP_WRITE_FILE: {
      RecordBitmap* bitmap = requestedBitmap(table, request->number);
      if (!bitmap) return 0;
      return writeBitmapFile(area, *bitmap, request->fileName);
    }
    case MXE_BITMAP_READ_FILE:
      return readBitmapFile(area, table, request->fileName);
    case MXE_BITMAP_TEST_BIT: {
      RecordBitmap* bitmap = requestedBitmap(table, request->number);
      if (!bitmap || request->recNo <= 0) return 0;
      request->operation = bitmap->testBit(request->recNo) ? 1 : 0;
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace mxe::driver
