/*
 * Splits a compiled condition into the terms of its AND chains, descending through nested AND
 * nodes in operand order, and recognises terms that equate columns of two different tables.
 */
#include "condition_parts.h"

#include "column_nodes.h"
#include "operators.h"

namespace mxesql {
namespace {

void collect(TExpression* node, std::vector<TExpression*>& terms) {
  auto* chain = dynamic_cast<TBinaryOp*>(node);
  // Any other node, an OR included, stays one whole term.
  if (chain == nullptr || chain->Operator != opAnd) {
    terms.push_back(node);
    return;
  }
  for (const auto& operand : chain->Operands) collect(operand.get(), terms);
}

}  // namespace

std::vector<TExpression*> Conjuncts(TExpression* condition) {
  std::vector<TExpression*> terms;
  if (condition != nullptr) collect(condition, terms);
  return terms;
}

bool AsColumnEquality(TExpression* term, ColumnEquality& equality) {
  auto* relation = dynamic_cast<TRelationalOp*>(term);
  if (relation == nullptr || relation->Operator != opEq) return false;
  auto* left = dynamic_cast<TFieldExpr*>(relation->Left.get());
  auto* right = dynamic_cast<TFieldExpr*>(relation->Right.get());
  // Both sides must be plain columns of different tables; an equality within one table is refused.
  if (left == nullptr || right == nullptr || left->Table == right->Table) return false;
  equality.Left = left;
  equality.Right = right;
  return true;
}

}  // namespace mxesql
