// Unary, binary and relational operator nodes. A chain of one logical
// operator (a OR b OR c ...) is one node with all its operands, read left to
// right with the same short-circuit as nested pairs: conditions of a hundred
// thousand terms are neither a deep tree to read nor to free. The types of
// a node's operands are settled when the node is built, so a node works out
// its own type, and a comparison the type it compares in, once.
#pragma once

#include "expression.h"

namespace mxesql {

class TUnaryOp final : public TExpression {
 public:
  // Raises "%s is not simple unary operator" for anything but NOT, + and -.
  TUnaryOp(TExprOperator op, ExprPtr operand);
  TExprType GetExprType() override {
    if (!typeKnown_) {
      type_ = OperatorResultType(Operator, OperandType);  // raises for an operand it cannot take
      typeKnown_ = true;
    }
    return type_;
  }
  bool GetIsNull() override;
  bool MayBeNull() override { return GetExprType() == ttString; }
  int32_t GetMaxLen() override { return 0; }
  std::string GetAsString() override;
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsCurrency() override;
  int64_t GetAsLargeInt() override;
  bool GetAsBoolean() override;

  ExprPtr Operand;
  TExprType OperandType;
  TExprOperator Operator;

 private:
  TExprType type_ = ttString;
  bool typeKnown_ = false;
};

class TBinaryOp final : public TExpression {
 public:
  // Raises "%s is not a simple binary operator" for a code outside 1 to 12.
  TBinaryOp(TExprOperator op, ExprPtr left, ExprPtr right);
  // Appends a further operand of a logical chain (AND, OR, XOR only).
  void AppendOperand(ExprPtr operand);
  bool IsChainOf(TExprOperator op) const { return Operator == op && (op == opAnd || op == opOr || op == opXor); }

  TExprType GetExprType() override {
    if (!typeKnown_) settleType();
    return type_;
  }
  bool GetIsNull() override;
  bool MayBeNull() override { return GetExprType() == ttString; }
  int32_t GetMaxLen() override;
  std::string GetAsString() override;
  double GetAsFloat() override;
  int32_t GetAsInteger() override;
  int64_t GetAsCurrency() override;
  int64_t GetAsLargeInt() override;
  bool GetAsBoolean() override;

  TExpression* Left() const { return Operands.front().get(); }
  TExpression* Right() const { return Operands[1].get(); }

  std::vector<ExprPtr> Operands;  // two, or more for a logical chain
  TExprOperator Operator;
  TExprType CommonType;

 private:
  TExprType type_ = ttString;
  bool typeKnown_ = false;
  // An integer literal as the right operand of two, read with the type: the
  // arithmetic of a condition on a column (ID MOD 10) then makes one call
  // per row instead of two.
  bool rightConstant_ = false;
  int32_t rightValue_ = 0;
  void settleType();
};

class TRelationalOp final : public TExpression {
 public:
  // Raises "%s is not relational operator" for a code outside 13 to 18.
  TRelationalOp(TExprOperator op, ExprPtr left, ExprPtr right);
  TExprType GetExprType() override { return ttBoolean; }
  bool GetIsNull() override { return false; }
  bool MayBeNull() override { return false; }
  int32_t GetMaxLen() override { return 0; }
  std::string GetAsString() override { return BooleanText(GetAsBoolean()); }
  double GetAsFloat() override { return GetAsBoolean() ? 1 : 0; }
  int32_t GetAsInteger() override { return GetAsBoolean() ? 1 : 0; }
  int64_t GetAsLargeInt() override { return GetAsBoolean() ? 1 : 0; }
  int64_t GetAsCurrency() override { return GetAsBoolean() ? 10000 : 0; }
  bool GetAsBoolean() override;

  ExprPtr Left;
  ExprPtr Right;
  TExprOperator Operator;

 private:
  TExprType domain_ = ttString;
  bool domainKnown_ = false;
  // Whether each side's null state must be asked (all the rows until the
  // first has settled the types).
  bool leftMayBeNull_ = true, rightMayBeNull_ = true;
  // An integer literal on the right of an integer comparison, read once:
  // the comparison of a column or an expression with a constant.
  bool rightConstant_ = false;
  int32_t rightValue_ = 0;
  // The comparison of strings, currencies, large integers, truth values and
  // GUIDs.
  [[gnu::noinline]] bool compareOthers();
  // Whether the operator holds for `order` (below, equal to or above 0).
  bool holds(int order) const;
  template <typename T>
  static int sign(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
  }
};

// Orders two texts as every string comparison of the engine does: with case
// when CaseSensitiveCompare is set, ignoring it otherwise.
int CompareTexts(const std::string& a, const std::string& b);
// The GUID order: first field, the two 16-bit fields, then the last bytes.
int CompareGuids(const TGuid& a, const TGuid& b);

// Errors of arithmetic that the expression model passes on unchanged.
[[noreturn]] void raiseDivisionByZero();
[[noreturn]] void raiseInvalidFloatOperation();

}  // namespace mxesql
