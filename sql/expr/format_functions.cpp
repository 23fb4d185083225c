#include "format_functions.h"

#include <cmath>

#include "math_functions.h"
#include "number_format.h"
#include "number_range.h"
#include "number_text.h"
#include "process_format.h"
#include "tokens.h"

namespace mxesql {

int32_t TFormatDateTimeExpr::GetMaxLen() {
  return static_cast<int32_t>(FormatDateTimePattern(Param(0, "FORMATDATETIME")->GetAsString(), 0.93).size());
}

std::string TFormatDateTimeExpr::GetAsString() {
  return FormatDateTimePattern(Param(0, "FORMATDATETIME")->GetAsString(), Param(1, "FORMATDATETIME")->GetAsFloat());
}

std::string TFormatFloatExpr::GetAsString() {
  return FormatFloatPattern(Param(0, "FORMATFLOAT")->GetAsString(), Param(1, "FORMATFLOAT")->GetAsFloat());
}

std::string TFormatExpr::GetAsString() {
  const std::string pattern = Param(0, "FORMAT")->GetAsString();
  std::vector<FormatArg> values;
  for (int32_t i = 1; i < ParamCount() && i <= 20; ++i) {
    TExpression* arg = GetParam(i);
    switch (arg->GetExprType()) {
      case ttFloat:
      case ttDateTime: values.emplace_back(arg->GetAsFloat()); break;
      case ttCurrency: values.emplace_back(static_cast<double>(arg->GetAsCurrency()) / 10000.0); break;
      case ttLargeInt: values.emplace_back(arg->GetAsLargeInt()); break;
      case ttInteger: values.emplace_back(arg->GetAsInteger()); break;
      case ttBoolean: values.emplace_back(arg->GetAsBoolean()); break;
      default: values.emplace_back(arg->GetAsString().substr(0, 255)); break;
    }
  }
  return FormatDirectives(pattern, values);
}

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
