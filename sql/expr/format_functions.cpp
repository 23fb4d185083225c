#include "format_functions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "column_nodes.h"
#include "math_functions.h"
#include "node_cast.h"
#include "number_format.h"
#include "number_range.h"
#include "number_text.h"
#include "process_format.h"
#include "result_field.h"
#include "sql_base_table.h"
#include "tokens.h"
#include "value_width.h"

namespace mxesql {

namespace {

// 27 September 2000, 22:58:58.888: a Wednesday in September, the longest
// day and month names, and every number of a date and a time (day, month,
// hour on either clock, minute, second, millisecond) at its most digits.
const double kWidestDay = 36796 + (((22 * 60 + 58) * 60 + 58) * 1000 + 888) / 86400000.0;

int32_t clampedWidth(int64_t width) { return static_cast<int32_t>(std::clamp<int64_t>(width, 0, kMaxStringColumn)); }

}  // namespace

int32_t TFormatDateTimeExpr::GetMaxLen() {
  TExpression& pattern = *Param(0, "FORMATDATETIME");
  if (ValueDependsOnRow(pattern)) {
    // Nothing is known of a pattern read from the rows but its length: no
    // letter of it gives more than 'c' does, the whole date and time.
    return clampedWidth(int64_t(WidestText(pattern)) * int64_t(FormatDateTimePattern("c", kWidestDay).size()));
  }
  // The day number 0.93 is a Saturday in December at 22:19:12.000: its
  // names and its millisecond are shorter than other days'.
  const std::string text = pattern.GetAsString();
  return clampedWidth(std::max(FormatDateTimePattern(text, 0.93).size(), FormatDateTimePattern(text, kWidestDay).size()));
}

std::string TFormatDateTimeExpr::GetAsString() {
  return FormatDateTimePattern(Param(0, "FORMATDATETIME")->GetAsString(), Param(1, "FORMATDATETIME")->GetAsFloat());
}

namespace {

// How far a number read from the node reaches: the most digits before the
// point and the largest decimal exponent, either way, of its value.
struct NumberRange {
  int integerDigits, largestExponent;
};

NumberRange rangeOf(TExpression& arg) {
  // A numeric field's text holds at most its width in digits: no value it
  // stores reaches 10^width, nor lies below 10^-width but zero.
  if (auto* field = NodeAs<TFieldExpr>(&arg)) {
    const TFieldInfo& info = field->Table->FieldInfo(field->FieldIndex);
    if ((info.FieldTypeLetter == "N" || info.FieldTypeLetter == "F") && info.Width > 0)
      return {info.Width, info.Width};
  }
  switch (arg.GetExprType()) {
    case ttInteger: return {10, 10};
    case ttLargeInt: return {19, 19};
    case ttCurrency: return {15, 15};
    // A double of unknown range: the largest one has 309 digits, the
    // smallest one an exponent of -324.
    default: return {std::numeric_limits<double>::max_exponent10 + 1, 324};
  }
}

}  // namespace

int32_t TFormatFloatExpr::GetMaxLen() {
  if (!ValueDependsOnRow(*this)) return clampedWidth(static_cast<int64_t>(GetAsString().size()));
  TExpression& pattern = *Param(0, "FORMATFLOAT");
  if (ValueDependsOnRow(pattern)) return kMaxStringColumn;
  // The value changes from row to row: its range bounds the text.
  const NumberRange range = rangeOf(*Param(1, "FORMATFLOAT"));
  return clampedWidth(static_cast<int64_t>(
      LongestFloatPatternText(pattern.GetAsString(), range.integerDigits, range.largestExponent)));
}

std::string TFormatFloatExpr::GetAsString() {
  return FormatFloatPattern(Param(0, "FORMATFLOAT")->GetAsString(), Param(1, "FORMATFLOAT")->GetAsFloat());
}

namespace {

// A text value takes at most this many characters.
constexpr size_t kLongestFormatText = 255;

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

// A value that makes the longest text of its type under any directive: the
// most negative (`low`) or the largest one, a text of the argument's width.
FormatArg widestValue(TExpression& arg, bool low) {
  switch (arg.GetExprType()) {
    case ttFloat: return low ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    case ttDateTime: return low ? -693593.999 : 2958465.999;  // 1 January 1 and 31 December 9999
    case ttCurrency: return low ? -922337203685477.5807 : 922337203685477.5807;
    // -1 is the longest unsigned and hexadecimal text of a 64-bit value.
    case ttLargeInt: return low ? std::numeric_limits<int64_t>::min() : int64_t{-1};
    // The largest value, taken as a '*' width, pads to the longest text.
    case ttInteger: return low ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    case ttBoolean: return low;
    default: return std::string(std::min<size_t>(size_t(WidestText(arg)), kLongestFormatText), 'X');
  }
}

}  // namespace

int32_t TFormatExpr::GetMaxLen() {
  if (!ValueDependsOnRow(*this)) return clampedWidth(static_cast<int64_t>(GetAsString().size()));
  // Each row formats other values: the widest value of every argument that
  // changes, under the pattern, is as long as any row's text gets.
  TExpression& pattern = *Param(0, "FORMAT");
  if (ValueDependsOnRow(pattern)) return kMaxStringColumn;
  const std::string text = pattern.GetAsString();
  size_t width = 0;
  for (const bool low : {true, false}) {
    std::vector<FormatArg> values;
    for (int32_t i = 1; i < ParamCount() && i <= kFormatValues; ++i) {
      TExpression& arg = *GetParam(i);
      values.push_back(ValueDependsOnRow(arg) ? widestValue(arg, low) : formatValue(arg));
    }
    width = std::max(width, FormatDirectives(text, values).size());
  }
  return clampedWidth(static_cast<int64_t>(width));
}

std::string TFormatExpr::GetAsString() {
  const std::string pattern = Param(0, "FORMAT")->GetAsString();
  std::vector<FormatArg> values;
  for (int32_t i = 1; i < ParamCount() && i <= kFormatValues; ++i) values.push_back(formatValue(*GetParam(i)));
  return FormatDirectives(pattern, values);
}

// A number cast to a text shows all its digits.
int32_t TTypeCast::GetMaxLen() { return WidestText(*source()); }

double TTypeCast::GetAsFloat() {
  TExpression* x = source();
  if (x->GetExprType() == ttString) return strToFloat(x->GetAsString(), processFormat().decimalSeparator);
  return x->GetAsFloat();
}

int32_t TTypeCast::GetAsInteger() {
  TExpression* x = source();
  switch (x->GetExprType()) {
    case ttString: return strToInt(x->GetAsString());
    case ttFloat:
    case ttDateTime: return CheckedInt32(TruncToInt64(x->GetAsFloat()));
    default: return x->GetAsInteger();
  }
}

int64_t TTypeCast::GetAsLargeInt() {
  TExpression* x = source();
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
  switch (x->GetExprType()) {
    case ttString: return strToCurrency(x->GetAsString(), processFormat().decimalSeparator);
    case ttFloat:
    case ttDateTime: return UnitsAsCurrency(TruncToInt64(x->GetAsFloat()));
    default: return x->GetAsCurrency();
  }
}

TExprType SqlCastTarget(int32_t token) {
  switch (token) {
    case tok::kBoolean: return ttBoolean;
    case tok::kInt32: return ttInteger;
    case tok::kInt64: return ttLargeInt;
    case tok::kDouble: return ttFloat;
    default: return ttString;
  }
}

}  // namespace mxesql
