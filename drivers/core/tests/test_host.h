// A small stand-in for the core engine in driver tests: it loads a driver
// library by absolute path from the program's folder, hands it a callback
// table, owns the task state and the work areas, and records every error
// the driver reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mxe_driver.h"

namespace mxe::test {

struct ReportedError {
  int32_t number;
  std::string text;
};

class DriverHost {
 public:
  // Loads `libraryName` (e.g. "libmxecdx7.so") from the test program's folder.
  explicit DriverHost(const std::string& libraryName, const std::string& udfFolder = "");
  // Hosts the driver linked into the program itself, through its own two
  // library entry points (the fuzz harnesses link the driver whole).
  DriverHost(GetFuncTableFn getTable, LoadFuncTableFn loadTable, const std::string& udfFolder = "");
  ~DriverHost();
  DriverHost(const DriverHost&) = delete;
  DriverHost& operator=(const DriverHost&) = delete;

  const DRIVERFUNCTABLE& dbf() const { return *table_; }
  TASKSTATE& task() { return *task_; }
  void* symbol(const char* name) const;

  // A zeroed work area registered under `number` in the task's area table.
  WORKAREA* newArea(uint16_t number);

  // Opens a table into a new area; null when the driver refused (area freed).
  WORKAREA* open(const std::string& path, const std::string& alias, bool shared = false, bool readOnly = false,
                 int32_t openMode = 0);
  // Closes the area's table (when one is open) and frees the area.
  void close(WORKAREA* area);

  struct Field {
    std::string name;
    uint16_t typeCode;
    char letter;
    uint16_t length;
    uint16_t decimals;
  };
  // Defines and creates a table; true on success. The area stays open.
  WORKAREA* create(const std::string& path, const std::string& alias, const std::vector<Field>& fields);

  std::vector<ReportedError> errors;
  std::vector<int32_t> errorNumbers() const;
  bool reported(int32_t number) const;
  void clearErrors() { errors.clear(); }
  // Set while a test wants the driver's lock wait to end at the next 8200 report.
  int cancelAfterWaitReports = -1;
  int waitReports = 0;

  static DriverHost* current;

 private:
  void start(GetFuncTableFn getTable, LoadFuncTableFn loadTable, const std::string& udfFolder);
  void forget(WORKAREA* area);

  void* library_ = nullptr;
  const DRIVERFUNCTABLE* table_ = nullptr;
  std::unique_ptr<TASKSTATE> task_;
  std::vector<std::unique_ptr<WORKAREA>> areas_;
  COREFUNCTABLE core_{};
};

// The folder of the running test program (the bin folder).
std::filesystem::path programFolder();

// A fresh empty folder below the system's temporary folder, removed at destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// True when some open file description holds a lock overlapping the range
// (asked through a descriptor of our own, which holds none).
bool rangeLocked(const std::string& path, uint64_t offset, uint64_t length);

// Runs `script` with Debian's Python (the oracles python3-dbf and
// python3-dbfread live there); what it printed, errors included.
std::string runPython(const std::string& script);

std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace mxe::test
