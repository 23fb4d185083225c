/*
 * Implements the formatting function nodes and the cast node. The format nodes fetch their
 * arguments through Param, so a missing pattern or value raises under the function's name, and
 * pass them to the engine's pattern functions; their widths are measured on the current record
 * through CurrentValueWidth. TTypeCast picks a read first by its Target and then by the source's
 * own type: Currency and DateTime targets go through moment() or the ValueAs helpers, while other
 * targets convert the source directly. ValueTypeOf and the SqlCast token maps tell callers which
 * type a cast declares and which it keeps.
 */
#include "format_functions.h"

#include <cmath>

#include "convert_error.h"
#include "math_functions.h"
#include "node_cast.h"
#include "number_format.h"
#include "number_range.h"
#include "number_text.h"
#include "process_format.h"
#include "tokens.h"

namespace mxesql {

// A pattern that changes from row to row is read on the record the table
// stands on when the column is made.
int32_t TFormatDateTimeExpr::GetMaxLen() {
  // Measured by applying the pattern to a fixed value rather than the row's value; a pattern that
  // cannot be read gives width 0.
  return CurrentValueWidth([&] {
    return static_cast<int64_t>(FormatDateTimePattern(Param(0, "FORMATDATETIME")->GetAsString(), 0.93).size());
  });
}

std::string TFormatDateTimeExpr::GetAsString() {
  return FormatDateTimePattern(Param(0, "FORMATDATETIME")->GetAsString(), Param(1, "FORMATDATETIME")->GetAsFloat());
}

std::string TFormatFloatExpr::GetAsString() {
  return FormatFloatPattern(Param(0, "FORMATFLOAT")->GetAsString(), Param(1, "FORMATFLOAT")->GetAsFloat());
}

namespace {

// A text value takes at most this many characters.
constexpr size_t kLongestFormatText = 255;

// Numbers are passed as numbers so the directives can format them, and currency is unscaled first
// (12345 becomes 1.2345). Any other type, text and GUID alike, is passed as its text, cut to 255
// characters.
FormatArg formatValue(TExpression& arg) {
  switch (arg.GetExprType()) {
    case ttFloat:
    case ttDateTime: return arg.GetAsFloat();
    case ttCurrency: return static_cast<double>(arg.GetAsCurrency()) / 10000.0;
    case ttLargeInt: return arg.GetAsLargeInt();
    case ttInteger: return arg.GetAsInteger();
    case ttBoolean: return arg.GetAsBoolean();
    default: return arg.GetAsString().substr(0, kLongestFormatText);
  }
}

}  // namespace

int32_t TFormatExpr::GetMaxLen() { return CurrentValueWidth([&] { return static_cast<int64_t>(GetAsString().size()); }); }

std::string TFormatExpr::GetAsString() {
  const std::string pattern = Param(0, "FORMAT")->GetAsString();
  std::vector<FormatArg> values;
  // Values start at argument 1, after the pattern; arguments past the 20th value are never read.
  for (int32_t i = 1; i < ParamCount() && i <= kFormatValues; ++i) values.push_back(formatValue(*GetParam(i)));
  return FormatDirectives(pattern, values);
}

namespace {

// 1 January of the year 1 and the end of 31 December 9999 as day numbers.
constexpr double kFirstMoment = -693593;
constexpr double kMomentsEnd = 2958466;

}  // namespace

double TTypeCast::moment() {
  TExpression* x = source();
  // Text is read as a number or a date text, and any other type by its value, so a Currency of
  // 450000 is day 45.
  double value = x->GetExprType() == ttString ? TextAsFloat(x->GetAsString()) : ValueAsFloat(*x);
  // A DATE keeps only its day: 45.75 becomes 45, and -1.5 becomes -1, because truncation goes
  // toward zero.
  if (WholeDays) value = std::trunc(value);
  // The negated test also refuses NaN, which fails both comparisons; the upper bound is exclusive.
  if (!(value >= kFirstMoment && value < kMomentsEnd)) throw EConvertError(FloatText(value) + " is not a valid date and time");
  return value;
}

std::string TTypeCast::GetAsString() {
  // Currency and DateTime casts write the text of their value, which the base builds from this
  // node's GetAsCurrency or GetAsFloat; other targets pass the source's text on.
  if (Target == ttCurrency || Target == ttDateTime) return TExpression::GetAsString();
  std::string text = source()->GetAsString();
  // A TextLimit of 0 means no limit; with a limit of 3, "abcdef" becomes "abc".
  if (TextLimit > 0 && text.size() > static_cast<size_t>(TextLimit)) text.resize(static_cast<size_t>(TextLimit));
  return text;
}

double TTypeCast::GetAsFloat() {
  TExpression* x = source();
  switch (Target) {
    // Goes through the cast's own currency read, so a DOUBLE cast to CURRENCY keeps only four
    // decimal places.
    case ttCurrency: return static_cast<double>(GetAsCurrency()) / 10000.0;
    case ttDateTime: return moment();
    default:
      if (x->GetExprType() == ttString) return strToFloat(x->GetAsString(), processFormat().decimalSeparator);
      return ValueAsFloat(*x);
  }
}

int32_t TTypeCast::GetAsInteger() {
  TExpression* x = source();
  switch (Target) {
    case ttCurrency:
    // Currency and DateTime targets take the 64-bit read, then CheckedInt32.
    case ttDateTime: return CheckedInt32(GetAsLargeInt());
    default: break;
  }
  switch (x->GetExprType()) {
    case ttString: return strToInt(x->GetAsString());
    case ttFloat:
    // Float and date-time sources truncate toward zero, so 2.9 gives 2 and -2.9 gives -2, unlike
    // the rounding in ValueAsLargeInt.
    case ttDateTime: return CheckedInt32(TruncToInt64(x->GetAsFloat()));
    default: return x->GetAsInteger();
  }
}

int64_t TTypeCast::GetAsLargeInt() {
  TExpression* x = source();
  switch (Target) {
    // ValueAsLargeInt on the cast itself reads its GetAsCurrency and rounds the amount to a whole
    // number.
    case ttCurrency: return ValueAsLargeInt(*this);
    // A DATE or DATETIME as a whole number is its day, with the time truncated away.
    case ttDateTime: return TruncToInt64(moment());
    default: break;
  }
  switch (x->GetExprType()) {
    case ttString: return strToInt64(x->GetAsString());
    case ttFloat:
    case ttDateTime: return TruncToInt64(x->GetAsFloat());
    case ttInteger: return x->GetAsInteger();
    default: return x->GetAsLargeInt();
  }
}

int64_t TTypeCast::GetAsCurrency() {
  TExpression* x = source();
  switch (Target) {
    // A String target converts its source below, chosen by the source's type.
    case ttString: break;  // below
    case ttCurrency:
      if (x->GetExprType() == ttString) return strToCurrency(x->GetAsString(), processFormat().decimalSeparator);
      return ValueAsCurrency(*x);
    // Any other target by its own value: a DOUBLE to the fourth place, an
    // INTEGER by its whole number.
    default: return ValueAsCurrency(*this);
  }
  switch (x->GetExprType()) {
    case ttString: return strToCurrency(x->GetAsString(), processFormat().decimalSeparator);
    case ttFloat:
    // A float source keeps only its whole part, truncated, as units of currency.
    case ttDateTime: return UnitsAsCurrency(TruncToInt64(x->GetAsFloat()));
    default: return x->GetAsCurrency();
  }
}

TExprType TTypeCast::ValueType() {
  // A source that already has the declared type passes through: a GUID AS GUID is declared ttGuid
  // but targets String, so it keeps ttGuid.
  if (Declared != Target && source()->GetExprType() == Declared) return Declared;
  return Target;
}

TExprType ValueTypeOf(TExpression& expression) {
  if (auto* cast = NodeAs<TTypeCast>(&expression)) return cast->ValueType();
  return expression.GetExprType();
}

// GUID is the only token whose declared type differs from its target, because SqlCastTarget sends
// it to String through its default.
TExprType SqlCastDeclared(int32_t token) { return token == tok::kGuid ? ttGuid : SqlCastTarget(token); }

TExprType SqlCastTarget(int32_t token) {
  switch (token) {
    case tok::kBoolean: return ttBoolean;
    case tok::kInt32: return ttInteger;
    case tok::kInt64: return ttLargeInt;
    case tok::kDouble: return ttFloat;
    case tok::kCurrency: return ttCurrency;
    case tok::kDate:
    case tok::kDateTime: return ttDateTime;
    // Any token not listed targets String.
    default: return ttString;
  }
}

}  // namespace mxesql
