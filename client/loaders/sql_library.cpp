/*
 * Binds the SQL engine's exports, listed once in MXESQL_ENTRY_POINTS, to function pointers in
 * vantor::sql. The same X-macro yields each export's name, its pointer set to an UnboundEntry
 * stub, and a slot whose setter installs the symbol or restores the stub on null.
 */
#include "loaders/sql_library.h"

#include "loaders/library_loader.h"

namespace vantor {
namespace {

namespace entry_names {
#define VANTOR_SQL_NAME(result, name, params) constexpr char name[] = #name;
MXESQL_ENTRY_POINTS(VANTOR_SQL_NAME)
#undef VANTOR_SQL_NAME
}  // namespace entry_names

template <const char* Name, typename Function>
constexpr Function unbound() {
  return &UnboundEntry<kSqlLibrary, Name, Function>::call;
}

}  // namespace

namespace sql {
#define VANTOR_SQL_DEFINE(result, name, params) \
  name##_fn name = unbound<entry_names::name, name##_fn>();
MXESQL_ENTRY_POINTS(VANTOR_SQL_DEFINE)
#undef VANTOR_SQL_DEFINE
}  // namespace sql

namespace {

constexpr EntrySlot kSqlSlots[] = {
#define VANTOR_SQL_SLOT(result, name, params)                                           \
  {#name, [](void* symbol) {                                                            \
     sql::name = symbol ? reinterpret_cast<name##_fn>(symbol)                           \
                        : unbound<entry_names::name, name##_fn>();                      \
   }},
    MXESQL_ENTRY_POINTS(VANTOR_SQL_SLOT)
#undef VANTOR_SQL_SLOT
};
// Stops the build if the slot table and the header's export count disagree.
static_assert(std::size(kSqlSlots) == MXESQL_ENTRY_COUNT);

LibraryBinding sqlBinding(kSqlLibrary, kSqlSlots);

}  // namespace

bool LoadSQLLibraryOnce() {
  return loadOnceOrAskToQuit(sqlBinding,
                             "Missing required file libmxesql7.so.\r\r"
                             "This file is part of the Vantor MXE*.* engine files.");
}

// Reports failure only through its return value and SQLLibraryLoadError, with no message and no
// quit request.
bool LoadSQLLibrary(const std::filesystem::path& library) { return sqlBinding.load(library); }
void FreeSQLLibrary() noexcept { sqlBinding.unload(); }
const std::string& SQLLibraryLoadError() noexcept { return sqlBinding.lastError(); }

}  // namespace vantor
