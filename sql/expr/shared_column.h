// Column nodes shared within one OR chain. An IN list becomes a chain of
// equalities on one column, (c = v1) OR (c = v2) ..., and a column node with
// its qualifier and name costs ten times a literal: the later equalities of
// such a chain read the column through a small node that forwards to the
// first equality's own, so that a list of a million values costs memory in
// proportion to its text. The chain owns every operand, so the shared node
// lives as long as the nodes that read it.
#pragma once

#include "column_nodes.h"
#include "operators.h"

namespace mxesql {

class TSharedFieldExpr final : public TExpression {
 public:
  explicit TSharedFieldExpr(TFieldExpr* field) : Field(field) {}
  TExprType GetExprType() override { return Field->GetExprType(); }
  bool GetIsNull() override { return Field->GetIsNull(); }
  int32_t GetMaxLen() override { return Field->GetMaxLen(); }
  std::string GetAsString() override { return Field->GetAsString(); }
  double GetAsFloat() override { return Field->GetAsFloat(); }
  int32_t GetAsInteger() override { return Field->GetAsInteger(); }
  int64_t GetAsCurrency() override { return Field->GetAsCurrency(); }
  int64_t GetAsLargeInt() override { return Field->GetAsLargeInt(); }
  bool GetAsBoolean() override { return Field->GetAsBoolean(); }
  TGuid GetAsGuid() override { return Field->GetAsGuid(); }
  bool IsMemoField() override { return Field->IsMemoField(); }

  TFieldExpr* Field;  // owned by the chain's first operand
};

// The column node `node` reads through, its own or a shared one; null for
// any other node.
TFieldExpr* ColumnOf(TExpression* node);

// Makes `operand`, about to join the OR chain `chain`, read its compared
// column through the chain's first equality when both compare the same
// column of the same table.
void ShareChainColumn(const TBinaryOp& chain, TExpression& operand);

}  // namespace mxesql
