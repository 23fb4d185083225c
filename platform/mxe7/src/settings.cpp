// Engine-wide settings: the task's switches the drivers read, the date
// picture, the error level and error function, and the engine's own flags.
#include <cstring>
#include <string>

#include "date_picture.h"
#include "driver_loader.h"
#include "engine.h"
#include "errors.h"

using namespace mxe7;

namespace {

constexpr const char* kVersion = "MXE7 7.00.01";
constexpr uint16_t kInfoGatherAppends = 95;  // dbfInfo: data.i32 1 starts, 0 keeps, -1 takes back
constexpr uint16_t kInfoTurboRead = 97;      // dbfInfo: data.i32 nonzero switches turbo read on

void applyDatePicture() {
  Engine& e = engine();
  std::string picture = datePicture(e.settings.dateFormat, e.settings.century);
  std::memset(e.task.datePicture, 0, sizeof e.task.datePicture);
  std::strncpy(e.task.datePicture, picture.c_str(), sizeof e.task.datePicture - 1);
}

// A switch set from a SysProp value; the previous state, 1 or 0.
int32_t exchangeSwitch(int32_t& field, int32_t value) {
  const int32_t previous = field != 0 ? 1 : 0;
  field = value != 0 ? 1 : 0;
  return previous;
}

// A number set from a SysProp value within [low, high]; a value outside is
// refused with 950 and the setting stays. Returns the previous value.
int32_t exchangeNumber(int16_t& field, int32_t value, int32_t low, int32_t high, int16_t item) {
  const int32_t previous = field;
  if (value < low || value > high) {
    reportError(950, std::to_string(item));
    return previous;
  }
  field = static_cast<int16_t>(value);
  return previous;
}

}  // namespace

MXE7_EXPORT void zr_SetDeleted(int16_t on) {
  entryVoid("zr_SetDeleted", [&] { engine().task.deleted = on != 0 ? 1 : 0; });
}

MXE7_EXPORT void zr_SetExact(int16_t on) {
  entryVoid("zr_SetExact", [&] { engine().task.exact = on != 0 ? 1 : 0; });
}

MXE7_EXPORT void zr_SetSoftSeek(int16_t on) {
  entryVoid("zr_SetSoftSeek", [&] { engine().task.softSeek = on != 0 ? 1 : 0; });
}

MXE7_EXPORT int16_t zr_SetEpoch(int16_t baseYear) {
  return entry<int16_t>("zr_SetEpoch", 0, [&] {
    Engine& e = engine();
    auto previous = static_cast<int16_t>(e.task.epoch);
    if (baseYear < 100 || baseYear > 2999) {
      reportError(2650, std::to_string(baseYear));
      return previous;
    }
    e.task.epoch = static_cast<uint16_t>(baseYear);
    return previous;
  });
}

MXE7_EXPORT void zr_SetCentury(int16_t on) {
  entryVoid("zr_SetCentury", [&] {
    engine().settings.century = on != 0;
    applyDatePicture();
  });
}

MXE7_EXPORT int16_t zr_GetCentury(void) {
  return entry<int16_t>("zr_GetCentury", 0, [] { return truth(engine().settings.century); });
}

MXE7_EXPORT void zr_SetDateFormat(int16_t code) {
  entryVoid("zr_SetDateFormat", [&] {
    if (datePicture(code, false).empty()) {
      reportError(2900, "date format " + std::to_string(code));
      return;
    }
    engine().settings.dateFormat = code;
    applyDatePicture();
  });
}

MXE7_EXPORT int16_t zr_GetDateFormat(void) {
  return entry<int16_t>("zr_GetDateFormat", 0, [] { return engine().settings.dateFormat; });
}

MXE7_EXPORT void zr_SetLockTimeout(int16_t seconds) {
  entryVoid("zr_SetLockTimeout", [&] {
    engine().task.lockTimeout = static_cast<uint16_t>(seconds < 0 ? 0 : seconds);
  });
}

