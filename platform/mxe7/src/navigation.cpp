// Moving the current area in its controlling order, and where it stands.
#include "driver_loader.h"
#include "engine.h"
#include "errors.h"

using namespace mxe7;

namespace {

// Runs `move` on the current table; truth of the driver's result.
template <class F>
int16_t moveCurrent(const char* name, F&& move) {
  return entry<int16_t>(name, 0, [&] {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return int16_t{0};
    return truth(move(*host->driver->table, host->area) != 0);
  });
}

template <class Flag>
int16_t flagOfCurrent(const char* name, Flag flag) {
  return entry<int16_t>(name, 0, [&] {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return int16_t{0};
    int value = 0;
    (host->driver->table->*flag)(host->area, &value);
    return truth(value != 0);
  });
}

}  // namespace

MXE7_EXPORT int16_t zr_Go(int32_t recNo) {
  return moveCurrent("zr_Go", [&](const DRIVERFUNCTABLE& d, WORKAREA* a) {
    // Record numbers below 1 lead to the end, as numbers past the last record do.
    return d.dbfGo(a, recNo < 0 ? 0u : static_cast<uint32_t>(recNo));
  });
}

MXE7_EXPORT int16_t zr_GoTop(void) {
  return moveCurrent("zr_GoTop", [](const DRIVERFUNCTABLE& d, WORKAREA* a) { return d.dbfGoTop(a); });
}

MXE7_EXPORT int16_t zr_GoBottom(void) {
  return moveCurrent("zr_GoBottom",
                     [](const DRIVERFUNCTABLE& d, WORKAREA* a) { return d.dbfGoBottom(a); });
}

// Hot: runs for every record a data-changing statement walks or writes. Kept
// together, this code misses less after each system write, which leaves the
// processor's caches and page translations cold.
MXE7_EXPORT __attribute__((hot)) int16_t zr_Skip(int32_t count) {
  return moveCurrent("zr_Skip",
                     [&](const DRIVERFUNCTABLE& d, WORKAREA* a) { return d.dbfSkip(a, count); });
}

MXE7_EXPORT int16_t zr_Bof(void) { return flagOfCurrent("zr_Bof", &DRIVERFUNCTABLE::dbfBof); }
MXE7_EXPORT int16_t zr_Eof(void) { return flagOfCurrent("zr_Eof", &DRIVERFUNCTABLE::dbfEof); }
MXE7_EXPORT int16_t zr_Found(void) { return flagOfCurrent("zr_Found", &DRIVERFUNCTABLE::dbfFound); }

MXE7_EXPORT int32_t zr_RecNo(void) {
  return entry<int32_t>("zr_RecNo", 0, [] {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return int32_t{0};
    VALUE value{};
    host->driver->table->dbfRecno(host->area, &value);
    return value.data.i32;
  });
}

MXE7_EXPORT int32_t zr_RecCount(void) {
  return entry<int32_t>("zr_RecCount", 0, [] {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return int32_t{0};
    int32_t count = 0;
    host->driver->table->dbfRecCount(host->area, &count);
    return count;
  });
}
