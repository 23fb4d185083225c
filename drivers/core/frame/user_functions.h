// User functions named by the driver's user-function file (an ini file): each
// loaded section becomes one row that the expression compiler calls by name.
// Libraries are loaded only from the user-function file's own folder.
#pragma once

#include <string>
#include <string_view>

#include "base/user_function_table.h"

namespace mxe::driver {

// Reads `udfFile` (sections UDF01..UDF64) and fills `table`. Only libraries
// inside `udfFile`'s folder are loaded. A row whose library or function cannot
// be loaded is not added; loading stops there and the reason is reported
// through the host's error callback and kept in loadErrors; so is a
// relative `udfFile`, which is never read.
void loadUserFunctions(UserFunctionTable& table, const std::string& udfFile);

// The user-function file for the folder argument of LoadFuncTable: the folder
// joined with the file name; an empty folder means the driver library's own folder.
std::string userFunctionFilePath(const std::string& folder, std::string_view fileName);

}  // namespace mxe::driver
