// Queries of the current area: a condition answered as a record bitmap that
// navigation keeps to, its record count, bit-by-bit edits, and the program's
// own numbered bitmaps ("roll your own" filters) that are combined with the
// query, saved to files and restored from them. The driver keeps the bitmaps.
#include <cstdint>
#include <string>

#include "current_area.h"
#include "driver_loader.h"
#include "engine.h"
#include "errors.h"

using namespace mxe7;

namespace {

constexpr int32_t kErrBitmapRequired = 550;
constexpr int32_t kErrRecordNumber = 3100;
constexpr int32_t kErrInvalidRyoOperation = 3350;

// The exact setting for query conditions: -1 follows the task's exact
// setting, otherwise 0 or 1 replaces it while a query condition is read.
int32_t queryExact = -1;

// Runs `body` with the task's exact setting as the query asks for it.
template <class F>
auto withQueryExact(F&& body) {
  TASKSTATE& task = engine().task;
  const int32_t saved = task.exact;
  if (queryExact >= 0) task.exact = queryExact;
  struct Restore {
    TASKSTATE& task;
    int32_t saved;
    ~Restore() { task.exact = saved; }
  } restore{task, saved};
  return body();
}

uint16_t bitmapRequest(const DRIVERFUNCTABLE& d, WORKAREA* a, uint16_t code, DBBITMAPREQUEST& request) {
  return d.dbfOrderInfo(a, code, &request);
}

// True when saved bitmap `filter` (or, for 0, the query bitmap) exists.
bool bitmapExists(const DRIVERFUNCTABLE& d, WORKAREA* a, int16_t filter) {
  DBBITMAPREQUEST request{uint16_t(filter), 0, 1, nullptr};
  return filter >= 0 && bitmapRequest(d, a, MXE_BITMAP_TEST_BIT, request) != 0;
}

// A handle that names no bitmap: 550, false.
bool requireBitmap(const DRIVERFUNCTABLE& d, WORKAREA* a, int16_t filter) {
  if (bitmapExists(d, a, filter)) return true;
  reportError(kErrBitmapRequired);
  return false;
}

bool requireRecord(const DRIVERFUNCTABLE& d, WORKAREA* a, int32_t recNo) {
  int32_t count = 0;
  d.dbfRecCount(a, &count);
  if (recNo >= 1 && recNo <= count) return true;
  reportError(kErrRecordNumber);
  return false;
}

bool emptyText(const char* text) { return text == nullptr || *text == 0; }

// The first visible record's number after a move to the top, 0 when none is visible.
int32_t firstVisibleRecord(const DRIVERFUNCTABLE& d, WORKAREA* a) {
  if (!d.dbfGoTop(a)) return 0;
  int eof = 0;
  d.dbfEof(a, &eof);
  if (eof) return 0;
  VALUE recNo{};
  d.dbfRecno(a, &recNo);
  return recNo.data.i32;
}

}  // namespace

// Restricts the current area to the records `expression` holds for (empty
// text lifts the query) and goes to the first record that is visible then.
// Returns its number: non-zero when a record matches. 0 when none does, or
// when the expression is refused (the area then stays where it was).
MXE7_EXPORT int32_t zr_Query(const char* expression) {
  return onCurrent<int32_t>("zr_Query", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int32_t {
    if (emptyText(expression)) {
      if (!d.dbfClearQuery(a)) return 0;
    } else {
      std::string text(expression);
      if (!withQueryExact([&] { return d.dbfSetQuery(a, reinterpret_cast<uint8_t*>(text.data())) != 0; }))
        return 0;
    }
    return firstVisibleRecord(d, a);
  });
}

// The number of records the query, filter, scope and deleted setting leave visible.
MXE7_EXPORT int32_t zr_QueryRecCount(void) {
  return onCurrent<int32_t>("zr_QueryRecCount", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int32_t {
    int32_t count = 1;  // respect the deleted setting
    if (!d.dbfQueryCount(a, &count)) return 0;
    return count;
  });
}

// Sets exact matching for query conditions; returns the setting before.
MXE7_EXPORT int32_t zr_QuerySetExact(int32_t exact) {
  return entry<int32_t>("zr_QuerySetExact", 0, [&]() -> int32_t {
    const int32_t before = queryExact > 0 ? -1 : 0;
    queryExact = exact != 0 ? 1 : 0;
    return before;
  });
}

// How far the orders answer `expression`: 0 not at all, 1 partly, 2 fully.
MXE7_EXPORT int16_t zr_QueryTest(const char* expression) {
  return onCurrent<int16_t>("zr_QueryTest", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    std::string text(expression ? expression : "");
    return withQueryExact([&] { return int16_t(d.dbfTestQuery(a, reinterpret_cast<uint8_t*>(text.data()))); });
  });
}

