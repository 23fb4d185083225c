#include "column_arithmetic.h"

#include "literals.h"
#include "operators.h"

namespace mxesql {

std::optional<ColumnArithmetic> ColumnArithmetic::Of(TExpression& node) {
  ColumnArithmetic value;
  auto* column = dynamic_cast<TFieldExpr*>(&node);
  if (column == nullptr) {
    auto* operation = dynamic_cast<TBinaryOp*>(&node);
    if (operation == nullptr || operation->Operands.size() != 2) return std::nullopt;
    column = dynamic_cast<TFieldExpr*>(operation->Left());
    const TExprType type = operation->GetExprType();
    const TExprOperator op = operation->Operator;
    if (column == nullptr || column->GetExprType() != type) return std::nullopt;
    if (const auto* literal = dynamic_cast<const TIntegerLiteral*>(operation->Right())) {
      value.integerOperand_ = static_cast<int32_t>(literal->Value);
      value.floatOperand_ = static_cast<double>(literal->Value);
    } else if (const auto* literal = dynamic_cast<const TFloatLiteral*>(operation->Right()); literal != nullptr && type == ttFloat) {
      value.floatOperand_ = literal->Value;
    } else {
      return std::nullopt;
    }
    // Sums, differences and products; quotients and remainders of whole
    // numbers by a divisor other than 0 and -1.
    const bool division = type == ttInteger && (op == opDiv || op == opMod);
    if (!(op == opPlus || op == opMinus || op == opMult || division) ||
        (division && (value.integerOperand_ == 0 || value.integerOperand_ == -1)))
      return std::nullopt;
    value.operation_ = true;
    value.operator_ = op;
  }
  if (column->Table == nullptr) return std::nullopt;
  value.type_ = column->GetExprType();
  if (value.type_ != ttInteger && value.type_ != ttFloat) return std::nullopt;
  value.column_ = column;
  value.table_ = column->Table;
  value.engineTable_ = dynamic_cast<TMxeTable*>(column->Table);
  value.field_ = column->FieldIndex;
  return value;
}

}  // namespace mxesql
