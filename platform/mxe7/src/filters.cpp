// Filters, locate and relations of the current area: the filter hides the
// records it rejects from every move, locate searches for the next record a
// condition holds for, and a relation keeps a child area on the record that
// matches the current area's record. The conditions are compiled and kept by
// the table's driver.
#include <algorithm>
#include <cstdint>
#include <string>

#include "current_area.h"
#include "driver_loader.h"
#include "engine.h"
#include "errors.h"

using namespace mxe7;

namespace {

constexpr int32_t kErrInvalidChild = 2700;
constexpr size_t kFilterTextRoom = 65536;

// Flags of the locate request.
enum : int32_t { kLocateForward = 1, kLocateNew = 4, kLocateContinue = 8 };

bool emptyText(const char* text) { return text == nullptr || *text == 0; }

VALUE textCell(std::string& text) {
  VALUE cell{};
  cell.type = MXE_VT_STRING;
  cell.length = static_cast<uint16_t>(std::min<size_t>(text.size(), UINT16_MAX));
  cell.data.ptr = text.data();
  return cell;
}

}  // namespace

// Sets the current area's filter; empty text (or null) lifts it.
MXE7_EXPORT int16_t zr_SetFilter(const char* expression) {
  return onCurrent<int16_t>("zr_SetFilter", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    if (emptyText(expression)) return truth(d.dbfClearFilter(a) != 0);
    std::string text(expression);  // the driver keeps a copy of its own
    DBFILTERINFO info{};
    info.text = textCell(text);
    return truth(d.dbfSetFilter(a, &info) != 0);
  });
}

// The filter in force on the current area; without one the query's
// condition, else the controlling order's FOR condition; empty when there is
// none of them.
MXE7_EXPORT const char* zr_DBFilter(void) {
  return onCurrent<const char*>("zr_DBFilter", "", [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> const char* {
    std::string text(kFilterTextRoom, '\0');
    d.dbfFilterText(a, reinterpret_cast<uint8_t*>(text.data()), static_cast<int>(text.size()));
    text.resize(text.find('\0'));
    return engine().keepText(text);
  });
}

// The number of records of the current area that its filter, scope and the
// deleted setting let through. The area stays on the record it was on.
MXE7_EXPORT int32_t zr_Count(void) {
  return onCurrent<int32_t>("zr_Count", 0, [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int32_t {
    VALUE recNo{};
    d.dbfRecno(a, &recNo);
    int32_t count = 0;
    int eof = 0;
    if (d.dbfGoTop(a)) {
      for (d.dbfEof(a, &eof); !eof; d.dbfEof(a, &eof)) {
        ++count;
        if (!d.dbfSkip(a, 1)) break;
      }
    }
    d.dbfGo(a, static_cast<uint32_t>(recNo.data.i32 > 0 ? recNo.data.i32 : 0));
    return count;
  });
}

// Searches the current area from its current record, forward or (direction
// not 0) backward, for a record the expression holds for; with continueSearch
// from the next record, and with the previous expression when none is given.
// The record number found, where the area then stands; 0 when none (the area
// stays where it was).
MXE7_EXPORT int32_t zr_Locate(const char* expression, int16_t direction, int16_t continueSearch) {
  return onCurrent<int32_t>("zr_Locate", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int32_t {
    std::string text(emptyText(expression) ? "" : expression);
    DBSCOPEINFO info{};
    int32_t flags = direction == 0 ? kLocateForward : 0;
    if (!text.empty()) flags |= kLocateNew;
    if (continueSearch != 0) flags |= kLocateContinue;
    info.text = textCell(text);
    info.flags.type = MXE_VT_LONG;
    info.flags.data.i32 = flags;
    info.result.type = MXE_VT_LONG;
    info.result.data.i32 = 0;
    if (!d.dbfSetLocate(a, &info)) return 0;
    return info.result.data.i32;
  });
}

// Relates the area `childArea` to the current area: the child follows the
// current area's record by the key expression. Empty text ends every
// relation of the current area.
MXE7_EXPORT int16_t zr_SetRelation(int16_t childArea, const char* keyExpression) {
  return onCurrent<int16_t>("zr_SetRelation", 0, [&](const DRIVERFUNCTABLE& d, WORKAREA* a) -> int16_t {
    if (emptyText(keyExpression)) return truth(d.dbfClearRel(a) != 0);
    HostArea* child = engine().openArea(childArea);
    if (child == nullptr || child->defining || child->area == a) {
      reportError(kErrInvalidChild);
      return 0;
    }
    std::string text(keyExpression);
    DBRELINFO info{};
    info.text = textCell(text);
    info.parent = a;
    info.child = child->area;
    return truth(d.dbfSetRel(a, &info) != 0);
  });
}
