#include "navigation/locate.h"

#include <string>
#include <utility>

#include "base/errors.h"
#include "filters/conditions.h"
#include "navigation/navigation.h"
#include "records/record_io.h"

namespace mxe::driver {

namespace {

constexpr int32_t kErrNoLocate = 3300;

enum LocateFlag : int32_t { kLocateForward = 1, kLocateNew = 4, kLocateContinue = 8 };

const char* textOf(const VALUE& cell) { return static_cast<const char*>(cell.data.ptr); }

}  // namespace

uint16_t setLocate(WORKAREA* area, TableArea& table, DBSCOPEINFO* info) {
  const int32_t flags = info->flags.data.i32;
  if (flags & kLocateNew) {
    std::string text = textOf(info->text) ? textOf(info->text) : "";
    uint8_t* code = compileLogical(area, table, text.c_str());
    if (!code) return 0;
    info->code.data.ptr = code;
    clearLocate(table);
    table.conditions.locateText = std::move(text);
    table.conditions.locateCode.reset(code);
  }
  if (!table.conditions.locateCode) {
    reportCode(kErrNoLocate);
    return 0;
  }
  const int32_t remembered = table.recNo;
  const int32_t step = (flags & kLocateForward) ? 1 : -1;
  if ((flags & kLocateContinue) && !skipFilter(area, table, step)) return 0;
  // A search that starts on a record tests it even when an earlier move left
  // BOF set there (a skip back from the first record stays on it).
  bool first = !(flags & kLocateContinue);
  while (!table.eof && (first || !table.bof)) {
    first = false;
    lazyRead(area, table);
    if (conditionHolds(area, table.conditions.locateCode.get())) {
      info->result.data.i32 = table.recNo;
      return 1;
    }
    if (!skipFilter(area, table, step)) {
      goTo(area, table, remembered);
      return 0;
    }
  }
  goTo(area, table, remembered);
  return 1;
}

}  // namespace mxe::driver
