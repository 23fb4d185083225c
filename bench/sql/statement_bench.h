// What the benchmarks of whole statements share: a temporary folder for
// their tables with a query of the SQL library prepared on it, and the CPU
// seconds and peak resident memory of the process around a statement.
#pragma once

#include <stdlib.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "binding/library_binding.h"
#include "loaders/sql_library.h"

namespace sql_bench {

class PreparedFolder {
 public:
  // `pattern`: mkdtemp's, ending in XXXXXX.
  explicit PreparedFolder(std::string pattern) : folder(mkdtemp(pattern.data())) {}
  ~PreparedFolder() {
    char error[256];
    vantor::sql::dll_sql_UnPrepareSQL(query, error, sizeof error);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  PreparedFolder(const PreparedFolder&) = delete;
  PreparedFolder& operator=(const PreparedFolder&) = delete;

  // Loads the SQL library beside the program and prepares the query on the
  // folder; `ready` says whether it did.
  void prepare() {
    if (!vantor::LoadSQLLibrary(vantor::besideThisModule(vantor::kSqlLibrary))) return;
    char error[1024];
    ready = vantor::sql::dll_sql_Prepare(&query, 2, "", 0, folder.c_str(), "", 0, -1, 64, nullptr, nullptr, 0, 0, 1,
                                         error, sizeof error) == 0;
  }

  std::string folder;
  int32_t query = 0;
  bool ready = false;
};

inline double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double peakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace sql_bench