// Index builds tell the installed function their progress (1 to 100); null
// removes it. Returns 1.
MXE7_EXPORT int32_t zr_SetGaugeFunc(ZR_GAUGEFUNC function) {
  return entry<int32_t>("zr_SetGaugeFunc", 0, [&] {
    engine().task.progressCallback = function;
    return 1;
  });
}

// The current area's index builds tell `window` (a window of the host) their
// progress when no progress function is installed; null removes it.
MXE7_EXPORT int32_t zr_SetGaugeHook(void* window) {
  return entry<int32_t>("zr_SetGaugeHook", 0, [&]() -> int32_t {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return 0;
    host->area->progressWindow = window;
    return 1;
  });
}

MXE7_EXPORT int16_t zr_SetMemoBlockSize(int16_t size) {
  return entry<int16_t>("zr_SetMemoBlockSize", 0, [&] {
    Engine& e = engine();
    auto previous = static_cast<int16_t>(e.task.memoBlockSize);
    if (size < 1) {
      reportError(2850, std::to_string(size));
      return previous;
    }
    e.task.memoBlockSize = size;
    return previous;
  });
}

MXE7_EXPORT int32_t zr_ErrorLevel(int16_t level) {
  return entry<int32_t>("zr_ErrorLevel", 0, [&] {
    Engine& e = engine();
    int32_t previous = e.errors.level;
    e.errors.level = level;
    return previous;
  });
}

MXE7_EXPORT ZR_ERRORFUNC zr_SetErrorFunc(ZR_ERRORFUNC function, ZR_ERRORINFO* info) {
  return entry<ZR_ERRORFUNC>("zr_SetErrorFunc", nullptr, [&] {
    Engine& e = engine();
    const ZR_ERRORFUNC previous = e.errors.function;
    e.errors.function = function;
    e.errors.info = function != nullptr ? info : nullptr;
    return previous;
  });
}

MXE7_EXPORT int16_t zr_SetStringType(int16_t type) {
  return entry<int16_t>("zr_SetStringType", 0, [&] {
    Engine& e = engine();
    int16_t previous = e.settings.stringType;
    e.settings.stringType = type;
    return previous;
  });
}

MXE7_EXPORT void zr_SetTranslate(int16_t on) {
  entryVoid("zr_SetTranslate", [&] { engine().settings.translate = on != 0; });
}

MXE7_EXPORT int16_t zr_GetTranslate(void) {
  return entry<int16_t>("zr_GetTranslate", 0, [] { return truth(engine().settings.translate); });
}

// Turbo read belongs to the current work area, not to the process: the
// table component sends its flag after selecting its own table, and other
// users of the engine in the process keep theirs. Without an open table
// there is nothing to switch.
MXE7_EXPORT void zr_SetTurboRead(int16_t on) {
  entryVoid("zr_SetTurboRead", [&] {
    Engine& e = engine();
    HostArea* host = e.openArea(e.current());
    if (host == nullptr || host->defining) return;
    VALUE value{};
    value.data.i32 = on != 0 ? 1 : 0;
    host->driver->table->dbfInfo(host->area, kInfoTurboRead, &value);
  });
}

// A relative folder is taken from the program's folder, never from the
// working folder: the user-function file names libraries that are loaded.
MXE7_EXPORT void zr_SetUDFPath(const char* folder) {
  entryVoid("zr_SetUDFPath", [&] {
    std::string path = folder != nullptr ? folder : "";
    if (!path.empty() && path.front() != '/') path = programFolder() + path;
    if (!path.empty() && path.back() != '/') path += '/';
    engine().settings.udfFolder = path;
  });
}

MXE7_EXPORT const char* zr_GetUDFPath(void) {
  return entry<const char*>("zr_GetUDFPath", "", []() -> const char* {
    Engine& e = engine();
    return e.keepText(e.settings.udfFolder.empty() ? programFolder() : e.settings.udfFolder);
  });
}

MXE7_EXPORT void zr_SetMachineCollation(void) {
  // Keys are compared in byte order, which is the machine collation.
  entryVoid("zr_SetMachineCollation", [] {});
}

MXE7_EXPORT const char* zr_Version(void) {
  return entry<const char*>("zr_Version", "", [] { return kVersion; });
}

