#include "areas.h"

#include <cstdlib>
#include <string>

#include "driver_loader.h"
#include "errors.h"
#include "structure.h"

namespace mxe7 {
namespace {

// The kind our table areas carry in the task's area table: kind 1 lets
// STR(field) take the field's width and decimals, so that STR(price) reads
// as the field's own text.
constexpr uint16_t kTableAreaKind = 1;

int16_t freeAreaNumber() {
  const Engine& e = engine();
  for (int n = 1; n <= MXE_MAX_AREAS; ++n) {
    if (e.task.areas[n].area == nullptr) return static_cast<int16_t>(n);
  }
  return 0;
}

// The alias of a table opened without one: its file name without folder and extension.
std::string defaultAlias(const std::string& fileName) {
  std::string base = fileName.substr(fileName.find_last_of('/') + 1);
  auto dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

// Allocates the driver-visible records of area `number` and enters it in the task.
WORKAREA* newWorkArea(int16_t number, int16_t tableType) {
  Engine& e = engine();
  auto* area = static_cast<WORKAREA*>(std::calloc(1, sizeof(WORKAREA)));
  auto* result = static_cast<VALUE*>(std::calloc(1, sizeof(VALUE)));
  if (area == nullptr || result == nullptr) {
    std::free(area);
    std::free(result);
    throw std::bad_alloc();
  }
  area->task = &e.task;
  area->areaNumber = static_cast<uint16_t>(number);
  area->result = result;
  area->dbtMemos = tableType == ZR_TABLE_NZR_DBT ? 1 : 0;
  e.task.areas[number].kind = kTableAreaKind;
  e.task.areas[number].area = area;
  return area;
}

// Frees an area the driver has let go of (or never took).
void forgetWorkArea(int16_t number) {
  Engine& e = engine();
  WORKAREA* area = e.task.areas[number].area;
  if (area != nullptr && area == e.areas[number].area) {
    std::free(area->result);
    std::free(area);
  }
  e.task.areas[number].kind = 0;
  e.task.areas[number].area = nullptr;
  e.areas[number] = HostArea{};
}

// The open mode as the driver holds the table: it may have made a shared
// open exclusive (a file only this task can use).
int16_t driverOpenMode(HostArea& host) {
  VALUE mode{};
  host.driver->table->dbfInfo(host.area, 6, &mode);
  switch (mode.data.i16) {
    case 1: return ZR_OPEN_READONLY;
    case 2: return ZR_OPEN_EXCLUSIVE;
    default: return ZR_OPEN_SHARED;
  }
}

// The driver learns the area's commit level: at the full level it writes in
// the order a killed writer needs (98), at none a record change made under
// the file lock may wait in the driver until the lock's release (96); at the
// normal level every commit puts its changes in the file. Returns the
// driver's answer: 0 when what waited could not be written.
int16_t tellCommitLevel(HostArea& host) {
  VALUE value{};
  value.data.i32 = host.commitLevel == ZR_COMMIT_NONE ? 1 : 0;
  int16_t ok = host.driver->table->dbfInfo(host.area, 96, &value);
  if (host.commitLevel == ZR_COMMIT_FULL) {
    VALUE full{};
    ok = int16_t(host.driver->table->dbfInfo(host.area, 98, &full) != 0 && ok != 0);
  }
  return ok;
}

struct Prepared {
  int16_t number = 0;
  Driver* driver = nullptr;
  std::string alias;
};

// The checks every open and definition makes first.
bool prepare(const char* fileName, const char* alias, int16_t tableType, Prepared& out) {
  Engine& e = engine();
  if (fileName == nullptr || *fileName == '\0') {
    reportError(1800, "");
    return false;
  }
  out.alias = alias != nullptr && *alias != '\0' ? std::string(alias) : defaultAlias(fileName);
  if (e.areaOfAlias(out.alias) != 0) {
    reportError(200, out.alias);
    return false;
  }
  out.driver = driverForType(tableType);
  if (out.driver == nullptr) return false;
  out.number = freeAreaNumber();
  if (out.number == 0) {
    reportError(3400);
    return false;
  }
  return true;
}

int16_t openTable(const char* fileName, const char* alias, int16_t openMode, int16_t tableType,
                  int16_t commitLevel) {
  Engine& e = engine();
  Prepared p;
  if (!prepare(fileName, alias, tableType, p)) return 0;
  if (openMode < ZR_OPEN_SHARED || openMode > ZR_OPEN_EXCLUSIVE) {
    reportError(1900);
    return 0;
  }
  uint16_t previous = e.task.currentArea;
  WORKAREA* area = newWorkArea(p.number, tableType);
  HostArea& host = e.areas[p.number];
  host.area = area;
  host.driver = p.driver;

  DBOPENINFO info{};
  info.area = static_cast<uint16_t>(p.number);
  info.fileName = fileName;
  info.alias = p.alias.c_str();
  info.shared = openMode == ZR_OPEN_EXCLUSIVE ? 0 : 1;
  info.readOnly = openMode == ZR_OPEN_READONLY ? 1 : 0;
  e.task.currentArea = static_cast<uint16_t>(p.number);
  if (p.driver->table->dbfOpen(area, &info) == 0) {
    forgetWorkArea(p.number);
    e.task.currentArea = previous;
    return 0;
  }
  host.alias = upperCase(p.alias);
  host.tableType = tableType == ZR_TABLE_NONE ? int16_t{ZR_TABLE_FOX} : tableType;
  host.commitLevel = commitLevel;
  host.openMode = driverOpenMode(host);
  // A table opened for full commits writes in their order from its first write.
  if (commitLevel != ZR_COMMIT_NORMAL) tellCommitLevel(host);
  if (!loadStructure(host)) {
    closeArea(p.number);
    e.task.currentArea = previous;
    return 0;
  }
  e.task.currentArea = static_cast<uint16_t>(p.number);
  // A table is used from its first record on, as USE does in xBase. One
  // whose first record cannot be read is not opened: the caller is told,
  // as for any open that failed, and no area stands on bytes it never read.
  if (p.driver->table->dbfGoTop(area) == 0) {
    closeArea(p.number);
    e.task.currentArea = previous;
    return 0;
  }
  return p.number;
}

int16_t defineTable(const char* fileName, const char* alias, int16_t tableType, int16_t fieldCount,
                    int16_t commitLevel) {
  Engine& e = engine();
  Prepared p;
  if (!prepare(fileName, alias, tableType, p)) return 0;
  if (fieldCount < 1) {
    reportError(1200);
    return 0;
  }
  uint16_t previous = e.task.currentArea;
  WORKAREA* area = newWorkArea(p.number, tableType);
  HostArea& host = e.areas[p.number];
  host.area = area;
  host.driver = p.driver;
  host.defining = true;
  host.alias = upperCase(p.alias);
  host.tableType = tableType == ZR_TABLE_NONE ? int16_t{ZR_TABLE_FOX} : tableType;
  host.commitLevel = commitLevel;

  DBOPENINFO info{};
  info.area = static_cast<uint16_t>(p.number);
  info.fileName = fileName;
  info.alias = p.alias.c_str();
  e.task.currentArea = static_cast<uint16_t>(p.number);
  const DRIVERFUNCTABLE& driver = *p.driver->table;
  if (driver.dbfNew(area, &info) == 0 || driver.dbfSetFieldExtent(area, fieldCount) == 0) {
    if (e.task.areas[p.number].area != nullptr) driver.dbfRelease(area);
    forgetWorkArea(p.number);
    e.task.currentArea = previous;
    return 0;
  }
  return p.number;
}

// The driver's type code and letter for a field type letter; false for a
// letter no table can hold.
bool fieldTypeCode(char letter, uint16_t& code, uint16_t& typeLetter, int16_t& length) {
  typeLetter = static_cast<uint16_t>(letter);
  switch (letter) {
    case 'C': code = MXE_VT_STRING; return true;
    case 'N':
    case 'F': code = MXE_VT_NUMERIC; return true;
    case 'D': code = MXE_VT_JULIAN; length = 8; return true;
    case 'L': code = MXE_VT_LOGICAL; return true;
    case 'M': code = MXE_VT_MEMO; return true;
    // Binary data and pictures are kept in memo fields, whose header tells
    // which they hold: every format has such a field, and every reader of
    // the table reads it.
    case 'B':
    case 'P': code = MXE_VT_MEMO; typeLetter = 'M'; return true;
    case 'G':
    case 'I':
    case 'V': code = 0; return true;
    default: return false;
  }
}

}  // namespace

bool closeArea(int16_t number) {
  Engine& e = engine();
  HostArea& host = e.areas[number];
  if (host.area == nullptr) return false;
  AreaScope scope(number);
  bool ok;
  if (host.defining) {
    // The driver frees the definition and the work area itself.
    ok = host.driver->table->dbfRelease(host.area) != 0;
    if (e.task.areas[number].area == host.area) {
      forgetWorkArea(number);
    } else {
      e.areas[number] = HostArea{};
    }
    return ok;
  }
  ok = host.driver->table->dbfClose(host.area) != 0;
  forgetWorkArea(number);
  return ok;
}

}  // namespace mxe7

using namespace mxe7;

MXE7_EXPORT int16_t zr_Use(const char* fileName, const char* alias, int16_t openMode,
                           int16_t tableType) {
  return entry<int16_t>("zr_Use", 0, [&] {
    return openTable(fileName, alias, openMode, tableType, engine().settings.commitLevel);
  });
}

MXE7_EXPORT int16_t zr_UseEx(const char* fileName, const char* alias, int16_t openMode,
                             int16_t tableType, int16_t commitLevel) {
  return entry<int16_t>("zr_UseEx", 0, [&] {
    return openTable(fileName, alias, openMode, tableType, commitLevel);
  });
}

MXE7_EXPORT int16_t zr_Close(void) {
  return entry<int16_t>("zr_Close", 0, [] {
    Engine& e = engine();
    if (e.currentOpenOrDefining() == nullptr) return int16_t{0};
    int16_t number = e.current();
    bool ok = closeArea(number);
    e.task.currentArea = 0;
    return truth(ok);
  });
}

MXE7_EXPORT int16_t zr_CloseAll(void) {
  return entry<int16_t>("zr_CloseAll", 0, [] {
    Engine& e = engine();
    bool ok = true;
    for (int16_t n = 1; n <= MXE_MAX_AREAS; ++n) {
      if (e.openArea(n) != nullptr) ok = closeArea(n) && ok;
    }
    e.task.currentArea = 0;
    return truth(ok);
  });
}

void mxe7::closeAreasLeftOpen() noexcept {
  if (detail::engineInstance == nullptr) return;
  Engine& e = *detail::engineInstance;
  e.errors.function = nullptr;
  e.errors.info = nullptr;
  zr_CloseAll();
}

MXE7_EXPORT void zr_FinalizeSession(void) {
  zr_CloseAll();
}

// Hot: runs for every record a data-changing statement walks or writes. Kept
// together, this code misses less after each system write, which leaves the
// processor's caches and page translations cold.
MXE7_EXPORT __attribute__((hot)) int16_t zr_Select(int16_t area) {
  return entry<int16_t>("zr_Select", 0, [&] {
    Engine& e = engine();
    if (e.openArea(area) == nullptr) {
      reportError(3200, std::to_string(area));
      return int16_t{0};
    }
    e.task.currentArea = static_cast<uint16_t>(area);
    return area;
  });
}

MXE7_EXPORT int16_t zr_WorkArea(const char* alias) {
  return entry<int16_t>("zr_WorkArea", 0, [&] {
    return alias == nullptr ? int16_t{0} : engine().areaOfAlias(alias);
  });
}

MXE7_EXPORT const char* zr_Alias(int16_t area) {
  return entry<const char*>("zr_Alias", "", [&]() -> const char* {
    Engine& e = engine();
    HostArea* host = e.openArea(area);
    if (host == nullptr) return "";
    if (host->defining) return e.keepText(host->alias);
    uint8_t alias[64] = {};
    host->driver->table->dbfAlias(host->area, alias);
    alias[sizeof alias - 1] = 0;
    return e.keepText(reinterpret_cast<const char*>(alias));
  });
}

MXE7_EXPORT int16_t zr_CreateNew(const char* fileName, const char* alias, int16_t tableType,
                                 int16_t fieldCount) {
  return entry<int16_t>("zr_CreateNew", 0, [&] {
    return defineTable(fileName, alias, tableType, fieldCount, engine().settings.commitLevel);
  });
}

MXE7_EXPORT int16_t zr_CreateNewEx(const char* fileName, const char* alias, int16_t tableType,
                                   int16_t fieldCount, int16_t commitLevel) {
  return entry<int16_t>("zr_CreateNewEx", 0, [&] {
    return defineTable(fileName, alias, tableType, fieldCount, commitLevel);
  });
}

MXE7_EXPORT void zr_CreateField(const char* name, const char* type, int16_t length,
                                int16_t decimals) {
  entryVoid("zr_CreateField", [&] {
    Engine& e = engine();
    HostArea* host = e.openArea(e.current());
    if (host == nullptr || !host->defining) {
      reportError(1000);
      return;
    }
    char letter = type != nullptr ? type[0] : '\0';
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    DBFIELDINFO field{};
    field.name = name != nullptr ? name : "";
    if (!fieldTypeCode(letter, field.typeCode, field.typeLetter, length) || length < 0 ||
        decimals < 0) {
      // A table with a field the drivers cannot hold is never written.
      reportError(6100, std::string(field.name) + " " + (type != nullptr ? type : ""));
      host->definitionFailed = true;
      return;
    }
    field.length = static_cast<uint16_t>(length);
    field.decimals = static_cast<uint16_t>(decimals);
    if (host->driver->table->dbfAddField(host->area, &field) != 0) host->definitionFailed = true;
  });
}

MXE7_EXPORT int16_t zr_CreateExec(void) {
  return entry<int16_t>("zr_CreateExec", 0, [] {
    Engine& e = engine();
    int16_t number = e.current();
    HostArea* host = e.openArea(number);
    if (host == nullptr || !host->defining) {
      reportError(1200);
      return int16_t{0};
    }
    if (host->definitionFailed) {
      reportError(600, "");
      closeArea(number);
      e.task.currentArea = 0;
      return int16_t{0};
    }
    if (host->driver->table->dbfCreate(host->area) == 0) {
      if (e.task.areas[number].area != host->area) {
        e.areas[number] = HostArea{};  // the driver released the definition
      } else {
        AreaScope scope(number);
        const DRIVERFUNCTABLE& driver = *host->driver->table;
        // dbfRelease leaves a table whose file was created; dbfClose takes it then.
        driver.dbfRelease(host->area);
        if (e.task.areas[number].area == host->area) {
          driver.dbfClose(host->area);
          forgetWorkArea(number);
        } else {
          e.areas[number] = HostArea{};
        }
      }
      e.task.currentArea = 0;
      return int16_t{0};
    }
    host->defining = false;
    host->openMode = driverOpenMode(*host);
    if (host->commitLevel != ZR_COMMIT_NORMAL) tellCommitLevel(*host);
    if (!loadStructure(*host)) {
      closeArea(number);
      e.task.currentArea = 0;
      return int16_t{0};
    }
    e.task.currentArea = static_cast<uint16_t>(number);
    return int16_t{-1};
  });
}

MXE7_EXPORT int16_t zr_OpenMode(void) {
  return entry<int16_t>("zr_OpenMode", 0, [] {
    HostArea* host = engine().currentArea();
    return host == nullptr ? int16_t{0} : host->openMode;
  });
}

MXE7_EXPORT int32_t zr_CommitLevel(int16_t level) {
  return entry<int32_t>("zr_CommitLevel", 0, [&] {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return int32_t{0};
    int32_t previous = host->commitLevel;
    host->commitLevel = level;
    // Leaving the level none writes what waited: from now on a commit's
    // changes are in the file when it returns.
    if (level != previous && host->area != nullptr && !host->defining && tellCommitLevel(*host) == 0)
      return int32_t{-1};
    return previous;
  });
}

MXE7_EXPORT int16_t zr_GetCommitLevel(void) {
  return entry<int16_t>("zr_GetCommitLevel", 0, [] {
    HostArea* host = engine().currentArea();
    return host == nullptr ? int16_t{0} : host->commitLevel;
  });
}

MXE7_EXPORT const char* zr_BaseName(void) {
  return entry<const char*>("zr_BaseName", "", []() -> const char* {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return "";
    return engine().keepText(tableFileName(*host));
  });
}

MXE7_EXPORT const char* zr_BaseDate(void) {
  return entry<const char*>("zr_BaseDate", "", []() -> const char* {
    HostArea* host = engine().currentArea();
    if (host == nullptr) return "";
    char text[MXE_TASK_TEXT_SIZE] = {};
    VALUE value{};
    value.data.ptr = text;
    host->driver->table->dbfInfo(host->area, 3, &value);
    text[sizeof text - 1] = '\0';
    return engine().keepText(text);
  });
}
