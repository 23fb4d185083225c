#include "aggregate_value.h"

#include <algorithm>
#include <cmath>

namespace mxesql {
namespace {

int64_t rounded(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

}  // namespace

int32_t TAggregateValueExpr::GetMaxLen() {
  if (value_->Storage != AggregateValue::Kind::Text) return 0;
  return std::max(value_->MaxLen, static_cast<int32_t>(value_->Text.size()));
}

std::string TAggregateValueExpr::GetAsString() {
  if (value_->Storage == AggregateValue::Kind::Text) return value_->Text;
  return TExpression::GetAsString();
}

double TAggregateValueExpr::GetAsFloat() {
  switch (value_->Storage) {
    case AggregateValue::Kind::Int64:
      return value_->Type == ttCurrency ? static_cast<double>(value_->Integer) / 10000.0
                                        : static_cast<double>(value_->Integer);
    case AggregateValue::Kind::Text: return TExpression::GetAsFloat();
    default: return value_->Number;
  }
}

int32_t TAggregateValueExpr::GetAsInteger() { return static_cast<int32_t>(GetAsLargeInt()); }

int64_t TAggregateValueExpr::GetAsCurrency() {
  switch (value_->Storage) {
    case AggregateValue::Kind::Int64:
      return value_->Type == ttCurrency ? value_->Integer : value_->Integer * 10000;
    case AggregateValue::Kind::Text: return TExpression::GetAsCurrency();
    default: return rounded(value_->Number * 10000.0);
  }
}

int64_t TAggregateValueExpr::GetAsLargeInt() {
  switch (value_->Storage) {
    case AggregateValue::Kind::Int64:
      return value_->Type == ttCurrency ? rounded(static_cast<double>(value_->Integer) / 10000.0) : value_->Integer;
    case AggregateValue::Kind::Text: return TExpression::GetAsLargeInt();
    // A float written into an integer column is rounded, as a literal is.
    default: return rounded(value_->Number);
  }
}

}  // namespace mxesql
