// The query the kr_sql_ exports work with: the SqlQuery interface over a
// TVantorQuery, converting between the exports' values and the dataset's.
#pragma once

#include <memory>

#include "query/sql_query.h"
#include "query/vantor_query.h"

namespace flatapi {

// Implements SqlQuery by forwarding to one owned TVantorQuery. Most members are one-line
// delegations; the ones that check input or convert values are defined in query_dataset.cpp.
class QueryDataset final : public SqlQuery {
 public:
  void SetName(const std::string& name) override { query_.SetName(name); }

  // The access method crosses the interface as its byte number, the same number SetAccessMethod
  // takes.
  uint8_t AccessMethod() const override { return uint8_t(query_.AccessMethod()); }
  void SetAccessMethod(uint8_t method) override;
  // Returns the connection last given to SetConnection, not one derived from the query's client.
  ServerConnection* Connection() const override { return connection_; }
  void SetConnection(ServerConnection* connection) override;
  const std::string& DatabaseName() const override { return query_.DatabaseName(); }
  void SetDatabaseName(const std::string& name) override { query_.SetDatabaseName(name); }
  int32_t FetchCount() const override { return query_.FetchCount(); }
  void SetFetchCount(int32_t count) override { query_.SetFetchCount(count); }
  uint8_t TableType() const override { return query_.TableType(); }
  void SetTableType(uint8_t tableType) override { query_.SetTableType(tableType); }
  // Writes the query's SetDeleted member directly, with no call into the query.
  void SetSetDeleted(bool on) override { query_.SetDeleted = on; }
  void AddTable(const SqlTableListItem& item) override;
  void ClearTableList() override { query_.TableList().Clear(); }
  void SetSQL(const std::string& text) override { query_.SQL().SetText(text); }
  std::string SQL() const override { return query_.SQLText(); }

  void Open() override { query_.Open(); }
  void ExecSQL() override { query_.ExecSQL(); }
  void Close() override { query_.Close(); }
  int32_t OpenHandle() const override { return query_.OpenHandle(); }
  const std::string& LastErrorText() const override { return query_.LastErrorText(); }

  void SetParam(const std::string& name, const SqlParamValue& value) override;
  // Each of these readers throws EDatabaseError through ParamByName when the name is unknown.
  std::string ParamAsString(const std::string& name) override { return query_.Params().ParamByName(name).AsString(); }
  int32_t ParamAsInteger(const std::string& name) override { return query_.Params().ParamByName(name).AsInteger(); }
  bool ParamAsBoolean(const std::string& name) override { return query_.Params().ParamByName(name).AsBoolean(); }
  double ParamAsFloat(const std::string& name) override { return query_.Params().ParamByName(name).AsFloat(); }

  void First() override { query_.First(); }
  void Last() override { query_.Last(); }
  void Next() override { query_.Next(); }
  void Prior() override { query_.Prior(); }
  int32_t MoveBy(int32_t distance) override { return query_.MoveBy(distance); }
  bool Bof() override { return query_.Bof(); }
  bool Eof() override { return query_.Eof(); }
  int32_t RecNo() override { return query_.RecNo(); }
  void SetRecNo(int32_t row) override { query_.SetRecNo(row); }
  int32_t RecordCount() override { return query_.RecordCount(); }
  int32_t RecordSize() override { return query_.RecordSize(); }

  // Reads the result's column list through ResultFieldCount; DataFieldCount instead counts the
  // dataset's fields and throws when the query is closed.
  int32_t FieldCount() override { return query_.ResultFieldCount(); }
  const std::string& FieldName(int32_t field) override { return query_.Column(field).upperName; }
  const std::string& FieldType(int32_t field) override { return query_.Column(field).letterText; }
  int32_t FieldWidth(int32_t field) override { return query_.Column(field).width; }

  int32_t DataFieldCount() override;
  // Field numbers here start at 1; DataField maps them onto the query's Fields.
  std::string FieldAsString(int32_t field) override { return DataField(field).AsString(); }
  // Refuses (6200) a value beyond 32 bits: a 64-bit column delivered as N,
  // a float, a text of digits.
  int32_t FieldAsInteger(int32_t field) override;
  bool FieldAsBoolean(int32_t field) override { return DataField(field).AsBoolean(); }
  double FieldAsFloat(int32_t field) override { return DataField(field).AsFloat(); }
  std::optional<SqlDate> FieldAsDate(int32_t field) override;
  std::optional<std::string> FieldBlob(int32_t field) override;

  TVantorQuery& Query() noexcept { return query_; }

 private:
  // Field 1 is Fields(0), so every number given to the field readers is shifted down by one.
  vcl::TField& DataField(int32_t field) { return *query_.Fields(field - 1); }

  TVantorQuery query_;
  // Not owned. It is null until SetConnection, and SetConnection(nullptr) clears it together with
  // the query's client.
  ServerConnection* connection_ = nullptr;
};

}  // namespace flatapi
