// Calls of user functions: the rows the frame loaded from the user-function
// file. Each argument is passed as a pointer (texts as zero-terminated copies,
// logicals as a 32-bit integer, numbers and julian dates as a double); the
// function returns a pointer to its result of the row's result type:
//   extern "C" const void* f(const void* arg1, const void* arg2, const void* arg3);
#include <algorithm>
#include <cstring>
#include <string>

#include "base/driver_context.h"
#include "expr/expr_errors.h"
#include "expr/expression_table.h"
#include "expr/functions.h"

namespace mxe::driver::expr {

namespace {

using Function0 = const void* (*)();
using Function1 = const void* (*)(const void*);
using Function2 = const void* (*)(const void*, const void*);
using Function3 = const void* (*)(const void*, const void*, const void*);

struct Argument {
  std::string text;  // 'C' and 'D', zero-terminated by std::string
  double number = 0;
  int32_t logical = 0;
};

}  // namespace

void fnUser(EvalContext& context, Cell* cell) {
  const auto& rows = driverContext().userFunctions.rows;
  const size_t slot = size_t(cell->opcode - kFirstUserRow);
  if (cell->opcode < kFirstUserRow || slot >= rows.size()) {
    reportExprError(context.task, kExprErrUnsupportedFunction);
    cell->fail();
    return;
  }
  const UserFunction& function = rows[slot];
  Argument arguments[3];
  const void* pointers[3] = {};
  for (int i = 0; i < function.argCount && i < 3; ++i) {
    const Cell& argument = cell[i];
    Argument& copy = arguments[i];
    switch (function.argTypes[size_t(i)]) {
      case 'C': case 'D':
        copy.text.assign(argument.text());
        pointers[i] = copy.text.c_str();
        break;
      case 'L':
        copy.logical = argument.logical();
        pointers[i] = &copy.logical;
        break;
      default:
        copy.number = argument.number();
        pointers[i] = &copy.number;
    }
  }
  void* address = function.functionByArgCount[size_t(function.argCount)];
  const void* result = nullptr;
  switch (function.argCount) {
    case 0: result = reinterpret_cast<Function0>(address)(); break;
    case 1: result = reinterpret_cast<Function1>(address)(pointers[0]); break;
    case 2: result = reinterpret_cast<Function2>(address)(pointers[0], pointers[1]); break;
    default: result = reinterpret_cast<Function3>(address)(pointers[0], pointers[1], pointers[2]); break;
  }
  if (!result) {
    reportExprError(context.task, kExprErrEvaluation, function.name, true);
    cell->fail();
    return;
  }
  switch (function.resultType) {
    case 'L': {
      int32_t v;
      std::memcpy(&v, result, 4);
      if (!context.reserve(cell, 4)) return;
      std::memcpy(cell->data, &v, 4);
      cell->length = 4;
      break;
    }
    case 'N': case 'd': {
      double v;
      std::memcpy(&v, result, 8);
      if (!context.reserve(cell, 8)) return;
      std::memcpy(cell->data, &v, 8);
      cell->length = 8;
      break;
    }
    default: {
      // The text is read no further than the free scratch space can hold.
      const char* text = static_cast<const char*>(result);
      const size_t length = strnlen(text, size_t(context.freeBytes) + 1);
      if (!context.reserve(cell, int64_t(length))) return;
      std::memcpy(cell->data, text, length);
      cell->length = int32_t(length);
    }
  }
  cell->type = function.resultType;
  cell->blank = 0;
}

}  // namespace mxe::driver::expr
