/*
 * Gives an expression node its default reads and supplies the conversions nodes share. The ValueAs
 * helpers dispatch on the node's own type, call only the read that type defines, then scale or
 * round. The TExpression defaults go the other way: they derive a read from the node's string form
 * or another typed read, and raise "Cannot read" for a type with no route. TFunction::Param checks
 * the argument count before indexing, so a short call is reported under the function's name.
 */
#include "expression.h"

#include <algorithm>
#include <cmath>

#include "convert_error.h"
#include "date_time.h"
#include "math_functions.h"
#include "number_range.h"
#include "number_text.h"
#include "process_format.h"
#include "result_field.h"

namespace mxesql {

// Clamped to 0..kMaxStringColumn: a negative length becomes 0, and one beyond a text column's size
// is capped at that size.
int32_t CurrentValueWidth(const std::function<int64_t()>& read) {
  try {
    return static_cast<int32_t>(std::clamp<int64_t>(read(), 0, kMaxStringColumn));
  } catch (...) {
    // A value that cannot be read on this record (a division by zero, a
    // pattern that does not fit its values) sets no width: the rows do.
    return 0;
  }
}

std::string BooleanText(bool value) { return value ? "TRUE" : "FALSE"; }

std::string FloatText(double value) { return floatToStr(value, processFormat().decimalSeparator); }

std::string DateTimeText(double value) { return dateTimeToStr(value, processFormat()); }

// A text that is not a number is tried as a date-time, so "1.5" reads as 1.5 and a date text as
// its day number; strToDateTime raises when both fail.
double TextAsFloat(const std::string& text) {
  double value = 0;
  if (tryStrToFloat(text, value, processFormat().decimalSeparator)) return value;
  return strToDateTime(text, processFormat());
}

double ValueAsFloat(TExpression& node) {
  switch (node.GetExprType()) {
    // Currency is kept times 10000, so 12345 reads as 1.2345.
    case ttCurrency: return static_cast<double>(node.GetAsCurrency()) / 10000.0;
    case ttLargeInt: return static_cast<double>(node.GetAsLargeInt());
    case ttInteger: return node.GetAsInteger();
    case ttBoolean: return node.GetAsBoolean() ? 1 : 0;
    default: return node.GetAsFloat();
  }
}

int64_t ValueAsCurrency(TExpression& node) {
  switch (node.GetExprType()) {
    case ttFloat:
    // Scaled by 10000 and rounded to a whole unit: 1.23456 becomes 12345.6 before RoundedInt64.
    case ttDateTime: return RoundedInt64(node.GetAsFloat() * 10000.0);
    case ttLargeInt: return UnitsAsCurrency(node.GetAsLargeInt());
    // Widened to 64 bits before the multiply, so even 2147483647 * 10000 fits without overflow.
    case ttInteger: return int64_t{node.GetAsInteger()} * 10000;
    case ttBoolean: return node.GetAsBoolean() ? 10000 : 0;
    default: return node.GetAsCurrency();
  }
}

int64_t ValueAsLargeInt(TExpression& node) {
  switch (node.GetExprType()) {
    // The amount is unscaled first: 25000 reaches RoundToInt64 as 2.5.
    case ttCurrency: return RoundToInt64(static_cast<double>(node.GetAsCurrency()) / 10000.0);
    case ttFloat:
    case ttDateTime: return RoundToInt64(node.GetAsFloat());
    case ttInteger: return node.GetAsInteger();
    case ttBoolean: return node.GetAsBoolean() ? 1 : 0;
    default: return node.GetAsLargeInt();
  }
}

int32_t ValueAsInteger(TExpression& node) {
  switch (node.GetExprType()) {
    case ttInteger: return node.GetAsInteger();
    case ttBoolean: return node.GetAsBoolean() ? 1 : 0;
    // A string node's own GetAsInteger parses its text; every wider type goes through the 64-bit
    // read and CheckedInt32 instead of a plain cast.
    case ttString: return node.GetAsInteger();
    default: return CheckedInt32(ValueAsLargeInt(node));
  }
}

// An empty string value counts as null; the numeric and Boolean literals override this with false.
bool TExpression::GetIsNull() { return GetAsString().empty(); }

// A node of any type but String gets its text from its typed read; a string node must override
// this method.
std::string TExpression::GetAsString() {
  const TExprType type = GetExprType();
  switch (type) {
    // A string node that does not override GetAsString has no source for its text.
    case ttString: raiseCannotRead(type, "String");
    case ttCurrency: return FloatText(static_cast<double>(GetAsCurrency()) / 10000.0);
    case ttFloat: return FloatText(GetAsFloat());
    case ttDateTime: return DateTimeText(GetAsFloat());
    case ttLargeInt: return std::to_string(GetAsLargeInt());
    case ttInteger: return std::to_string(GetAsInteger());
    case ttBoolean: return BooleanText(GetAsBoolean());
    case ttGuid: return GuidToString(GetAsGuid());
  }
  // Reached only for a code outside the eight types.
  raiseCannotRead(type, "String");
}

double TExpression::GetAsFloat() {
  const TExprType type = GetExprType();
  switch (type) {
    // A string node's text reads as a number, or as a date-time when it is not one.
    case ttString: return TextAsFloat(GetAsString());
    case ttCurrency: {
      double value = 0;
      if (!tryStrToFloat(GetAsString(), value, processFormat().decimalSeparator)) raiseCannotRead(type, "Float");
      return value;
    }
    case ttLargeInt: {
      int32_t value = 0;
      if (!tryStrToInt(GetAsString(), value)) raiseCannotRead(type, "Float");
      return value;
    }
    case ttInteger:
    case ttBoolean: return GetAsInteger();
    case ttGuid: raiseCannotRead(type, "Guid");
    default: raiseCannotRead(type, "Float");
  }
}

int32_t TExpression::GetAsInteger() {
  const TExprType type = GetExprType();
  switch (type) {
    // String text parses as a whole number; a Boolean is 1 or 0.
    case ttString: return strToInt(GetAsString());
    case ttBoolean: return GetAsBoolean() ? 1 : 0;
    case ttCurrency:
    case ttLargeInt:
    case ttGuid: return 0;
    default: raiseCannotRead(type, "Integer");
  }
}

int64_t TExpression::GetAsCurrency() {
  const TExprType type = GetExprType();
  switch (type) {
    case ttString: return RoundToInt64(TextAsFloat(GetAsString()) * 10000.0);
    case ttCurrency: return 0;
    case ttGuid: raiseCannotRead(type, "Guid");
    default: raiseCannotRead(type, "Currency");
  }
}

int64_t TExpression::GetAsLargeInt() {
  const TExprType type = GetExprType();
  switch (type) {
    case ttString: return strToInt64(GetAsString());
    case ttLargeInt: return GetAsInteger();
    case ttBoolean: return GetAsBoolean() ? 1 : 0;
    case ttGuid: raiseCannotRead(type, "Guid");
    default: raiseCannotRead(type, "Integer");
  }
}

// No type has a truth value here; a node that has one must override this.
bool TExpression::GetAsBoolean() { raiseCannotRead(GetExprType(), "boolean"); }

TGuid TExpression::GetAsGuid() {
  const TExprType type = GetExprType();
  // Only text and GUID nodes can be read as a GUID; every other type raises.
  if (type != ttString && type != ttGuid) raiseCannotRead(type, "Guid");
  // The GUID of a GUID node's own text form, or of the string value.
  return StrToGuidDef(GetAsString());
}

TExpression* TFunction::Param(int32_t i, const char* function) const {
  // Counted before indexing, so a short argument list raises with the function's name instead of
  // failing inside the list's at().
  if (i >= ParamCount()) throw EExpression(std::string("Missing argument to ") + function);
  return Args->GetParam(i);
}

}  // namespace mxesql
