#include "value_width.h"

#include <algorithm>

#include "column_nodes.h"
#include "conditionals.h"
#include "literals.h"
#include "node_cast.h"
#include "operators.h"

namespace mxesql {
namespace {

// The last day the engine's dates reach (31 December 9999) at a time of
// day whose every part takes two digits.
constexpr double kWidestDateTime = 2958465.957638889;

bool fixedLeaf(TExpression& node) {
  return NodeAs<TStringLiteral>(&node) != nullptr || NodeAs<TFloatLiteral>(&node) != nullptr ||
         NodeAs<TIntegerLiteral>(&node) != nullptr || NodeAs<TInt64Literal>(&node) != nullptr ||
         NodeAs<TBooleanLiteral>(&node) != nullptr || NodeAs<TExplicitParamExpr>(&node) != nullptr ||
         typeid(node) == typeid(TBoundValue);
}

bool anyDependsOnRow(const TParameterList* list) {
  if (list == nullptr) return false;
  for (int32_t i = 0; i < list->Count(); ++i)
    if (ValueDependsOnRow(*list->GetParam(i))) return true;
  return false;
}

}  // namespace

bool ValueDependsOnRow(TExpression& node) {
  if (fixedLeaf(node)) return false;
  if (auto* unary = NodeAs<TUnaryOp>(&node)) return ValueDependsOnRow(*unary->Operand);
  if (auto* binary = NodeAs<TBinaryOp>(&node)) {
    for (const auto& operand : binary->Operands)
      if (ValueDependsOnRow(*operand)) return true;
    return false;
  }
  if (auto* relation = NodeAs<TRelationalOp>(&node))
    return ValueDependsOnRow(*relation->Left) || ValueDependsOnRow(*relation->Right);
  // User functions may answer differently each call; LASTIDENTITY follows
  // the inserts.
  if (dynamic_cast<TExfunctionsExpr*>(&node) != nullptr || dynamic_cast<TLastIdentityExpr*>(&node) != nullptr)
    return true;
  if (auto* choice = dynamic_cast<TCaseWhenElseExpr*>(&node))
    return anyDependsOnRow(choice->Args.get()) || anyDependsOnRow(choice->Results.get()) ||
           (choice->Else != nullptr && ValueDependsOnRow(*choice->Else));
  // A function of fixed arguments is fixed; one without arguments reads
  // something of its own (a column, the clock).
  if (auto* function = dynamic_cast<TFunction*>(&node)) return function->ParamCount() == 0 || anyDependsOnRow(function->Args.get());
  return true;
}

int32_t LongestTextOfType(TExprType type) {
  switch (type) {
    case ttString: return 0;
    case ttInteger: return 11;   // -2147483648
    case ttLargeInt: return 20;  // -9223372036854775808
    case ttCurrency: return 21;  // -922337203685477.5808
    case ttFloat: return 22;     // -1.23456789012346E-308: fifteen digits and an exponent
    case ttDateTime: return static_cast<int32_t>(DateTimeText(kWidestDateTime).size());
    case ttBoolean: return 5;    // FALSE
    case ttGuid: return 38;      // braces, 32 digits, four hyphens
  }
  return 0;
}

int32_t WidestText(TExpression& node) {
  const int32_t width = std::max(node.GetMaxLen(), 0);
  if (!ValueDependsOnRow(node)) {
    try {
      return std::max(width, static_cast<int32_t>(node.GetAsString().size()));
    } catch (...) {
      // The value cannot be read as text (a division by zero): every row's
      // read fails the same way, so no width can cut it.
      return width;
    }
  }
  const TExprType type = node.GetExprType();
  return type == ttString ? width : std::max(width, LongestTextOfType(type));
}

}  // namespace mxesql
