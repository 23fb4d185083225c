#include "subquery_predicate.h"

#include "column_nodes.h"
#include "operators.h"
#include "result_set.h"

namespace mxesql {

bool TSubqueryRowsExpr::GetAsBoolean() {
  throw EExpression("a subquery stands only on the right of =");
}

ExprPtr TSubqueryRowsExpr::MakePredicate(ExprPtr left, TExprOperator op) {
  if (op != opEq) return nullptr;
  return std::make_unique<TSubqueryPredicateExpr>(rows_, kind_, std::move(left));
}

TSubqueryPredicateExpr::TSubqueryPredicateExpr(TMemResultSet* rows, SubqueryKind kind, ExprPtr left)
    : rows_(rows), kind_(kind) {
  ExprPtr value = std::make_unique<TResultSetFieldExpr>(rows_->Fields.Items(0));
  comparison_ = std::make_unique<TRelationalOp>(opEq, std::move(left), std::move(value));
}

bool TSubqueryPredicateExpr::GetAsBoolean() {
  const int32_t count = rows_->GetRecordCount();
  int32_t matches = 0;
  for (int32_t row = 1; row <= count; ++row) {
    rows_->SetRecNo(row);
    if (!comparison_->GetAsBoolean()) {
      if (kind_ == SubqueryKind::All) return false;
      continue;
    }
    ++matches;
    if (kind_ != SubqueryKind::All) break;
  }
  switch (kind_) {
    case SubqueryKind::NotIn: return matches == 0;
    case SubqueryKind::All: return matches == count;
    default: return matches > 0;
  }
}

}  // namespace mxesql
