/*
 * Lets later equalities of an OR chain on the same column read that column through the first
 * equality's column node, while ColumnOf looks through either node kind.
 */
#include "shared_column.h"

#include "node_cast.h"

namespace mxesql {
namespace {

// The column an equality compares on its left, as its own node.
TFieldExpr* comparedColumn(TExpression* node) {
  auto* equality = NodeAs<TRelationalOp>(node);
  if (equality == nullptr || equality->Operator != opEq) return nullptr;
  return NodeAs<TFieldExpr>(equality->Left.get());
}

bool sameColumn(TFieldExpr& a, TFieldExpr& b) {
  // Every attribute must match, qualifier and name included, so the same column written two ways
  // is not shared.
  return a.Table == b.Table && a.FieldIndex == b.FieldIndex && a.Scope == b.Scope && a.Sizing == b.Sizing &&
         a.SizingMode == b.SizingMode && a.Qualifier == b.Qualifier && a.Name == b.Name;
}

}  // namespace

TFieldExpr* ColumnOf(TExpression* node) {
  if (auto* shared = NodeAs<TSharedFieldExpr>(node)) return shared->Field;
  return NodeAs<TFieldExpr>(node);
}

void ShareChainColumn(const TBinaryOp& chain, TExpression& operand) {
  if (chain.Operator != opOr || chain.Operands.empty()) return;
  TFieldExpr* column = comparedColumn(&operand);
  TFieldExpr* first = comparedColumn(chain.Operands.front().get());
  if (column == nullptr || first == nullptr || !sameColumn(*column, *first)) return;
  // comparedColumn answers non-null only for a TRelationalOp, so this cast matches the operand's
  // real type.
  static_cast<TRelationalOp&>(operand).Left = std::make_unique<TSharedFieldExpr>(first);
}

}  // namespace mxesql
