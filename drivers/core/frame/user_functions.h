// User functions named by the driver's user-function file (an ini file): each
// loaded section becomes one row that the expression compiler calls by name.
// Libraries are loaded only from the user-function file's own folder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mxe::driver {

struct UserFunction {
  std::string name;          // upper-case, at most 8 characters
  char resultType = 'C';     // 'D', 'd' (julian), 'L', 'N' or 'C'
  int argCount = 0;
  std::array<char, 3> argTypes{};  // 'D', 'd', 'L', 'N', 'C'; 0 for none
  std::array<void*, 4> functionByArgCount{};  // only the member for argCount is set
  std::shared_ptr<void> library;  // keeps the library loaded while the row lives
};

struct UserFunctionTable {
  static constexpr int kFirstRow = 173;  // rows of the expression table they fill
  static constexpr int kLastRow = 236;
  std::vector<UserFunction> rows;        // usable rows only, row kFirstRow upward
  std::vector<std::string> loadErrors;   // why loading stopped, for the host to query
  bool attempted = false;
};

// Reads `udfFile` (sections UDF01..UDF64) and fills `table`. Only libraries
// inside `udfFile`'s folder are loaded. A row whose library or function cannot
// be loaded is not added; loading stops there and the reason is reported
// through the host's error callback and kept in loadErrors.
void loadUserFunctions(UserFunctionTable& table, const std::string& udfFile);

// The user-function file for the folder argument of LoadFuncTable: the folder
// joined with the file name; an empty folder means the driver library's own folder.
std::string userFunctionFilePath(const std::string& folder, std::string_view fileName);

}  // namespace mxe::driver