MXE7_EXPORT void zr_SetQueryBit(int32_t recNo, int16_t value) {
  entryVoid("zr_SetQueryBit", [&] {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return;
    VALUE cell{};
    cell.type = MXE_VT_LONG;
    cell.data.i32 = recNo;
    host->driver->table->dbfSetQueryBit(host->area, value != 0 ? 1 : 0, &cell);
  });
}

MXE7_EXPORT int16_t zr_GetQueryBit(int32_t recNo) {
  return onCurrent<int16_t>("zr_GetQueryBit", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    return truth(d.dbfGetQueryBit(a, recNo) != 0);
  });
}

// A new empty bitmap of the current area; its handle (from 1), 0 on failure.
MXE7_EXPORT int16_t zr_RYOFilterCreate(void) {
  return onCurrent<int16_t>("zr_RYOFilterCreate", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    DBBITMAPREQUEST request{};
    if (!bitmapRequest(d, a, MXE_BITMAP_CREATE, request)) return 0;
    return int16_t(request.number);
  });
}

MXE7_EXPORT int16_t zr_RYOFilterDestroy(int16_t filter) {
  return onCurrent<int16_t>("zr_RYOFilterDestroy", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    if (filter <= 0 || !bitmapExists(d, a, filter)) {
      reportError(kErrBitmapRequired);
      return 0;
    }
    DBBITMAPREQUEST request{uint16_t(filter), 0, 0, nullptr};
    return truth(bitmapRequest(d, a, MXE_BITMAP_DROP, request) != 0);
  });
}

// Combines bitmap `filter` with the query: 1 replaces it, 2 AND, 3 OR, 4 XOR,
// 5-7 the same three followed by NOT. 2-7 need a query.
MXE7_EXPORT int16_t zr_RYOFilterActivate(int16_t filter, int16_t operation) {
  return onCurrent<int16_t>("zr_RYOFilterActivate", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    if (operation < 1 || operation > 7) {
      reportError(kErrInvalidRyoOperation);
      return 0;
    }
    if (filter <= 0) {
      reportError(kErrBitmapRequired);
      return 0;
    }
    if (!requireBitmap(d, a, filter)) return 0;
    if (operation > 1 && !requireBitmap(d, a, 0)) return 0;
    DBBITMAPREQUEST request{uint16_t(filter), uint16_t(operation), 0, nullptr};
    return truth(bitmapRequest(d, a, MXE_BITMAP_COMBINE, request) != 0);
  });
}

// A copy of the query bitmap as a new bitmap; its handle, 0 without a query (550).
MXE7_EXPORT int16_t zr_RYOFilterCopy(void) {
  return onCurrent<int16_t>("zr_RYOFilterCopy", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    if (!requireBitmap(d, a, 0)) return 0;
    DBBITMAPREQUEST request{};
    if (!bitmapRequest(d, a, MXE_BITMAP_SAVE_QUERY, request)) return 0;
    return int16_t(request.number);
  });
}

// Bitmap `filter` (0: the query bitmap) holds record recNo.
MXE7_EXPORT int16_t zr_RYOFilterGetBit(int16_t filter, int32_t recNo) {
  return onCurrent<int16_t>("zr_RYOFilterGetBit", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    if (!requireBitmap(d, a, filter) || !requireRecord(d, a, recNo)) return 0;
    DBBITMAPREQUEST request{uint16_t(filter), 0, recNo, nullptr};
    if (!bitmapRequest(d, a, MXE_BITMAP_TEST_BIT, request)) return 0;
    return truth(request.operation != 0);
  });
}

MXE7_EXPORT int16_t zr_RYOFilterSetBit(int16_t filter, int32_t recNo, int16_t on) {
  return onCurrent<int16_t>("zr_RYOFilterSetBit", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    if (!requireBitmap(d, a, filter) || !requireRecord(d, a, recNo)) return 0;
    DBBITMAPREQUEST request{uint16_t(filter), uint16_t(on != 0 ? 1 : 0), recNo, nullptr};
    return truth(bitmapRequest(d, a, MXE_BITMAP_CHANGE_BIT, request) != 0);
  });
}

// Writes bitmap `filter` (0: the query bitmap) to a file of its raw bytes.
MXE7_EXPORT int16_t zr_RYOFilterSave(int16_t filter, const char* fileName) {
  return onCurrent<int16_t>("zr_RYOFilterSave", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    if (!requireBitmap(d, a, filter)) return 0;
    DBBITMAPREQUEST request{uint16_t(filter), 0, 0, fileName ? fileName : ""};
    return truth(bitmapRequest(d, a, MXE_BITMAP_WRITE_FILE, request) != 0);
  });
}

// Makes a saved bitmap file the current area's query.
MXE7_EXPORT int16_t zr_RYOFilterRestore(const char* fileName) {
  return onCurrent<int16_t>("zr_RYOFilterRestore", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    DBBITMAPREQUEST request{0, 0, 0, fileName ? fileName : ""};
    return truth(bitmapRequest(d, a, MXE_BITMAP_READ_FILE, request) != 0);
  });
}
