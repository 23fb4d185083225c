// The type and operator codes of the expression model, the common type of two
// operands, the result type of an operator, and EExpression, the error every
// node raises for type errors and bad arguments.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mxesql {

// The order matters: the common type of two operands is the smaller code.
enum TExprType : uint8_t {
  ttString = 0,
  ttCurrency = 1,  // 64-bit value times 10000
  ttFloat = 2,
  ttDateTime = 3,  // days since 30 December 1899, time of day as fraction
  ttLargeInt = 4,
  ttInteger = 5,
  ttBoolean = 6,
  ttGuid = 7,
};

enum TExprOperator : uint8_t {
  opNot, opExp, opMult, opDivide, opDiv, opMod, opAnd, opShl, opShr, opPlus,
  opMinus, opOr, opXor, opEq, opNEQ, opLT, opGT, opLTE, opGTE,
};

// "String", "Currency" ... as messages name the types.
const char* ExprTypeName(TExprType type);
// "opNot", "opExp" ... as messages name the operators.
const char* OperatorName(TExprOperator op);

inline TExprType CommonExprType(TExprType a, TExprType b) { return a < b ? a : b; }
// Whether `a relation b` holds for two numbers, `relation` one of opEq to
// opGTE; a value that is not a number equals nothing and differs from all.
// Inline: conditions read without their nodes ask it for every record.
inline bool NumbersRelate(double a, TExprOperator relation, double b) {
  switch (relation) {
    case opEq: return a == b;
    case opNEQ: return a != b;
    case opLT: return a < b;
    case opGT: return a > b;
    case opLTE: return a <= b;
    default: return a >= b;  // opGTE
  }
}
// Raises "Operator %s incompatible with %s" for a pair the operator does not take.
TExprType OperatorResultType(TExprOperator op, TExprType type);

class EExpression : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The messages of EExpression, each with its one or two names filled in.
[[noreturn]] void raiseCannotRead(TExprType type, const char* target);
[[noreturn]] void raiseInternalParserError(int code);
[[noreturn]] void raiseInvalidParameter(const char* function);

}  // namespace mxesql
