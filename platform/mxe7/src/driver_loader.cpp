/*
 * Loads the two table drivers lazily from the engine's own folder, chosen by table type.
 * driverForType maps a type to one of two fixed slots and loads that slot's library on first use.
 * load resolves the two exports, hands the driver the engine's callback table and the
 * user-function folder, and registers the closing of open areas at exit. A slot whose load failed
 * stays empty, so a later request tries again.
 */
#include "driver_loader.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <new>

#include "areas.h"
#include "callbacks.h"
#include "engine.h"
#include "errors.h"
#include "os/library.h"
#include "zr_api.h"

namespace mxe7 {
namespace {

// A path without a slash gives "./"; "/opt/app/run" gives "/opt/app/".
std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Slot 0 serves ZR_TABLE_FOX and slot 1 the two NZR types; the array is built on the first call
// and lasts for the process.
std::array<Driver, 2>& drivers() {
  static std::array<Driver, 2> loaded{Driver{"libmxecdx7.so"}, Driver{"libmxenzr7.so"}};
  return loaded;
}

bool load(Driver& driver) {
  std::string path = engineFolder() + driver.fileName;
  std::string why;
  void* handle = os::loadLibrary(path, &why);
  if (handle == nullptr) {
    // The loader's own reason is preferred over the bare path.
    reportError(6000, why.empty() ? path : why);
    return false;
  }
  auto getTable = reinterpret_cast<GetFuncTableFn>(os::findSymbol(handle, "GetFuncTable"));
  auto loadTable = reinterpret_cast<LoadFuncTableFn>(os::findSymbol(handle, "LoadFuncTable"));
  const DRIVERFUNCTABLE* table = getTable != nullptr ? getTable() : nullptr;
  // Both exports are required; the library is freed again so a failed load keeps no handle.
  if (loadTable == nullptr || table == nullptr) {
    os::freeLibrary(handle);
    reportError(6000, path + ": GetFuncTable or LoadFuncTable missing");
    return false;
  }
  const Settings& settings = engine().settings;
  // An empty udfFolder setting means the program's folder.
  std::string udfFolder = settings.udfFolder.empty() ? programFolder() : settings.udfFolder;
  loadTable(coreFunctionTable(), udfFolder.c_str());
  // Exit handlers run in the reverse order of their registration, static
  // destructors among them: registered after the driver has built its
  // process-wide state, this one closes the tables a program left open
  // before that state is torn down (at the engine's unload as well).
  if (std::atexit(closeAreasLeftOpen) != 0) throw std::bad_alloc();
  // handle and table are stored only after every step succeeded, so a non-null table marks a
  // loaded driver.
  driver.handle = handle;
  driver.table = table;
  return true;
}

}  // namespace

std::string engineFolder() {
  // The address of this function locates the engine library's own file; with no answer, "./" is
  // used.
  auto folder = os::moduleFolder(reinterpret_cast<const void*>(&engineFolder));
  if (!folder) return "./";
  std::string text = folder->string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

std::string programFolder() {
  char path[PATH_MAX];
  // readlink does not end its text with a zero, so the returned length is what builds the string.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "./";
  return folderOf(std::string(path, static_cast<size_t>(length)));
}

Driver* driverForType(int16_t tableType) {
  // ZR_TABLE_NONE is served by the ZR_TABLE_FOX driver.
  if (tableType == ZR_TABLE_NONE) tableType = ZR_TABLE_FOX;
  Driver* driver = nullptr;
  switch (tableType) {
    case ZR_TABLE_FOX:
      driver = &drivers()[0];
      break;
    case ZR_TABLE_NZR:
    case ZR_TABLE_NZR_DBT:
      driver = &drivers()[1];
      break;
    case ZR_TABLE_NTX:
      reportError(6100, "table type 1 (NTX): no driver reads NTX indexes");
      return nullptr;
    default:
      reportError(6100, "table type " + std::to_string(tableType));
      return nullptr;
  }
  // A null table means not loaded yet or an earlier load failed, so the load is attempted again
  // here.
  if (driver->table == nullptr && !load(*driver)) return nullptr;
  return driver;
}

}  // namespace mxe7
