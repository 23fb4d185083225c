// The subquery predicates of a WHERE clause: x IN (subquery), x NOT IN
// (subquery), x = ANY (subquery) and x = ALL (subquery). The subquery runs
// once, before the scan; for each row of the scan the predicate compares x
// with the values of the subquery's first column through the expression
// model's own equality, so that no stored value ever becomes statement text.
#pragma once

#include <cstdint>

#include "value_set.h"

namespace mxesql {

class TMemResultSet;

enum class SubqueryKind : int32_t { In = 0, NotIn = 1, Any = 2, All = 3 };

// The rows of one subquery as the WHERE text names them, until the builder
// makes the predicate of the comparison it stands in.
class TSubqueryRowsExpr : public TValueSetExpr {
 public:
  TSubqueryRowsExpr(TMemResultSet* rows, SubqueryKind kind) : rows_(rows), kind_(kind) {}
  bool GetAsBoolean() override;
  // Only "=" takes a subquery; null for every other operator.
  ExprPtr MakePredicate(ExprPtr left, TExprOperator op) override;

 private:
  TMemResultSet* rows_;
  SubqueryKind kind_;
};

class TSubqueryPredicateExpr : public TExpression {
 public:
  // `rows`: the subquery's result (not owned); `left`: the tested value.
  TSubqueryPredicateExpr(TMemResultSet* rows, SubqueryKind kind, ExprPtr left);
  TExprType GetExprType() override { return ttBoolean; }
  bool GetIsNull() override { return false; }
  int32_t GetMaxLen() override { return 0; }
  std::string GetAsString() override { return BooleanText(GetAsBoolean()); }
  double GetAsFloat() override { return GetAsBoolean() ? 1 : 0; }
  int32_t GetAsInteger() override { return GetAsBoolean() ? 1 : 0; }
  // IN and = ANY: some row equals; NOT IN: no row equals (also without
  // rows); = ALL: every row equals (also without rows).
  bool GetAsBoolean() override;

 private:
  TMemResultSet* rows_;
  SubqueryKind kind_;
  ExprPtr comparison_;  // left = the subquery's value in its current row
};

}  // namespace mxesql
