/*
 * Implements the parts of QueryDataset that do more than forward to the TVantorQuery: checking the
 * access method, linking a connection, copying table-list items, typing parameters, and reading
 * fields as integers, dates and blobs. SetParam turns each SqlParamValue alternative into a field
 * type and variant through settingOf before it touches the query's parameters. builtInQueryFactory
 * makes a new dataset on each call.
 */
#include "query/query_dataset.h"

#include "base/whole_numbers.h"
#include "connection/server_connection.h"
#include "query/query_factory.h"

namespace flatapi {
namespace {

struct ParamSetting {
  TParamDataType type;
  vcl::Variant value;
};

// The type a parameter takes for a value, and the value itself.
ParamSetting settingOf(const SqlParamValue& value) {
  // There is one overload for each alternative of SqlParamValue; the empty alternative maps to a
  // null value typed as a string.
  struct Visit {
    ParamSetting operator()(std::monostate) const { return {TParamDataType::ftString, {}}; }
    ParamSetting operator()(const std::string& text) const { return {TParamDataType::ftString, text}; }
    ParamSetting operator()(int32_t number) const { return {TParamDataType::ftInteger, int64_t(number)}; }
    ParamSetting operator()(bool truth) const { return {TParamDataType::ftBoolean, truth}; }
    ParamSetting operator()(double number) const { return {TParamDataType::ftFloat, number}; }
    ParamSetting operator()(const SqlDate& date) const {
      return {TParamDataType::ftDate, vcl::Variant::FromDateTime(date.days)};
    }
    ParamSetting operator()(const SqlBlob& blob) const { return {TParamDataType::ftBlob, blob.bytes}; }
  };
  return std::visit(Visit{}, value);
}

}  // namespace

void QueryDataset::SetAccessMethod(uint8_t method) {
  // Only 0 and 1 pass; any larger number throws before the query is changed.
  if (method > 1) throw EVantorQueryError("Invalid access method " + std::to_string(method) + " (0 local, 1 server)");
  query_.SetAccessMethod(TVantorQuery::TAccessMethod(method));
}

void QueryDataset::SetConnection(ServerConnection* connection) {
  // The query gets the connection's client, while the dataset keeps the connection itself for
  // Connection().
  query_.SetVantorConnection(connection != nullptr ? connection->Client() : nullptr);
  connection_ = connection;
}

void QueryDataset::AddTable(const SqlTableListItem& item) {
  TVantorTableListItem& added = query_.TableList().Add();
  added.SetTableName(item.tableName);
  added.Alias = item.alias;
  added.TableType = item.tableType;
  added.Password = item.password;
  added.OEMTranslate = item.oemTranslate;
  added.ExtraIndexes.Add(item.extraIndex);
}

void QueryDataset::SetParam(const std::string& name, const SqlParamValue& value) {
  ParamSetting setting = settingOf(value);
  TParam* param = query_.Params().FindParam(name);
  // An unknown name creates an input parameter of the value's type.
  if (param == nullptr) param = &query_.Params().CreateParam(setting.type, name, TParamType::ptInput);
  // A null value clears the parameter but keeps its data type; a parameter created just above
  // keeps the string type settingOf gives.
  if (setting.value.IsNull()) {
    param->Clear();
    return;
  }
  // A value of another kind makes the parameter of that kind.
  param->DataType = setting.type;
  param->SetValue(std::move(setting.value));
}

int32_t QueryDataset::DataFieldCount() {
  // A closed query throws rather than reporting a count.
  if (!query_.Active()) throw EVantorQueryError("Cannot perform this operation on a closed table");
  return query_.FieldCount();
}

int32_t QueryDataset::FieldAsInteger(int32_t field) {
  vcl::TField& data = DataField(field);
  // A float is rounded here, where a value too large for any whole number
  // is seen before it is rounded.
  if (data.DataType() == vcl::TFieldType::ftFloat || data.DataType() == vcl::TFieldType::ftCurrency)
    return data.IsNull() ? 0 : roundedInt32(data.AsFloat());
  return checkedInt32(data.AsInteger());
}

std::optional<SqlDate> QueryDataset::FieldAsDate(int32_t field) {
  vcl::TField& data = DataField(field);
  // A null field gives no date rather than day 0.
  if (data.IsNull()) return std::nullopt;
  return SqlDate{data.AsDateTime()};
}

std::optional<std::string> QueryDataset::FieldBlob(int32_t field) {
  vcl::TField& data = DataField(field);
  // Only blob fields give their bytes; any other field yields nullopt, not its text.
  if (!data.IsBlob()) return std::nullopt;
  std::unique_ptr<vcl::TBlobStream> blob = query_.CreateBlobStream(&data, vcl::TBlobStreamMode::bmRead);
  return blob->ReadAll();
}

QueryFactory builtInQueryFactory() {
  return [] { return std::make_unique<QueryDataset>(); };
}

}  // namespace flatapi
