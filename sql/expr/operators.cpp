/*
 * Evaluates the unary, binary and relational operator nodes of an expression tree. Integer
 * arithmetic wraps at 32 or 64 bits like the processor, through the wrap helpers and integerOp,
 * while float division and power raise errors for inputs they cannot take. A TBinaryOp holds two
 * or more operands of one operator and their CommonType, and each typed getter switches on
 * GetExprType either to compute in that type or to convert the result of another getter. A
 * TRelationalOp settles its comparison domain, its null flags and any integer literal on the right
 * on its first evaluation, compares integers and floats inline, and passes the other domains to
 * compareOthers.
 */
#include "operators.h"

#include <cmath>
#include <cstring>

#include "literals.h"
#include "math_functions.h"
#include "number_format.h"
#include "number_range.h"
#include "sort_list.h"
#include "text_collation.h"

namespace mxesql {
namespace {

// 32- and 64-bit arithmetic that wraps like the processor's.
int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int64_t wrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t wrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t wrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

template <typename T>
T integerOp(TExprOperator op, T left, T right, unsigned shiftMask) {
  using U = std::make_unsigned_t<T>;
  // shiftMask keeps a shift count in range: a 32-bit 1 shifted by 33 is masked to 1 and gives 2.
  switch (op) {
    case opMult: return wrapMul(left, right);
    case opDiv:
    case opMod:
      if (right == 0) raiseDivisionByZero();
      // The one quotient that does not fit wraps, as the processor's does.
      if (right == -1) return op == opDiv ? wrapSub(T{0}, left) : T{0};
      return op == opDiv ? left / right : left % right;
    case opAnd: return left & right;
    case opOr: return left | right;
    case opXor: return left ^ right;
    case opShl: return static_cast<T>(static_cast<U>(left) << (static_cast<unsigned>(right) & shiftMask));
    case opShr: return static_cast<T>(static_cast<U>(left) >> (static_cast<unsigned>(right) & shiftMask));
    case opPlus: return wrapAdd(left, right);
    case opMinus: return wrapSub(left, right);
    // Operators without an integer meaning raise.
    default: raiseInternalParserError(12);
  }
}

double checkedQuotient(double left, double right) {
  if (right == 0) {
    // 0/0 and NaN/0 are invalid operations; any other value over zero is a division by zero.
    if (left == 0 || std::isnan(left)) raiseInvalidFloatOperation();
    throw EExpression("Floating point division by zero");
  }
  return left / right;
}

double power(double base, double exponent) {
  // Same rule as POWER: only a positive base, since the power is taken through the logarithm.
  if (!(base > 0)) raiseInvalidFloatOperation();
  return std::exp(exponent * std::log(base));
}

}  // namespace

void raiseDivisionByZero() { throw EExpression("Division by zero"); }
void raiseInvalidFloatOperation() { throw EExpression("Invalid floating point operation"); }

// Texts compare by collation, case-sensitively.
int CompareTexts(const std::string& a, const std::string& b) { return collateTexts(a, b, CaseSensitiveCompare); }

// The first 4, 2 and 2 bytes are read as signed integers in host byte order and compared as
// numbers, then the last eight bytes one by one.
int CompareGuids(const TGuid& a, const TGuid& b) {
  auto sign = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  int32_t a1, b1;
  int16_t a2, b2, a3, b3;
  std::memcpy(&a1, a.data(), 4), std::memcpy(&b1, b.data(), 4);
  std::memcpy(&a2, a.data() + 4, 2), std::memcpy(&b2, b.data() + 4, 2);
  std::memcpy(&a3, a.data() + 6, 2), std::memcpy(&b3, b.data() + 6, 2);
  if (int c = sign(a1, b1)) return c;
  if (int c = sign(a2, b2)) return c;
  if (int c = sign(a3, b3)) return c;
  for (size_t i = 8; i < 16; ++i)
    if (int c = sign(a[i], b[i])) return c;
  return 0;
}

// Unary operators.

TUnaryOp::TUnaryOp(TExprOperator op, ExprPtr operand) : Operand(std::move(operand)), Operator(op) {
  // Only NOT, plus and minus are taken as unary.
  if (op != opNot && op != opPlus && op != opMinus)
    throw EExpression(std::string(OperatorName(op)) + " is not simple unary operator");
  // The operand's type is fixed at construction and decides what NOT means below.
  OperandType = Operand->GetExprType();
}

bool TUnaryOp::GetIsNull() {
  // Numbers and truth values always have a text.
  return GetExprType() == ttString ? TExpression::GetIsNull() : false;
}

std::string TUnaryOp::GetAsString() {
  if (Operator == opPlus) return Operand->GetAsString();
  return TExpression::GetAsString();
}

double TUnaryOp::GetAsFloat() {
  switch (Operator) {
    case opPlus: return Operand->GetAsFloat();
    case opMinus: return -Operand->GetAsFloat();
    default: return TExpression::GetAsFloat();
  }
}

int32_t TUnaryOp::GetAsInteger() {
  switch (Operator) {
    case opPlus: return Operand->GetAsInteger();
    // Negation wraps, so the lowest 32-bit value stays itself.
    case opMinus: return wrapSub(0, Operand->GetAsInteger());
    default:
      // NOT of an integer is its bit complement: 5 gives -6; of a truth value it gives 0 or 1.
      if (OperandType == ttInteger) return ~Operand->GetAsInteger();
      if (OperandType == ttBoolean) return Operand->GetAsBoolean() ? 0 : 1;
      raiseInternalParserError(6);
  }
}

int64_t TUnaryOp::GetAsCurrency() {
  switch (Operator) {
    case opPlus: return Operand->GetAsCurrency();
    case opMinus: return wrapSub(int64_t{0}, Operand->GetAsCurrency());
    default:
      // NOT of a truth value read as currency: false gives one unit, 10000.
      if (OperandType == ttBoolean) return Operand->GetAsBoolean() ? 0 : 10000;
      raiseInternalParserError(6);
  }
}

int64_t TUnaryOp::GetAsLargeInt() {
  switch (Operator) {
    case opPlus: return Operand->GetAsLargeInt();
    case opMinus: return wrapSub(int64_t{0}, Operand->GetAsLargeInt());
    default:
      if (OperandType == ttBoolean) return Operand->GetAsBoolean() ? 0 : 1;
      // The complement of a 64-bit operand, as for the 32-bit one.
      if (OperandType == ttLargeInt || OperandType == ttInteger) return ~Operand->GetAsLargeInt();
      raiseInternalParserError(6);
  }
}

bool TUnaryOp::GetAsBoolean() {
  if (Operator == opNot) return !Operand->GetAsBoolean();
  return TExpression::GetAsBoolean();
}

// Binary operators.

TBinaryOp::TBinaryOp(TExprOperator op, ExprPtr left, ExprPtr right) : Operator(op) {
  // Accepts exactly the enumerators from opExp to opXor, so that range must hold every binary
  // operator.
  if (op < opExp || op > opXor) throw EExpression(std::string(OperatorName(op)) + " is not a simple binary operator");
  CommonType = CommonExprType(left->GetExprType(), right->GetExprType());
  Operands.push_back(std::move(left));
  Operands.push_back(std::move(right));
}

void TBinaryOp::settleType() {
  type_ = OperatorResultType(Operator, CommonType);  // raises for operands it cannot take
  // Only the right literal of a two-operand node is cached; AppendOperand clears typeKnown_, so
  // type and literal are settled again.
  const auto* literal = Operands.size() == 2 ? dynamic_cast<const TIntegerLiteral*>(Right()) : nullptr;
  rightConstant_ = literal != nullptr;
  if (literal != nullptr) rightValue_ = static_cast<int32_t>(literal->Value);
  typeKnown_ = true;
}

void TBinaryOp::AppendOperand(ExprPtr operand) {
  CommonType = CommonExprType(CommonType, operand->GetExprType());
  typeKnown_ = false;
  Operands.push_back(std::move(operand));
}

bool TBinaryOp::GetIsNull() { return GetExprType() == ttString ? GetAsString().empty() : false; }

// The widths of all operands add up, the bound of a concatenation.
int32_t TBinaryOp::GetMaxLen() {
  int32_t width = 0;
  for (const auto& operand : Operands) width += operand->GetMaxLen();
  return width;
}

std::string TBinaryOp::GetAsString() {
  switch (GetExprType()) {
    case ttString: {
      if (Operator != opPlus) raiseInternalParserError(10);
      // The left text is built first and the right appended, so a long chain
      // of concatenations grows one text instead of copying it at each step.
      std::string text = Left()->GetAsString();
      text += Right()->GetAsString();
      return text;
    }
    // Currency text through the pattern "#.#": 3 shows "3", 12.5 shows "12.5", 0 shows "0", with
    // at most one decimal place.
    case ttCurrency: return FormatFloatPattern("#.#", static_cast<double>(GetAsCurrency()) / 10000.0);
    case ttFloat: return FloatText(GetAsFloat());
    case ttDateTime: return DateTimeText(GetAsFloat());
    case ttLargeInt: return std::to_string(GetAsLargeInt());
    case ttInteger: return std::to_string(GetAsInteger());
    case ttBoolean: return BooleanText(GetAsBoolean());
    default: return TExpression::GetAsString();
  }
}

double TBinaryOp::GetAsFloat() {
  switch (GetExprType()) {
    case ttFloat:
    case ttDateTime: {
      // Float arithmetic reads only the first two operands.
      const double left = Left()->GetAsFloat(), right = Right()->GetAsFloat();
      switch (Operator) {
        case opExp: return power(left, right);
        case opMult: return left * right;
        case opDivide: return checkedQuotient(left, right);
        case opPlus: return left + right;
        case opMinus: return left - right;
        default: raiseInternalParserError(11);
      }
    }
    case ttInteger: return GetAsInteger();
    case ttBoolean: return GetAsBoolean() ? 1 : 0;
    case ttCurrency: return static_cast<double>(GetAsCurrency()) / 10000.0;
    case ttLargeInt: return static_cast<double>(GetAsLargeInt());
    default: return TExpression::GetAsFloat();
  }
}

int64_t TBinaryOp::GetAsCurrency() {
  switch (GetExprType()) {
    case ttCurrency: {
      // Each operand is evaluated once: evaluating it again for a sum would
      // double the work at every level of a nested expression.
      const int64_t a = Left()->GetAsCurrency(), b = Right()->GetAsCurrency();
      const double left = static_cast<double>(a), right = static_cast<double>(b);
      switch (Operator) {
        // Both factors carry the 10000 scale, so one division restores it: 1.5 × 2 is 15000 ×
        // 20000 / 10000 = 30000.
        case opMult: return RoundToInt64(left * right / 10000.0);
        // The quotient of scaled values is unscaled and is scaled back: 3 / 2 is 30000 / 20000 =
        // 1.5, giving 15000.
        case opDivide: return RoundToInt64(checkedQuotient(left, right) * 10000.0);
        case opPlus: return wrapAdd(a, b);
        case opMinus: return wrapSub(a, b);
        case opExp: return RoundToInt64(power(left / 10000.0, right / 10000.0) * 10000.0);
        default: raiseInternalParserError(11);
      }
    }
    case ttBoolean: return GetAsBoolean() ? 10000 : 0;
    case ttFloat:
    case ttDateTime: return RoundToInt64(GetAsFloat() * 10000.0);
    // Widened before the multiplication, so the largest 32-bit values cannot overflow.
    case ttInteger: return int64_t{GetAsInteger()} * 10000;
    case ttLargeInt: return UnitsAsCurrency(GetAsLargeInt());
    default: return TExpression::GetAsCurrency();
  }
}

int32_t TBinaryOp::GetAsInteger() {
  switch (GetExprType()) {
    case ttInteger: {
      // More than two operands fold left to right through integerOp.
      if (Operands.size() > 2) {
        int32_t value = Operands[0]->GetAsInteger();
        for (size_t i = 1; i < Operands.size(); ++i) value = integerOp(Operator, value, Operands[i]->GetAsInteger(), 31);
        return value;
      }
      // The cached literal spares a call on the right operand at each evaluation.
      const int32_t left = Left()->GetAsInteger(), right = rightConstant_ ? rightValue_ : Right()->GetAsInteger();
      // The usual arithmetic of a condition here, the rest in integerOp.
      switch (Operator) {
        case opPlus: return wrapAdd(left, right);
        case opMinus: return wrapSub(left, right);
        case opMult: return wrapMul(left, right);
        case opMod:
          // Zero and -1 divisors go on to integerOp for the error and the wrap.
          if (right != 0 && right != -1) return left % right;
          return integerOp(Operator, left, right, 31);
        default: return integerOp(Operator, left, right, 31);
      }
    }
    case ttBoolean: return GetAsBoolean() ? 1 : 0;
    case ttLargeInt: return CheckedInt32(GetAsLargeInt());
    case ttFloat:
    // Raises when the rounded value does not fit 32 bits.
    case ttDateTime: return RoundToInt32(GetAsFloat());
    default: return 0;
  }
}

int64_t TBinaryOp::GetAsLargeInt() {
  switch (GetExprType()) {
    case ttLargeInt: {
      int64_t value = Operands[0]->GetAsLargeInt();
      // Shifts take the low byte of the right operand, then its count modulo 64.
      for (size_t i = 1; i < Operands.size(); ++i) value = integerOp(Operator, value, Operands[i]->GetAsLargeInt(), 63);
      return value;
    }
    case ttBoolean: return GetAsBoolean() ? 1 : 0;
    case ttInteger: return GetAsInteger();
    case ttFloat:
    case ttDateTime: return RoundToInt64(GetAsFloat());
    default: return 0;
  }
}

bool TBinaryOp::GetAsBoolean() {
  switch (Operator) {
    // AND stops at the first false operand and OR at the first true; XOR reads them all and is
    // true for an odd count of true ones.
    case opAnd:
      for (const auto& operand : Operands)
        if (!operand->GetAsBoolean()) return false;
      return true;
    case opOr:
      for (const auto& operand : Operands)
        if (operand->GetAsBoolean()) return true;
      return false;
    case opXor: {
      bool value = false;
      for (const auto& operand : Operands) value = value != operand->GetAsBoolean();
      return value;
    }
    default: raiseInternalParserError(13);
  }
}

// Relational operators.

TRelationalOp::TRelationalOp(TExprOperator op, ExprPtr left, ExprPtr right)
    : Left(std::move(left)), Right(std::move(right)), Operator(op) {
  if (op < opEq || op > opGTE) throw EExpression(std::string(OperatorName(op)) + " is not relational operator");
}

bool TRelationalOp::GetAsBoolean() {
  // Once the flags are settled, a null operand on a side that may be null makes the comparison
  // false, <> included.
  if ((leftMayBeNull_ && Left->GetIsNull()) || (rightMayBeNull_ && Right->GetIsNull())) return false;
  if (!domainKnown_) {
    // Settled once; the cached domain and literal serve every later row.
    domain_ = CommonExprType(Left->GetExprType(), Right->GetExprType());
    leftMayBeNull_ = Left->MayBeNull();
    rightMayBeNull_ = Right->MayBeNull();
    const auto* literal = domain_ == ttInteger ? dynamic_cast<const TIntegerLiteral*>(Right.get()) : nullptr;
    rightConstant_ = literal != nullptr;
    if (literal != nullptr) rightValue_ = static_cast<int32_t>(literal->Value);
    domainKnown_ = true;
  }
  // Numbers, the comparisons of every row of a scan, here; the rest apart.
  if (domain_ == ttInteger) {
    if (rightConstant_) return holds(sign(Left->GetAsInteger(), rightValue_));
    return holds(sign(Left->GetAsInteger(), Right->GetAsInteger()));
  }
  if (domain_ == ttFloat || domain_ == ttDateTime) {
    const double a = Left->GetAsFloat(), b = Right->GetAsFloat();
    // With a NaN side only <> holds.
    if (std::isnan(a) || std::isnan(b)) return Operator == opNEQ;
    return holds(sign(a, b));
  }
  return compareOthers();
}

bool TRelationalOp::compareOthers() {
  int order = 0;
  switch (domain_) {
    case ttString: order = CompareTexts(Left->GetAsString(), Right->GetAsString()); break;
    case ttCurrency: order = sign(Left->GetAsCurrency(), Right->GetAsCurrency()); break;
    case ttLargeInt: order = sign(Left->GetAsLargeInt(), Right->GetAsLargeInt()); break;
    case ttBoolean:
      if (Operator != opEq && Operator != opNEQ)
        throw EExpression(std::string("cannot apply ") + OperatorName(Operator) + " to boolean operands");
      // Truth values only compare for equality, as order 0 or 1.
      order = Left->GetAsBoolean() == Right->GetAsBoolean() ? 0 : 1;
      break;
    case ttGuid: order = CompareGuids(Left->GetAsGuid(), Right->GetAsGuid()); break;
    default: break;  // numbers, compared in GetAsBoolean
  }
  return holds(order);
}

bool TRelationalOp::holds(int order) const {
  switch (Operator) {
    case opEq: return order == 0;
    case opNEQ: return order != 0;
    case opLT: return order < 0;
    case opGT: return order > 0;
    case opLTE: return order <= 0;
    // The default branch serves opGTE.
    default: return order >= 0;
  }
}

}  // namespace mxesql
