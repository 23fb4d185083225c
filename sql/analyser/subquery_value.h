// The value of a scalar subquery of a select column. The subquery runs once,
// before the scan; row n of the outer result reads row n of the subquery's
// result (its last row for the rows beyond it), through this node, so that
// the value never becomes statement text.
#pragma once

#include <memory>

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

// The qualifier under which column texts name the values of their subqueries.
inline constexpr char kSubqueryQualifier[] = "{SUBQUERY}";

}  // namespace mxesql
