// The requests of work areas in server access over the connection client:
// each table operation is the connection's vn_ request of the same name.
// Where the work area hands over a buffer whose size the engine would know
// (a record, a blob, a lock list), the size is asked of the server first,
// so an answer never writes past what the caller sized.
#pragma once

#include "connection/server_connection.h"

namespace vantor {
class TVantorConnection;
}

namespace flatapi {

class ServerTableRequestsOver final : public ServerTableRequests {
 public:
  explicit ServerTableRequestsOver(vantor::TVantorConnection& connection) : connection_(connection) {}

#define FLAT_SERVER_REQUEST(result, name, params, args) result name params override;
  FLAT_TABLE_OPERATIONS(FLAT_SERVER_REQUEST)
#undef FLAT_SERVER_REQUEST

  std::string GetMemo(const char* field, int16_t lineWidth) override;
  std::string GetStructure() override;
  int32_t GetRowNo() override;
  int32_t GoToRow(int32_t row) override;
  int32_t GoSkip(int32_t row, int32_t count) override;
  int32_t GetTableType(const char* databaseName, const char* tableName) override;

 private:
  vantor::TVantorConnection& connection_;
};

}  // namespace flatapi
