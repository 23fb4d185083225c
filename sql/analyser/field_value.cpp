#include "field_value.h"

#include "column_nodes.h"
#include "node_cast.h"
#include "params.h"
#include "sql_base_table.h"

namespace mxesql {

bool IsLargeObject(uint8_t fieldType) { return fieldType == ftMemo || fieldType == ftBlob || fieldType == ftPicture; }

namespace {

// A blob or picture parameter holds bytes, which a memo field keeps as
// binary data: as text they would end at their first zero byte.
bool holdsBytes(TExpression& value) {
  const auto* param = NodeAs<TExplicitParamExpr>(&value);
  return param != nullptr && (param->Param->DataType == 11 || param->Param->DataType == 12);
}

}  // namespace

void FieldValue::read(TSQLBaseTable& table, int32_t field, TExpression& value) {
  isNull = value.GetIsNull();
  if (isNull) return;
  const uint8_t fieldType = table.GetFieldType(field);
  if (IsLargeObject(fieldType)) {
    // The table reads large objects in the hexadecimal literal form; a
    // literal written in that form is already its bytes.
    text = value.IsHexLiteral ? value.GetAsString() : StrToHexLiteral(value.GetAsString());
    bytes = holdsBytes(value);
    return;
  }
  switch (static_cast<TExprType>(FieldTypeToExprType(fieldType))) {
    case ttString: text = value.GetAsString(); break;
    case ttCurrency: integer = value.GetAsCurrency(); break;
    case ttLargeInt: integer = value.GetAsLargeInt(); break;
    case ttInteger: integer = value.GetAsInteger(); break;
    case ttBoolean: flag = value.GetAsBoolean(); break;
    case ttGuid: guid = value.GetAsGuid(); break;
    default: number = value.GetAsFloat(); break;
  }
}

void FieldValue::store(TSQLBaseTable& table, int32_t field, bool nullClears) const {
  if (isNull) {
    if (nullClears) table.ClearField(field);
    return;
  }
  const uint8_t fieldType = table.GetFieldType(field);
  if (IsLargeObject(fieldType)) {
    if (bytes) table.WriteBinary(field, HexLiteralToStr(text));
    else table.SetAsString(field, text);
    return;
  }
  switch (static_cast<TExprType>(FieldTypeToExprType(fieldType))) {
    case ttString: table.SetAsString(field, text); break;
    case ttCurrency: table.SetAsCurrency(field, integer); break;
    case ttLargeInt: table.SetAsLargeInt(field, integer); break;
    case ttInteger: table.SetAsInteger(field, static_cast<int32_t>(integer)); break;
    case ttBoolean: table.SetAsBoolean(field, flag); break;
    case ttGuid: table.SetAsGuid(field, guid); break;
    default: table.SetAsFloat(field, number); break;
  }
}

}  // namespace mxesql
