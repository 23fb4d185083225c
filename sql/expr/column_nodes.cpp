/*
 * Reads the values of expression nodes bound to a statement's data: table columns, result-set
 * columns, parameters, user functions and LASTIDENTITY. Each typed read converts from the source's
 * own type, so a node can be read in any type the comparison in hand asks for. Currency values are
 * fixed-point integers in ten-thousandths, so a whole 3 is 30000. Table-column reads first ask the
 * scope whether the column's table is supplying a null row, and if so return zero, false or empty
 * without touching the table.
 */
#include "column_nodes.h"

#include <cmath>

#include "errors.h"
#include "math_functions.h"
#include "number_range.h"
#include "number_text.h"
#include "params.h"
#include "result_set.h"
#include "sql_base_table.h"

namespace mxesql {

// Table columns.

TFieldExpr::TFieldExpr(std::string qualifier, std::string name, TSQLBaseTable* table, int32_t fieldIndex,
                       ExprScope* scope, bool sizing)
    : TFunction(nullptr),
      Table(table),
      FieldIndex(fieldIndex),
      Scope(scope),
      Sizing(sizing),
      Qualifier(std::move(qualifier)),
      Name(std::move(name)) {}

// Asked of the table on every call, never cached, so it follows the column the table currently
// describes at FieldIndex.
uint8_t TFieldExpr::fieldType() const { return Table->GetFieldType(FieldIndex); }

TExprType TFieldExpr::GetExprType() {
  switch (fieldType()) {
    case ftCharacter:
    case ftMemoText: return ttString;
    case ftLargeInt: return ttLargeInt;
    case ftCurrency: return ttCurrency;
    case ftFloat: return ttFloat;
    case ftLogical: return ttBoolean;
    case ftDate:
    case ftDateTime: return ttDateTime;
    case ftGuid: return ttGuid;
    // Memo and blob columns carry their record number.
    case ftOther:
    case ftInteger:
    case ftMemo:
    case ftBlob:
    case ftPicture: return ttInteger;
    // Any field type not named above is read as text.
    default: return ttString;
  }
}

bool TFieldExpr::GetIsNull() { return nullRow() || Table->GetIsNull(FieldIndex); }

int32_t TFieldExpr::GetMaxLen() {
  // A null row has no width, so sizing sees 0 for it.
  if (nullRow()) return 0;
  switch (fieldType()) {
    case ftOther:
    case ftMemo:
    case ftBlob:
    // Memo, blob and picture columns share one table-wide width, not a per-column size.
    case ftPicture: return Table->GetMaxMemoWidth();
    default: return Table->GetFieldSize(FieldIndex);
  }
}

std::string TFieldExpr::GetAsString() {
  if (nullRow()) return {};
  const uint8_t type = fieldType();
  // Blob and picture columns have no text form and read as empty.
  if (type == ftOther || type == ftBlob || type == ftPicture) return {};
  // In sizing mode the text is a placeholder of the column's full width, so no row value is read:
  // a character column of size 20 gives twenty 'X's, and a negative size gives an empty string.
  if (Sizing && type == ftCharacter) return std::string(static_cast<size_t>(std::max(Table->GetFieldSize(FieldIndex), 0)), 'X');
  // A memo column in sizing mode stands as a fixed 10-character placeholder.
  if (Sizing && type == ftMemo) return std::string(10, 'X');
  return Table->GetAsString(FieldIndex);
}

double TFieldExpr::GetAsFloat() { return nullRow() ? 0 : Table->GetAsFloat(FieldIndex); }

int32_t TFieldExpr::GetAsInteger() { return nullRow() ? 0 : Table->GetAsInteger(FieldIndex); }

int64_t TFieldExpr::GetAsCurrency() {
  if (nullRow()) return 0;
  // The table's own currency value; numbers of other kinds scaled, so that a
  // column compares with a currency value by its value.
  switch (fieldType()) {
    case ftCurrency: return Table->GetAsCurrency(FieldIndex);
    // An integer column is scaled to ten-thousandths exactly: 3 becomes 30000.
    case ftInteger: return int64_t{Table->GetAsInteger(FieldIndex)} * 10000;
    case ftLargeInt: return UnitsAsCurrency(Table->GetAsLargeInt(FieldIndex));
    case ftFloat:
    case ftDate:
    // Floats and dates scale first and then round: 1.23456 becomes 12345.6 and rounds to the
    // nearest integer.
    case ftDateTime: return RoundToInt64(Table->GetAsFloat(FieldIndex) * 10000.0);
    default: return Table->GetAsCurrency(FieldIndex);
  }
}

int64_t TFieldExpr::GetAsLargeInt() {
  if (nullRow()) return 0;
  // An integer column compared with a 64-bit value reads its own value.
  switch (fieldType()) {
    case ftInteger: return Table->GetAsInteger(FieldIndex);
    case ftFloat:
    case ftDate:
    case ftDateTime: return RoundToInt64(Table->GetAsFloat(FieldIndex));
    // Currency units are divided back to whole numbers and rounded: 25000 becomes 2.5 and rounds
    // to the nearest integer.
    case ftCurrency: return RoundToInt64(static_cast<double>(Table->GetAsCurrency(FieldIndex)) / 10000.0);
    default: return Table->GetAsLargeInt(FieldIndex);
  }
}

bool TFieldExpr::GetAsBoolean() { return nullRow() ? false : Table->GetAsBoolean(FieldIndex); }

TGuid TFieldExpr::GetAsGuid() { return nullRow() ? TGuid{} : Table->GetAsGuid(FieldIndex); }

bool TFieldExpr::IsMemoField() { return fieldType() == ftMemo; }

// Result-set columns.

TExprType TResultSetFieldExpr::GetExprType() { return static_cast<TExprType>(Field->DataType); }
bool TResultSetFieldExpr::GetIsNull() { return Field->GetIsNull(); }
int32_t TResultSetFieldExpr::GetMaxLen() { return Field->DataSize; }
std::string TResultSetFieldExpr::GetAsString() { return Field->GetAsString(); }
double TResultSetFieldExpr::GetAsFloat() { return Field->GetAsFloat(); }
int32_t TResultSetFieldExpr::GetAsInteger() { return Field->GetAsInteger(); }
bool TResultSetFieldExpr::GetAsBoolean() { return Field->GetAsBoolean(); }
// A result column compared with a value of a wider type reads its own value
// in that type, as a table column does.
int64_t TResultSetFieldExpr::GetAsCurrency() {
  // The field's DataType decides the conversion; types with no numeric form fall back to the base
  // class read.
  switch (Field->DataType) {
    case dtCurrency: return Field->GetAsCurrency();
    case dtLargeInt:
    // Integer result columns are read through the 64-bit read before scaling, so both widths take
    // one path.
    case dtInteger: return UnitsAsCurrency(Field->GetAsLargeInt());
    case dtFloat:
    case dtDateTime: return RoundToInt64(Field->GetAsFloat() * 10000.0);
    default: return TExpression::GetAsCurrency();
  }
}

int64_t TResultSetFieldExpr::GetAsLargeInt() {
  switch (Field->DataType) {
    case dtCurrency:
    case dtLargeInt:
    case dtInteger: return Field->GetAsLargeInt();
    case dtFloat:
    case dtDateTime: return RoundToInt64(Field->GetAsFloat());
    default: return TExpression::GetAsLargeInt();
  }
}

TGuid TResultSetFieldExpr::GetAsGuid() {
  // Only a GUID-typed field yields its own GUID; any other type defers to the base class.
  return Field->DataType == dtGuid ? Field->GetAsGuid() : TExpression::GetAsGuid();
}

// Parameters.

TExprType ParamExprType(uint8_t dataType) {
  // Codes not listed, including strings and blobs, fall to text.
  switch (dataType) {
    case 2: return ttInteger;
    case 3: return ttLargeInt;
    case 4: return ttCurrency;
    case 5: return ttFloat;
    case 6: return ttBoolean;
    case 7:
    case 9: return ttDateTime;
    case 14: return ttGuid;
    // Strings (1, 10) and blobs (11, 12) are read as their text.
    default: return ttString;
  }
}

TExprType TExplicitParamExpr::GetExprType() { return ParamExprType(Param->DataType); }
bool TExplicitParamExpr::GetIsNull() { return Param->GetIsNull(); }

std::string TExplicitParamExpr::GetAsString() {
  // A null parameter reads as empty whatever its type.
  if (Param->GetIsNull()) return {};
  switch (Param->DataType) {
    case 11:
    // Blob parameters are read as their raw bytes in a string.
    case 12: return Param->GetAsBlob();
    case 7:
    // Date and date-time parameters are read as their numeric value and formatted as date text,
    // not read through the parameter's own string form.
    case 9: return DateTimeText(Param->GetAsFloat());
    case 14: return GuidToString(Param->GetAsGuid());
    default: return Param->GetAsString();
  }
}

double TExplicitParamExpr::GetAsFloat() {
  if (Param->GetIsNull()) return 0;
  switch (Param->DataType) {
    // A currency parameter is turned back into units: 12345 becomes 1.2345.
    case 4: return static_cast<double>(Param->GetAsCurrency()) / 10000.0;
    default: return Param->GetAsFloat();
  }
}

int32_t TExplicitParamExpr::GetAsInteger() { return Param->GetIsNull() ? 0 : Param->GetAsInteger(); }

int64_t TExplicitParamExpr::GetAsCurrency() {
  if (Param->GetIsNull()) return 0;
  switch (Param->DataType) {
    case 4: return Param->GetAsCurrency();
    case 2: return int64_t{Param->GetAsInteger()} * 10000;
    case 3: return UnitsAsCurrency(Param->GetAsLargeInt());
    // Other codes, such as floats and dates, go through this node's own float read, so a currency
    // value is never read twice over.
    default: return RoundToInt64(GetAsFloat() * 10000.0);
  }
}

int64_t TExplicitParamExpr::GetAsLargeInt() {
  if (Param->GetIsNull()) return 0;
  switch (Param->DataType) {
    case 2: return Param->GetAsInteger();
    case 3: return Param->GetAsLargeInt();
    default: return Param->GetAsLargeInt();
  }
}

bool TExplicitParamExpr::GetAsBoolean() { return Param->GetIsNull() ? false : Param->GetAsBoolean(); }

// User functions.

std::string TExfunctionsExpr::GetAsString() {
  // In sizing mode the function is not called; the result is MaxLen spaces, or empty if MaxLen is
  // negative.
  if (Sizing) return std::string(static_cast<size_t>(std::max(MaxLen, 0)), ' ');
  // Each read calls the user function again; no result is kept between reads.
  const UserValue value = Scope->EvaluateUserFunction(Name, Args.get());
  switch (value.kind) {
    case UserValue::Null: return {};
    // A numeric result asked for as text is formatted from the number.
    case UserValue::Number: return FloatText(value.number);
    default: return value.text;
  }
}

double TExfunctionsExpr::GetAsFloat() {
  const UserValue value = Scope->EvaluateUserFunction(Name, Args.get());
  switch (value.kind) {
    case UserValue::Null: return 0;
    case UserValue::Number: return value.number;
    default: return TextAsFloat(value.text);
  }
}

int32_t TExfunctionsExpr::GetAsInteger() {
  const UserValue value = Scope->EvaluateUserFunction(Name, Args.get());
  switch (value.kind) {
    case UserValue::Null: return 0;
    case UserValue::Number: return RoundToInt32(value.number);
    // A text result is parsed as an integer; a numeric one is rounded to the nearest integer
    // instead of truncated.
    default: return strToInt(value.text);
  }
}

bool TExfunctionsExpr::GetAsBoolean() {
  const UserValue value = Scope->EvaluateUserFunction(Name, Args.get());
  switch (value.kind) {
    case UserValue::Null: return false;
    case UserValue::Number: return value.number != 0;
    // Text counts as true only when it is exactly "True", "TRUE" or "-1"; any other text,
    // including "true", is false.
    default: return value.text == "True" || value.text == "TRUE" || value.text == "-1";
  }
}

// LASTIDENTITY.

TLastIdentityExpr::TLastIdentityExpr(std::unique_ptr<TParameterList> args) : TFunction(std::move(args)) {
  // The argument must be exactly one node, and that node must be a table column; anything else
  // leaves field null and raises.
  auto* field = ParamCount() == 1 ? dynamic_cast<TFieldExpr*>(GetParam(0)) : nullptr;
  if (field == nullptr) RaiseQueryError(519, "LASTIDENTITY");
  // The type, table and field index are copied once here, so later reads never go through the
  // argument node again.
  Type = field->GetExprType();
  Table = field->Table;
  FieldIndex = field->FieldIndex;
}

// The table reports the last identity as text; the numeric reads parse that text.
std::string TLastIdentityExpr::GetAsString() { return Table->GetLastIdentity(FieldIndex); }
int32_t TLastIdentityExpr::GetAsInteger() { return strToInt(GetAsString()); }
int64_t TLastIdentityExpr::GetAsLargeInt() { return strToInt64(GetAsString()); }

}  // namespace mxesql
