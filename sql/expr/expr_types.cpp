/*
 * Names the type and operator codes for messages, decides the result type of an operator applied
 * to one operand type, and raises the expression errors with their fixed texts. OperatorResultType
 * is the type check: each operator accepts a set of types and either keeps the type, turns it into
 * Float or String, or throws EExpression through the shared incompatible lambda. The raise helpers
 * never return.
 */
#include "expr_types.h"

namespace mxesql {

const char* ExprTypeName(TExprType type) {
  static const char* const kNames[] = {"String", "Currency", "Float", "DateTime", "Int64", "Integer", "Boolean", "GUID"};
  // The table follows the enum order, so a code is its own index; ttGuid is the last code, and any
  // larger byte gives "Unknown" instead of reading past the table.
  return type <= ttGuid ? kNames[type] : "Unknown";
}

const char* OperatorName(TExprOperator op) {
  static const char* const kNames[] = {"opNot",    "opExp", "opMult", "opDivide", "opDiv", "opMod", "opAnd",
                                       "opShl",    "opShr", "opPlus", "opMinus",  "opOr",  "opXor", "opEq",
                                       "opNEQ",    "opLT",  "opGT",   "opLTE",    "opGTE"};
  // opGTE is the last operator, so codes 0 to 18 index the 19 names directly.
  return op <= opGTE ? kNames[op] : "opUnknown";
}

TExprType OperatorResultType(TExprOperator op, TExprType type) {
  // Declared to return TExprType so every branch can write return incompatible(); it always
  // throws, naming both the operator and the operand type.
  const auto incompatible = [&]() -> TExprType {
    throw EExpression(std::string("Operator ") + OperatorName(op) + " incompatible with " + ExprTypeName(type));
  };
  switch (op) {
    case opNot:
      if (type == ttInteger || type == ttBoolean) return type;
      return incompatible();
    case opExp:
    case opDivide:
      if (type == ttCurrency || type == ttFloat) return type;
      // Exponent and real division of whole numbers read as Float: Integer with opDivide gives
      // ttFloat, not a whole number.
      if (type == ttLargeInt || type == ttInteger) return ttFloat;
      return incompatible();
    case opMult:
      if (type == ttCurrency || type == ttFloat || type == ttLargeInt || type == ttInteger) return type;
      return incompatible();
    case opAnd:
    case opOr:
    case opXor:
      if (type == ttLargeInt || type == ttInteger || type == ttBoolean) return type;
      return incompatible();
    case opDiv:
    case opMod:
    case opShl:
    case opShr:
      if (type == ttLargeInt || type == ttInteger) return type;
      return incompatible();
    case opPlus:
      // Plus on GUIDs yields text, so the result is String; every type but Boolean and GUID keeps
      // its own type, String and DateTime included.
      if (type == ttGuid) return ttString;
      if (type == ttBoolean) return incompatible();
      return type;
    case opMinus:
      if (type == ttString || type == ttBoolean || type == ttGuid) return incompatible();
      return type;
    // The relations opEq to opGTE fall here and throw as well.
    default: return incompatible();
  }
}

void raiseCannotRead(TExprType type, const char* target) {
  throw EExpression(std::string("Cannot read ") + ExprTypeName(type) + " as " + target);
}

void raiseInternalParserError(int code) { throw EExpression("Internal parser error. Code " + std::to_string(code)); }

void raiseInvalidParameter(const char* function) { throw EExpression(std::string("Invalid parameter to ") + function); }

}  // namespace mxesql
