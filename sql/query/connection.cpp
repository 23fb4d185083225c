/*
 * Keeps the settings a connection is made with. On Open it builds a TMxeDatabase from them, gives
 * it the statement factory and opens it; Close only disconnects that database.
 */
#include "connection.h"

namespace mxesql {

// A null date format falls back to "m/d/yyyy".
TKdbConnection::TKdbConnection(int32_t handle, uint8_t tableType, bool translate, bool deleted, bool century,
                               const char* dateFormat, int32_t memoBlockSize, int32_t commitLevel)
    : TableType(tableType),
      Translate(translate),
      Deleted(deleted),
      Century(century),
      DateFormat(dateFormat != nullptr ? dateFormat : "m/d/yyyy"),
      MemoBlockSize(memoBlockSize),
      CommitLevel(commitLevel),
      Handle(handle) {}

TKdbConnection::~TKdbConnection() = default;

bool TKdbConnection::Open(const std::string& databaseName, const std::string& tableList, bool exclusive, bool readOnly,
                          const std::string& password, StatementFactory statements) {
  DatabaseName = databaseName;
  Exclusive = exclusive;
  ReadOnly = readOnly;
  Password = password;
  // Each Open replaces any earlier database object.
  Database = std::make_unique<TMxeDatabase>(Handle, TableType, tableList, Translate, Deleted, Century, password,
                                            DateFormat, MemoBlockSize, CommitLevel);
  Database->Statements = std::move(statements);
  Database->Open(databaseName, exclusive, readOnly, password);
  ConnectionNumber = Database->ConnectionNumber;
  // Open succeeds when the database reports a nonzero connection number.
  return ConnectionNumber != 0;
}

void TKdbConnection::Close() {
  // Before any Open there is nothing to disconnect.
  if (Database) Database->Disconnect();
}

}  // namespace mxesql
