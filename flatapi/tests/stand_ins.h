// Stand-ins for a server connection and an SQL query, so that the library's
// handle lists, its server paths and the conversions of the SQL exports can
// be tested before the real ones are part of the library. The server answers
// one scripted table: NAME C(10) in 7 records, opened as work area 5.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "connection/server_connection.h"
#include "query/sql_query.h"

namespace flat_test {

// The requests a work area sent, by name.
class ScriptedServerTable : public flatapi::ServerTableRequests {
 public:
#define FLAT_TEST_REQUEST(result, name, params, args) result name params override;
  FLAT_TABLE_OPERATIONS(FLAT_TEST_REQUEST)
#undef FLAT_TEST_REQUEST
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

  // The requests sent, by name, and what the scripted table answers to
  // each (0 for a request it does not know).
  std::vector<std::string> requests;
  // GoToRow fails with this text when it is set.
  std::string failGoToRow;
  std::map<std::string, int32_t> answers = {{"Select", 5}, {"UseEx", 5},   {"FieldCount", 1}, {"RecSize", 11},
                                            {"RecCount", 7}, {"RecNo", 3}, {"Rlock", -1},     {"Append", 8}};

 private:
  template <typename T>
  T reply(const char* request);
};

class FakeConnection : public flatapi::ServerConnection {
 public:
  FakeConnection() { ++made; }
  ~FakeConnection() override { ++freed; }

  void SetName(const std::string& name) override { name_ = name; }
  const std::string& Name() const { return name_; }
  const std::string& Host() const override { return host_; }
  void SetHost(const std::string& host) override { host_ = host; }
  int32_t Port() const override { return port_; }
  void SetPort(int32_t port) override { port_ = port; }
  const std::string& User() const override { return user_; }
  void SetUser(const std::string& user) override;
  const std::string& Password() const override { return password_; }
  void SetPassword(const std::string& password) override { password_ = password; }
  const std::string& ServerName() const override { return serverName_; }
  void SetServerName(const std::string& name) override { serverName_ = name; }
  const std::string& GroupName() const override { return groupName_; }
  void SetGroupName(const std::string& name) override { groupName_ = name; }
  void SetTriggers(bool on) override { triggers = on; }
  bool Active() const override { return active_; }
  void SetActive(bool on) override;
  flatapi::ServerTableRequests& TableRequests() override { return table; }

  ScriptedServerTable table;
  bool triggers = true;
  // Logging in fails with this text when it is set.
  std::string refuseLogin;

  static int made;
  static int freed;

 private:
  std::string name_, host_, user_, password_, serverName_, groupName_;
  int32_t port_ = 0;
  bool active_ = false;
};

// A query over a fixed result: NAME C(6) and NOTES M, two rows.
class FakeQuery : public flatapi::SqlQuery {
 public:
  void SetName(const std::string& name) override { name_ = name; }
  const std::string& Name() const { return name_; }
  uint8_t AccessMethod() const override { return accessMethod_; }
  void SetAccessMethod(uint8_t method) override { accessMethod_ = method; }
  flatapi::ServerConnection* Connection() const override { return connection_; }
  void SetConnection(flatapi::ServerConnection* connection) override { connection_ = connection; }
  const std::string& DatabaseName() const override { return databaseName_; }
  void SetDatabaseName(const std::string& name) override { databaseName_ = name; }
  int32_t FetchCount() const override { return fetchCount_; }
  void SetFetchCount(int32_t count) override { fetchCount_ = count < 1 ? 1 : count; }
  uint8_t TableType() const override { return tableType_; }
  void SetTableType(uint8_t tableType) override { tableType_ = tableType; }
  void SetSetDeleted(bool on) override { setDeleted = on; }
  void AddTable(const flatapi::SqlTableListItem& item) override { tables.push_back(item); }
  void ClearTableList() override { tables.clear(); }
  void SetSQL(const std::string& text) override { sql_ = text; }
  std::string SQL() const override { return sql_; }

  void Open() override;
  void ExecSQL() override;
  void Close() override { openHandle_ = 0; }
  int32_t OpenHandle() const override { return openHandle_; }
  const std::string& LastErrorText() const override { return lastError_; }

  void SetParam(const std::string& name, const flatapi::SqlParamValue& value) override { params[name] = value; }
  std::string ParamAsString(const std::string& name) override;
  int32_t ParamAsInteger(const std::string& name) override;
  bool ParamAsBoolean(const std::string& name) override;
  double ParamAsFloat(const std::string& name) override;

  void First() override { row_ = 1; }
  void Last() override { row_ = 2; }
  void Next() override { row_ = row_ < 2 ? row_ + 1 : 3; }
  void Prior() override { row_ = row_ > 1 ? row_ - 1 : 0; }
  int32_t MoveBy(int32_t distance) override;
  bool Bof() override { return row_ < 1; }
  bool Eof() override { return row_ > 2; }
  int32_t RecNo() override { return row_; }
  void SetRecNo(int32_t row) override { row_ = row; }
  int32_t RecordCount() override { return 2; }
  int32_t RecordSize() override { return 18; }

  int32_t FieldCount() override { return 2; }
  const std::string& FieldName(int32_t field) override;
  const std::string& FieldType(int32_t field) override;
  int32_t FieldWidth(int32_t field) override { return field == 1 ? 6 : 0; }

  int32_t DataFieldCount() override { return 2; }
  std::string FieldAsString(int32_t field) override;
  int32_t FieldAsInteger(int32_t) override { return 42; }
  bool FieldAsBoolean(int32_t) override { return true; }
  double FieldAsFloat(int32_t) override { return 2.5; }
  std::optional<flatapi::SqlDate> FieldAsDate(int32_t) override { return date; }
  std::optional<std::string> FieldBlob(int32_t field) override;

  std::vector<flatapi::SqlTableListItem> tables;
  std::map<std::string, flatapi::SqlParamValue> params;
  std::optional<flatapi::SqlDate> date;
  bool setDeleted = true;
  // Open and ExecSQL fail with this text (and keep a stale one as last error).
  std::string failWith;

 private:
  void requireOpen() const;

  std::string name_, databaseName_, sql_, lastError_ = "an earlier failure";
  uint8_t accessMethod_ = 1, tableType_ = 2;
  int32_t fetchCount_ = 100, openHandle_ = 0, row_ = 1;
  flatapi::ServerConnection* connection_ = nullptr;
};

}  // namespace flat_test
