/*
 * Reads the user-function ini file section by section and turns each section into a row: a library
 * handle, an entry address and type letters. Before a library is loaded, its path is resolved and
 * must lie under the ini file's folder. Any failure is kept in loadErrors, reported to the host
 * and ends the scan, so rows read before it stay. userFunctionFilePath picks the file and falls
 * back to the driver library's own folder.
 */
#include "frame/user_functions.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <filesystem>

#include "base/errors.h"
#include "os/code_page.h"
#include "os/ini_file.h"
#include "os/library.h"

namespace mxe::driver {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kErrLibraryLoad = 5900;

// The first letter of the upper-cased word picks the result code: 'J' gives 'd', and any other
// letter or an empty word gives 'C'.
char resultTypeOf(const std::string& word) {
  switch (word.empty() ? 0 : word[0]) {
    case 'D': return 'D';
    case 'J': return 'd';
    case 'L': return 'L';
    case 'N': return 'N';
    default: return 'C';
  }
}

// Like resultTypeOf, but 'S' means a character argument, and an unknown or empty word gives 0,
// which marks the parameter as absent.
char argTypeOf(const std::string& word) {
  switch (word.empty() ? 0 : word[0]) {
    case 'D': return 'D';
    case 'J': return 'd';
    case 'L': return 'L';
    case 'N': return 'N';
    case 'S': return 'C';
    default: return 0;
  }
}

// The library's path when it lies inside `folder`; nothing otherwise. Code is
// never loaded from the search path or the working folder.
std::optional<fs::path> libraryInside(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(folder, ec);
  if (ec) return std::nullopt;
  fs::path candidate = fs::path(name).is_absolute() ? fs::path(name) : root / name;
  candidate = fs::weakly_canonical(candidate, ec);
  if (ec) return std::nullopt;
  // Every component of root must start the candidate and at least one more must follow. With root
  // /a/b, /a/b/x.so passes, but /a/bx.so and /a/b itself fail.
  auto [rootEnd, candidateIt] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  if (rootEnd != root.end() || candidateIt == candidate.end()) return std::nullopt;
  return candidate;
}

void fail(UserFunctionTable& table, const std::string& text) {
  table.loadErrors.push_back(text);
  reportError(kErrLibraryLoad, text.c_str());
}

}  // namespace

std::string userFunctionFilePath(const std::string& folder, std::string_view fileName) {
  if (!folder.empty()) return (fs::path(folder) / std::string(fileName)).string();
  // The address of this function finds the module that holds it.
  if (auto own = os::moduleFolder(reinterpret_cast<const void*>(&userFunctionFilePath)))
    return (*own / std::string(fileName)).string();
  return {};
}

void loadUserFunctions(UserFunctionTable& table, const std::string& udfFile) {
  // Set even for an empty name, to mark that loading was tried.
  table.attempted = true;
  if (udfFile.empty()) return;
  // A relative name would be looked up in whatever the working folder is.
  if (!fs::path(udfFile).is_absolute()) {
    fail(table, "user-function file " + udfFile + ": its folder must be an absolute path");
    return;
  }
  const os::IniFile ini = os::IniFile::load(udfFile);
  const fs::path folder = fs::path(udfFile).parent_path();
  for (int row = UserFunctionTable::kFirstRow; row <= UserFunctionTable::kLastRow; ++row) {
    char section[8];
    // Row kFirstRow becomes "UDF01", and each row after it adds one.
    std::snprintf(section, sizeof section, "UDF%02d", row - UserFunctionTable::kFirstRow + 1);
    std::string library = ini.readString(section, "DLLName", "Z", 256);
    // The default "Z" has length 1, so a name of one character or less counts as missing. If both
    // keys miss, the list ends without an error.
    if (library.size() <= 1) library = ini.readString(section, "DLLName32", "Z", 256);
    if (library.size() <= 1) return;
    const std::string functionName = ini.readString(section, "DLLFuncName", "NIL", 64);
    const auto path = libraryInside(folder, library);
    if (!path) {
      fail(table, std::string(section) + ": library " + library + " is not inside " + folder.string());
      return;
    }
    std::string why;
    void* handle = os::loadLibrary(*path, &why);
    if (!handle) {
      fail(table, std::string(section) + ": cannot load " + path->string() + ": " + why);
      return;
    }
    // Shared ownership keeps the library loaded with its row; any early return below unloads it.
    std::shared_ptr<void> owner(handle, [](void* h) { os::freeLibrary(h); });
    void* address = os::findSymbol(handle, functionName.c_str());
    if (!address) {
      fail(table, std::string(section) + ": function " + functionName + " not found in " + path->string());
      return;
    }
    UserFunction function;
    // Names are upper-cased and cut to eight characters.
    function.name = os::toUpper(ini.readString(section, "xBaseFuncName", "NIL", 16)).substr(0, 8);
    function.resultType = resultTypeOf(os::toUpper(ini.readString(section, "ReturnType", "ZILCH", 16)));
    for (int i = 0; i < 3; ++i) {
      const std::string key = "Param" + std::to_string(i + 1) + "Type";
      function.argTypes[size_t(i)] = argTypeOf(os::toUpper(ini.readString(section, key, "ZILCH", 16)));
      // Counts typed parameters wherever they sit: Param1 and Param3 typed gives 2.
      if (function.argTypes[size_t(i)]) ++function.argCount;
    }
    // Only the slot for the counted arguments gets the address.
    function.functionByArgCount[size_t(function.argCount)] = address;
    function.library = std::move(owner);
    table.rows.push_back(std::move(function));
  }
}

}  // namespace mxe::driver
