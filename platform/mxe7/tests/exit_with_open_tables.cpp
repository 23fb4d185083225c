// A program that forgets to close: it loads our libraries by name from its
// own folder, as a scripting language does, changes the tables the test
// prepared in the folder it is given (record locks, a memo written and
// committed, a number put into a "V" field, a key field changed and not
// committed, records appended to an exclusive table) and returns from main
// with every table still open.
//
//   exit_with_open_tables <folder> engine   the engine's zr_ functions
//   exit_with_open_tables <folder> sql      the same, the SQL library loaded
//                                           and a query of it left open
//   exit_with_open_tables <folder> flat     the flat library's kr_ functions
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mxesql7.h"
#include "mxex7.h"
#include "os/library.h"
#include "zr_api.h"

namespace {

// What the program does to a table, through either library.
struct Calls {
  int (*use)(const char* file, const char* alias, int16_t mode, int16_t type);
  bool (*go)(int32_t record);
  bool (*lock)(int32_t record);
  void (*putString)(const char* field, const char* value);
  void (*putMemo)(const char* field, const char* text);
  void (*putDouble)(const char* field, double value);
  bool (*appendBlank)();
  void (*commit)();
};

os::Library gLibrary;

template <typename Function>
Function bound(const char* name) {
  auto function = gLibrary.function<Function>(name);
  if (function == nullptr) {
    std::fprintf(stderr, "%s is missing\n", name);
    std::exit(3);
  }
  return function;
}

// The same steps through the engine's zr_ functions or the flat library's
// kr_ ones, which share their names; results are used only where both give one.
#define CALL(prefix, name) bound<prefix##_##name##_fn>(#prefix "_" #name)
#define CALLS_THROUGH(prefix)                                                                        \
  Calls {                                                                                            \
    [](const char* file, const char* alias, int16_t mode, int16_t type) -> int {                     \
      return CALL(prefix, Use)(file, alias, mode, type);                                             \
    },                                                                                               \
    [](int32_t record) {                                                                             \
      CALL(prefix, Go)(record);                                                                      \
      return CALL(prefix, RecNo)() == record;                                                        \
    },                                                                                               \
    [](int32_t record) { return CALL(prefix, Rlock)(record) != 0; },                                 \
    [](const char* field, const char* value) { CALL(prefix, PutString)(field, value); },             \
    [](const char* field, const char* text) { CALL(prefix, PutMemo)(field, text); },                 \
    [](const char* field, double value) { CALL(prefix, PutDouble)(field, value); },                  \
    [] { return CALL(prefix, AppendBlank)() > 0; },                                                  \
    [] { CALL(prefix, Commit)(); },                                                                  \
  }

void fail(const char* what) {
  std::fprintf(stderr, "%s failed\n", what);
  std::exit(2);
}

// Records 1 to 3 of a shared table, each locked: a memo committed, a number
// put into the "V" field and a new name, both left uncommitted.
void changeShared(const Calls& calls, const std::string& file, const char* alias, int16_t type) {
  if (calls.use(file.c_str(), alias, ZR_OPEN_SHARED, type) <= 0) fail("open shared");
  if (!calls.go(1) || !calls.lock(1)) fail("lock 1");
  calls.putMemo("NOTE", "note of one");
  calls.commit();
  if (!calls.go(2) || !calls.lock(2)) fail("lock 2");
  calls.putDouble("AMOUNT", 12.5);
  if (!calls.go(3) || !calls.lock(3)) fail("lock 3");
  calls.putString("NAME", "CHANGED");
}

// Records appended to an exclusive table stay in its caches until the close.
void appendExclusive(const Calls& calls, const std::string& file) {
  if (calls.use(file.c_str(), "APPENDED", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX) <= 0) fail("open exclusive");
  for (int i = 1; i <= 40; ++i) {
    if (!calls.appendBlank()) fail("append");
    calls.putString("NAME", ("E" + std::to_string(i)).c_str());
    calls.putMemo("NOTE", ("appended " + std::to_string(i)).c_str());
  }
}

// A SELECT of the SQL library over the folder, left open with its query.
void leaveQueryOpen(const std::filesystem::path& bin, const std::string& folder) {
  os::Library sql = os::Library::open(bin / "libmxesql7.so");
  auto prepare = sql.function<dll_sql_Prepare_fn>("dll_sql_Prepare");
  auto open = sql.function<dll_sql_OpenSQL_fn>("dll_sql_OpenSQL");
  if (prepare == nullptr || open == nullptr) fail("binding the SQL library");
  char error[512];
  int32_t query = 0, records = 0, fields = 0, size = 0;
  if (prepare(&query, ZR_TABLE_FOX, "", 0, folder.c_str(), "", 0, 1, 64, nullptr, nullptr, 0, 0, ZR_COMMIT_NORMAL, error,
              sizeof error) != 0)
    fail(error);
  if (open(query, "SELECT NAME FROM fox", &records, &fields, &size, error, sizeof error) != 0) fail(error);
  // Loaded for good, as a program that never unloads it.
  sql.release();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  const std::string folder = argv[1];
  const std::string how = argv[2];
  const std::filesystem::path bin = std::filesystem::canonical("/proc/self/exe").parent_path();
  gLibrary = os::Library::open(bin / (how == "flat" ? "libmxex7.so" : "libmxe7.so"));
  const Calls calls = how == "flat" ? CALLS_THROUGH(kr) : CALLS_THROUGH(zr);
  if (how == "sql") leaveQueryOpen(bin, folder);
  changeShared(calls, folder + "/fox.dbf", "FOXTABLE", ZR_TABLE_FOX);
  changeShared(calls, folder + "/nzr.dbf", "NZRTABLE", ZR_TABLE_NZR_DBT);
  appendExclusive(calls, folder + "/excl.dbf");
  // Loaded for good: a program that forgets to close rarely unloads.
  gLibrary.release();
  return 0;
}
