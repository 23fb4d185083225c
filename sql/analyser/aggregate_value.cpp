/*
 * Reads an aggregate's finished value in whatever type the column asks for, taking it from the one
 * store its Kind selects. Int64 storage holds currency scaled by 10000, and a text value is
 * converted by the general TExpression conversions.
 */
#include "aggregate_value.h"

#include <algorithm>
#include <cmath>

#include "number_range.h"

namespace mxesql {
int32_t TAggregateValueExpr::GetMaxLen() {
  if (value_->Storage != AggregateValue::Kind::Text) return 0;
  // The width is at least the argument's width, and more when the value itself is longer.
  return std::max(value_->MaxLen, static_cast<int32_t>(value_->Text.size()));
}

std::string TAggregateValueExpr::GetAsString() {
  if (value_->Storage == AggregateValue::Kind::Text) return value_->Text;
  return TExpression::GetAsString();
}

double TAggregateValueExpr::GetAsFloat() {
  switch (value_->Storage) {
    case AggregateValue::Kind::Int64:
      // Currency is kept scaled by 10000, so a stored 12345 reads as 1.2345.
      return value_->Type == ttCurrency ? static_cast<double>(value_->Integer) / 10000.0
                                        : static_cast<double>(value_->Integer);
    case AggregateValue::Kind::Text: return TExpression::GetAsFloat();
    default: return value_->Number;
  }
}

int32_t TAggregateValueExpr::GetAsInteger() { return CheckedInt32(GetAsLargeInt()); }

int64_t TAggregateValueExpr::GetAsCurrency() {
  switch (value_->Storage) {
    case AggregateValue::Kind::Int64:
      // A plain integer is scaled up to currency units, so 3 becomes 30000.
      return value_->Type == ttCurrency ? value_->Integer : value_->Integer * 10000;
    case AggregateValue::Kind::Text: return TExpression::GetAsCurrency();
    default: return RoundedInt64(value_->Number * 10000.0);
  }
}

int64_t TAggregateValueExpr::GetAsLargeInt() {
  switch (value_->Storage) {
    case AggregateValue::Kind::Int64:
      // Currency units go back to whole units and are rounded; a stored 25000 reads as 2.5 before
      // rounding.
      return value_->Type == ttCurrency ? RoundedInt64(static_cast<double>(value_->Integer) / 10000.0) : value_->Integer;
    case AggregateValue::Kind::Text: return TExpression::GetAsLargeInt();
    // A float written into an integer column is rounded, as a literal is.
    default: return RoundedInt64(value_->Number);
  }
}

}  // namespace mxesql
