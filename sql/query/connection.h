// A connection of the exported interface: the settings a caller gave at
// prepare and the one database (a folder of tables) they open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "database.h"

namespace mxesql {

class TKdbConnection {
 public:
  // Stores the settings; the handle is the registry's.
  TKdbConnection(int32_t handle, uint8_t tableType, bool translate, bool deleted, bool century, const char* dateFormat,
                 int32_t memoBlockSize, int32_t commitLevel);
  ~TKdbConnection();

  // Creates and connects the database; true when it connected.
  bool Open(const std::string& databaseName, const std::string& tableList, bool exclusive, bool readOnly,
            const std::string& password, StatementFactory statements);
  TQuery* AddQuery() { return Database->AddQuery(); }
  void Close();

  uint8_t TableType;
  bool Translate, Deleted, Century;
  std::string DateFormat;
  int32_t MemoBlockSize;
  int32_t CommitLevel;
  std::unique_ptr<TMxeDatabase> Database;
  int32_t Handle;
  int32_t ConnectionNumber = 0;
  std::string DatabaseName;
  bool ReadOnly = false, Exclusive = false;
  std::string Password;
};

}  // namespace mxesql
