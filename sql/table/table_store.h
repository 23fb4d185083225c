// What a table needs of the database that opens it: opening and closing its
// file, and the folder that names without one are found in. The database
// layer implements it; the table layer never sees more of the database.
#pragma once

#include <cstdint>
#include <string>

namespace mxesql {

class TSQLBaseTable;

class TTableStore {
 public:
  virtual ~TTableStore() = default;
  // Opens the file for the table; the work area, 0 or less when it failed.
  virtual int32_t OpenTable(TSQLBaseTable& table, const std::string& fileName, int32_t mode) = 0;
  // Closes the table's work area; a table without one is left alone.
  virtual void CloseTable(TSQLBaseTable& table) = 0;
  // The database folder, with its trailing separator.
  virtual std::string DirectoryName() const = 0;
};

}  // namespace mxesql