MXE7_EXPORT int32_t zr_SysProp(int16_t item, void* data) {
  return entry<int32_t>("zr_SysProp", 0, [&]() -> int32_t {
    Engine& e = engine();
    auto value = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
    switch (item) {
      case ZR_SYSPROP_SOFTSEEK:
        return e.task.softSeek != 0 ? 1 : 0;
      case ZR_SYSPROP_GET_EXACT:
        return e.task.exact != 0 ? 1 : 0;
      case ZR_SYSPROP_SET_EXACT: {
        int32_t previous = e.task.exact != 0 ? 1 : 0;
        e.task.exact = value != 0 ? 1 : 0;
        return previous;
      }
      case ZR_SYSPROP_DELETED:
        return e.task.deleted != 0 ? 1 : 0;
      case ZR_SYSPROP_GET_OPTIMISTIC:
        return e.settings.optimisticBuffer ? 1 : 0;
      case ZR_SYSPROP_SET_OPTIMISTIC: {
        int32_t previous = e.settings.optimisticBuffer ? 1 : 0;
        e.settings.optimisticBuffer = value != 0;
        return previous;
      }
      case ZR_SYSPROP_BLOB_HEADER: {
        int32_t previous = e.task.binaryMemoHeader != 0 ? 1 : 0;
        e.task.binaryMemoHeader = value != 0 ? 1 : 0;
        return previous;
      }
      case ZR_SYSPROP_GET_LIKE_TRIM:
        return e.task.likeTrim != 0 ? 1 : 0;
      case ZR_SYSPROP_SET_LIKE_TRIM:
        return exchangeSwitch(e.task.likeTrim, value);
      case ZR_SYSPROP_GET_ASCII_CASE:
        return e.task.asciiCase != 0 ? 1 : 0;
      case ZR_SYSPROP_SET_ASCII_CASE:
        return exchangeSwitch(e.task.asciiCase, value);
      case ZR_SYSPROP_GET_STR_WIDTH:
        return e.task.strWidth;
      case ZR_SYSPROP_SET_STR_WIDTH:
        return exchangeNumber(e.task.strWidth, value, 1, 128, item);
      case ZR_SYSPROP_GET_STR_DECIMALS:
        return e.task.strDecimals;
      case ZR_SYSPROP_SET_STR_DECIMALS:
        return exchangeNumber(e.task.strDecimals, value, 0, 15, item);
      case ZR_SYSPROP_GET_ADDITIVE:
        return e.task.additiveQuery != 0 ? 1 : 0;
      case ZR_SYSPROP_SET_ADDITIVE:
        return exchangeSwitch(e.task.additiveQuery, value);
      case ZR_SYSPROP_GET_QUERY_LOOSE:
        return e.task.queryLoose != 0 ? 1 : 0;
      case ZR_SYSPROP_SET_QUERY_LOOSE:
        return exchangeSwitch(e.task.queryLoose, value);
      case ZR_SYSPROP_GET_ANY_ORDER:
        return e.task.queryAnyOrder != 0 ? 1 : 0;
      case ZR_SYSPROP_SET_ANY_ORDER:
        return exchangeSwitch(e.task.queryAnyOrder, value);
      case ZR_SYSPROP_ORDER_COUNT: {
        HostArea* host = e.currentArea();
        if (host == nullptr) return 0;
        return host->driver->table->dbfTagCount(host->area);
      }
      case ZR_SYSPROP_GATHER_APPENDS: {
        HostArea* host = e.currentArea();  // reports 3200 without one
        if (host == nullptr) return 0;
        VALUE step{};
        step.data.i32 = value > 0 ? 1 : value < 0 ? -1 : 0;
        return host->driver->table->dbfInfo(host->area, kInfoGatherAppends, &step) != 0 ? 1 : 0;
      }
      case ZR_SYSPROP_DESCENDING: {
        HostArea* host = e.currentArea();
        if (host == nullptr) return 0;
        return host->driver->table->dbfOrderInfo(host->area, 16, nullptr) != 0 ? 1 : 0;
      }
      default:
        reportError(950, std::to_string(item));
        return 0;
    }
  });
}
