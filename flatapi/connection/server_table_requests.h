// The requests of work areas in server access over the connection client:
// each table operation is the connection's vn_ request of the same name.
// Where the work area hands over a caller's buffer (a record, a blob, a lock
// list), the size is asked of the server again and compared with what the
// caller was told the buffer must hold: a larger answer is refused, so an
// answer never writes past what the caller sized, and a record of another
// size is refused either way, so a record write never sends memory from
// behind the caller's. A buffer that is not there is refused before any
// request goes out. A step the server's engine refused (a write, a pack, a
// new order) and an argument the engine would refuse (an unknown field, no
// expression, a seek without an order) fail as they do on a local table,
// with the engine's number and report. So does an operation whose answer is
// a value (an expression's, an order's, a bitmap's, a field name, a memo)
// where the server puts its engine's refusal behind it; where a request is
// answered with nothing at all (a filter, a query bit), what its engine
// would refuse is asked of the server first.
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
  // Refuses a field designator the served table does not resolve (1500).
  void checkField(const char* designator) const;
  // Raises the refusal of a step the server's engine did not do: its report
  // under its number, as the engine reports it for a local table.
  [[noreturn]] void refused(const char* step) const;
  [[noreturn]] void refused(const std::string& report, const char* step) const;
  // `value`, the answer of the request just made, unless the server put its
  // engine's refusal behind it (after a NUL byte, which ends the value for
  // the connection): then that refusal is raised.
  template <typename T>
  T unlessRefused(T value) const {
    raiseRefusalBehindAnswer();
    return value;
  }
  void raiseRefusalBehindAnswer() const;
  // `result` of a step, which is 0 when the server refused it.
  template <typename T>
  T done(T result, const char* step) const {
    if (result == 0) refused(step);
    return result;
  }

  vantor::TVantorConnection& connection_;
};

}  // namespace flatapi
