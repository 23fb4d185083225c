// The value of a scalar subquery of a select column. The subquery runs once,
// before the scan; row n of the outer result reads row n of the subquery's
// result (its last row for the rows beyond it), through this node, so that
// the value never becomes statement text.
#pragma once

#include <memory>
#include <string>

#include "expression.h"

namespace mxesql {

class TMemResultSet;

class TSubqueryValueExpr : public TExpression {
 public:
  // `values`: the subquery's result; `outer`: the result whose current row
  // number chooses the value. Neither is owned.
  TSubqueryValueExpr(TMemResultSet* values, const std::unique_ptr<TMemResultSet>* outer) : values_(values), outer_(outer) {}
  TExprType GetExprType() override;
  bool GetIsNull() override;
  int32_t GetMaxLen() override;
  std::string GetAsString() override;
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsCurrency() override;
  int64_t GetAsLargeInt() override;
  bool GetAsBoolean() override;
  TGuid GetAsGuid() override;

 private:
  // Positions the subquery's result; false when it has no rows.
  bool position();

  TMemResultSet* values_;
  const std::unique_ptr<TMemResultSet>* outer_;
};

// The qualifiers under which compiled texts name values the statement binds:
// a column's scalar subqueries, the rows of the WHERE clause's subquery
// predicates and a column's aggregates, each followed by its number.
inline constexpr char kSubqueryQualifier[] = "{SUBQUERY}";
inline constexpr char kSubqueryRowsQualifier[] = "{SUBQUERYROWS}";
inline constexpr char kAggregateQualifier[] = "{AGGREGATE}";

// The name of bound value `number` under `qualifier`, as expression text.
inline std::string BoundName(const char* qualifier, size_t number) {
  return std::string("[") + qualifier + "].[" + std::to_string(number) + "]";
}

}  // namespace mxesql
