// The value of one aggregate for the group being finished. Aggregation sets
// it before it reads the columns that use the aggregate, so that a column
// such as SUM(A) / COUNT(*) is compiled once and read once per group, and
// its values never pass through text.
#pragma once

#include <cstdint>
#include <string>

#include "expression.h"

namespace mxesql {

struct AggregateValue {
  enum class Kind { Float, Int64, Text };
  TExprType Type = ttFloat;  // the type the column sees
  Kind Storage = Kind::Float;
  double Number = 0;
  int64_t Integer = 0;  // currency scaled by 10000
  std::string Text;
  int32_t MaxLen = 0;  // of a text value: the width of the argument
  bool Days = false;   // the least or greatest of days (of a date field or a DATE)
};

class TAggregateValueExpr final : public TExpression {
 public:
  explicit TAggregateValueExpr(const AggregateValue* value) : value_(value) {}
  const AggregateValue& Value() const { return *value_; }
  TExprType GetExprType() override { return value_->Type; }
  bool GetIsNull() override { return value_->Storage == AggregateValue::Kind::Text && value_->Text.empty(); }
  int32_t GetMaxLen() override;
  std::string GetAsString() override;
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsCurrency() override;
  int64_t GetAsLargeInt() override;
  bool GetAsBoolean() override { return GetAsFloat() != 0; }

 private:
  const AggregateValue* value_;
};

}  // namespace mxesql
