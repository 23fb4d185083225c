// The loader of the SQL engine libmxesql7.so, needed only for local SQL: it
// binds the nine dll_sql_ exports into vantor::sql on first use. Until a load
// succeeds each of them throws ELibraryNotLoaded.
#pragma once

#include <filesystem>

#include "binding/library_binding.h"
#include "mxesql7.h"

namespace vantor {

namespace sql {
#define VANTOR_SQL_EXTERN(result, name, params) extern name##_fn name;
MXESQL_ENTRY_POINTS(VANTOR_SQL_EXTERN)
#undef VANTOR_SQL_EXTERN
}  // namespace sql

inline constexpr char kSqlLibrary[] = "libmxesql7.so";

// Loads and binds the SQL engine beside this module unless it is bound. A
// library that cannot be loaded or lacks an export is reported through the
// message hook ("Missing required file libmxesql7.so. ...") and the program
// is asked to end; the call itself returns normally. Returns whether it is bound.
bool LoadSQLLibraryOnce();
// The same from an explicit file, without the message; for tests and hosts.
bool LoadSQLLibrary(const std::filesystem::path& library);
// Unbinds and unloads (at the end of the module, or for a test).
void FreeSQLLibrary() noexcept;
// Why the last load failed.
const std::string& SQLLibraryLoadError() noexcept;

}  // namespace vantor
