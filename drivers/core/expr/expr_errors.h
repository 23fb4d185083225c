// Error numbers of the expression compiler and evaluator.
#pragma once

#include <cstdint>

namespace mxe::driver::expr {

enum ExprErrorNumber : int32_t {
  kExprErrAlias = 6300,                // alias name not found
  kExprErrUnsupportedFunction = 6400,  // function not in the table
  kExprErrLength = 6500,               // scratch in use differs from the result length
  kExprErrParameterCount = 6600,       // number of parameters
  kExprErrType = 6700,                 // operands do not balance, unsupported field type
  kExprErrEvaluation = 6800,           // evaluation error (user function without result)
  kExprErrIncomplete = 6900,           // parenthesis or call left open
  kExprErrMaxParameters = 7000,        // code, operator stack, type stack or scratch exhausted
  kExprErrDelimiters = 7100,           // neither ',' nor ')' after an argument
  kExprErrOperator = 7200,             // unknown operator
  kExprErrDate = 7300,                 // invalid date in CTOD/STOD
  kExprErrParameter = 7400,            // bad operand, unknown field, bad argument
  kExprErrParentheses = 7500,          // missing ')'
  kExprErrStringDelimiter = 7600,      // unterminated literal
  kExprErrTypeMismatch = 7700,         // no variant fits the argument types
  kExprErrNotLogical = 7800,           // a condition that is not logical
  kExprErrOperatorFixed = 7900,        // "=>" or "=<" met and fixed; compiling goes on
};

}  // namespace mxe::driver::expr
