// What the kr_sql_ exports need of an SQL query (the query dataset
// TVantorQuery): its properties, its table list and parameters, opening and
// executing, moving through the result and reading its values. The query
// implementation fills it; until this library is built with one, the query
// factory refuses (query_factory.h). Field numbers count from 1: those of
// the structure index the result's structure text, those of the values the
// dataset's fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace flatapi {

class ServerConnection;

// One table of the query's table list.
struct SqlTableListItem {
  std::string tableName;
  std::string alias;
  uint8_t tableType = 2;
  std::string password;
  bool oemTranslate = false;
  std::string extraIndex;
};

// A parameter value; its kind decides the type of a parameter the query
// creates for a name it does not have yet. A date is a day count from
// 30 December 1899 with the time as fraction.
struct SqlDate {
  double days = 0;
};
struct SqlBlob {
  std::string bytes;
};
using SqlParamValue = std::variant<std::monostate, std::string, int32_t, bool, double, SqlDate, SqlBlob>;

class SqlQuery {
 public:
  virtual ~SqlQuery() = default;

  virtual void SetName(const std::string& name) = 0;

  // 0 local (the SQL engine libmxesql7.so), 1 server. Throws on an open query.
  virtual uint8_t AccessMethod() const = 0;
  virtual void SetAccessMethod(uint8_t method) = 0;
  // The connection of server access; null for none.
  virtual ServerConnection* Connection() const = 0;
  virtual void SetConnection(ServerConnection* connection) = 0;
  virtual const std::string& DatabaseName() const = 0;
  virtual void SetDatabaseName(const std::string& name) = 0;
  virtual int32_t FetchCount() const = 0;
  // A count below 1 is kept as 1.
  virtual void SetFetchCount(int32_t count) = 0;
  virtual uint8_t TableType() const = 0;
  virtual void SetTableType(uint8_t tableType) = 0;
  virtual void SetSetDeleted(bool on) = 0;
  virtual void AddTable(const SqlTableListItem& item) = 0;
  virtual void ClearTableList() = 0;
  // Replaces the text's lines; an open query stays open.
  virtual void SetSQL(const std::string& text) = 0;
  // The lines joined by CR LF.
  virtual std::string SQL() const = 0;

  // Prepare and open a SELECT, or run a statement that returns no rows;
  // both throw with the failure's text.
  virtual void Open() = 0;
  virtual void ExecSQL() = 0;
  virtual void Close() = 0;
  // The handle of the opened statement, 0 when none.
  virtual int32_t OpenHandle() const = 0;
  // The text of the last failure of a step.
  virtual const std::string& LastErrorText() const = 0;

  // Parameters by their (trimmed) name; the getters throw for a name the
  // query has no parameter for.
  virtual void SetParam(const std::string& name, const SqlParamValue& value) = 0;
  virtual std::string ParamAsString(const std::string& name) = 0;
  virtual int32_t ParamAsInteger(const std::string& name) = 0;
  virtual bool ParamAsBoolean(const std::string& name) = 0;
  virtual double ParamAsFloat(const std::string& name) = 0;

  // The dataset's moves and position.
  virtual void First() = 0;
  virtual void Last() = 0;
  virtual void Next() = 0;
  virtual void Prior() = 0;
  // Rows moved.
  virtual int32_t MoveBy(int32_t distance) = 0;
  virtual bool Bof() = 0;
  virtual bool Eof() = 0;
  virtual int32_t RecNo() = 0;
  virtual void SetRecNo(int32_t row) = 0;
  virtual int32_t RecordCount() = 0;
  virtual int32_t RecordSize() = 0;

  // The result's structure.
  virtual int32_t FieldCount() = 0;
  virtual const std::string& FieldName(int32_t field) = 0;
  // The type letter as text.
  virtual const std::string& FieldType(int32_t field) = 0;
  // Width of character fields, 0 for others.
  virtual int32_t FieldWidth(int32_t field) = 0;

  // Values of the current row; each throws on a closed query.
  virtual int32_t DataFieldCount() = 0;
  virtual std::string FieldAsString(int32_t field) = 0;
  virtual int32_t FieldAsInteger(int32_t field) = 0;
  virtual bool FieldAsBoolean(int32_t field) = 0;
  virtual double FieldAsFloat(int32_t field) = 0;
  // Nothing for a field without a date.
  virtual std::optional<SqlDate> FieldAsDate(int32_t field) = 0;
  // The bytes of a blob, memo or picture field; nothing for other fields.
  virtual std::optional<std::string> FieldBlob(int32_t field) = 0;
};

}  // namespace flatapi
