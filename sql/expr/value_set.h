// A set of values that a comparison tests one value against, such as the
// rows of a subquery. The expression builder turns "value = set" into the
// predicate the set makes, so that the set's values are compared as values
// and never become text of the condition.
#pragma once

#include "expression.h"

namespace mxesql {

class TValueSetExpr : public TExpression {
 public:
  TExprType GetExprType() override { return ttBoolean; }
  int32_t GetMaxLen() override { return 0; }
  // The predicate "left op set", taking `left` over; null when the set takes
  // no comparison of that kind.
  virtual ExprPtr MakePredicate(ExprPtr left, TExprOperator op) = 0;
};

}  // namespace mxesql
