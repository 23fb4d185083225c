// The requests of work areas in server access over the connection client:
// each table operation is the connection's vn_ request of the same name.
// Where the work area hands over a caller's buffer (a record, a blob, a lock
// list), the size is asked of the server again and compared with what the
// caller was told the buffer must hold: a larger answer is refused, so an
// answer never writes past what the caller sized, and a record of another
// size is refused either way, so a record write never sends memory from
// behind the caller's. A buffer that is not there is refused before any
// request goes out.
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
  int16_t GetRecord(void* buffer, int32_t capacity) override;
  int32_t GetBlob(const char* field, void* buffer, int32_t capacity) override;
  void DBRlockList(int32_t* list, int32_t cells) override;
  int16_t PutRecord(const void* record, int32_t size) override;
  std::string GetStructure() override;
  int32_t GetRowNo() override;
  int32_t GoToRow(int32_t row) override;
  int32_t GoSkip(int32_t row, int32_t count) override;
  int32_t GetTableType(const char* databaseName, const char* tableName) override;

 private:
  vantor::TVantorConnection& connection_;
};

}  // namespace flatapi
