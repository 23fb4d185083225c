/*
 * Gives the literal and bound-value nodes their reads. A float literal parses its text once, at
 * construction. A bound value answers each read from the field that holds its type: Number for
 * float and date-time, Integer for the integer types and scaled currency, and Flag, Guid or Text
 * for the rest. Any read the stored type does not cover falls back to the base node's conversions.
 */
#include "literals.h"

#include <cmath>

#include "math_functions.h"
#include "number_text.h"
#include "process_format.h"

namespace mxesql {

TFloatLiteral::TFloatLiteral(const std::string& text) {
  std::string local = text;
  const size_t point = local.find('.');
  // Only the first '.' is replaced; with ',' as the separator, "1.5" becomes "1,5" before
  // strToFloat.
  if (point != std::string::npos) local[point] = processFormat().decimalSeparator;
  Value = strToFloat(local, processFormat().decimalSeparator);
}

// A float literal rounds to a whole number rather than truncating.
int32_t TFloatLiteral::GetAsInteger() { return RoundToInt32(Value); }
int64_t TFloatLiteral::GetAsLargeInt() { return RoundToInt64(Value); }
int64_t TFloatLiteral::GetAsCurrency() { return RoundToInt64(Value * 10000.0); }

std::string TBoundValue::GetAsString() {
  // A null bound value reads as empty text, whatever Text holds.
  if (Null) return {};
  return Text;
}

double TBoundValue::GetAsFloat() {
  switch (Type) {
    case ttFloat:
    case ttDateTime: return Number;
    // Integer holds currency scaled by 10000, so 25000 reads as 2.5.
    case ttCurrency: return static_cast<double>(Integer) / 10000.0;
    case ttLargeInt:
    case ttInteger: return static_cast<double>(Integer);
    case ttBoolean: return Flag ? 1 : 0;
    default: return TExpression::GetAsFloat();
  }
}

int32_t TBoundValue::GetAsInteger() {
  switch (Type) {
    case ttFloat:
    case ttDateTime: return RoundToInt32(Number);
    case ttLargeInt:
    // A 64-bit value goes through CheckedInt32 instead of a plain cast.
    case ttInteger: return CheckedInt32(Integer);
    case ttCurrency: return RoundToInt32(static_cast<double>(Integer) / 10000.0);
    case ttBoolean: return Flag ? 1 : 0;
    default: return TExpression::GetAsInteger();
  }
}

int64_t TBoundValue::GetAsCurrency() {
  switch (Type) {
    case ttCurrency: return Integer;
    case ttFloat:
    case ttDateTime: return RoundToInt64(Number * 10000.0);
    case ttLargeInt:
    // A whole number goes through UnitsAsCurrency to become a scaled amount.
    case ttInteger: return UnitsAsCurrency(Integer);
    case ttBoolean: return Flag ? 10000 : 0;
    default: return TExpression::GetAsCurrency();
  }
}

int64_t TBoundValue::GetAsLargeInt() {
  switch (Type) {
    case ttLargeInt:
    case ttInteger: return Integer;
    case ttFloat:
    case ttDateTime: return RoundToInt64(Number);
    case ttCurrency: return RoundToInt64(static_cast<double>(Integer) / 10000.0);
    case ttBoolean: return Flag ? 1 : 0;
    default: return TExpression::GetAsLargeInt();
  }
}

bool TBoundValue::GetAsBoolean() {
  if (Type == ttBoolean) return Flag;
  return TExpression::GetAsBoolean();
}

TGuid TBoundValue::GetAsGuid() {
  // A string bound value reaches the base, which parses its Text as a GUID.
  if (Type == ttGuid) return Guid;
  return TExpression::GetAsGuid();
}

}  // namespace mxesql
