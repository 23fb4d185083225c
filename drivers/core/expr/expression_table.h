// The expression table: 237 rows of operand kinds, constants, operators,
// built-in functions and user-function slots. A row's number is the opcode a
// code block stores; rows with one id are variants of one operator or
// function by argument types. The query optimiser reads the class column.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace mxe::driver::expr {

struct Cell;
class EvalContext;

using Handler = void (*)(EvalContext& context, Cell* cell);

// Operand rows (opcodes 0-7).
enum OperandRow : int16_t {
  kRowCharField = 0,
  kRowLogicalField = 1,
  kRowDateField = 2,      // as julian number
  kRowDateTextField = 3,  // as YYYYMMDD text
  kRowNumberField = 4,    // as double
  kRowNumberTextField = 5,
  kRowCharConstant = 6,
  kRowNumberConstant = 7,
};

inline constexpr int kRowCount = 237;
inline constexpr int kFirstOperatorRow = 17;
inline constexpr int kLastOperatorRow = 68;
inline constexpr int kFirstConstantRow = 8;
inline constexpr int kLastNegationRow = 16;
inline constexpr int kFirstFunctionRow = 69;
inline constexpr int kFirstUserRow = 173;
inline constexpr int kLastUserRow = 236;
inline constexpr int16_t kEndOfCode = -1;

// Class column, read by the optimiser.
enum RowClass : int8_t {
  kClassFunction = 0,
  kClassArithmetic = 1,
  kClassComparison = 2,
  kClassLogical = 3,
  kClassLogicalConstant = 4,
  kClassRecordIndependent = 5,
};

struct ExprEntry {
  int16_t id;
  std::string_view name;  // upper case; empty for operand rows
  Handler handler;
  int8_t precedence;      // binary operators only
  char resultType;
  int8_t argCount;
  char argTypes[3];       // 0 where unused
  int8_t rowClass;
};

// A row of the table. Rows 173-236 reflect the user functions the frame
// loaded; an unfilled slot has the name UDnnFUNC, no handler and `filled`
// false, and takes part in no look-up.
struct RowView {
  ExprEntry entry;
  bool filled = true;
};
RowView exprRow(int row);

// The built-in rows 0-172, for code that walks blocks (optimiser, evaluator).
extern const std::array<ExprEntry, kFirstUserRow> kBuiltinRows;
inline const ExprEntry& builtinRow(int row) { return kBuiltinRows[size_t(row)]; }

// Looks `text` up in rows first..last. `length` <= 0 selects prefix mode (the
// token runs to the next blank; the first row whose whole name begins the
// token wins); a positive length selects exact mode over that many
// characters, where names may be shortened to 4 or more characters. With
// first == kFirstFunctionRow the user-function rows are searched first.
// Returns the row number, or -1.
int exprLookupEntry(std::string_view text, int length, int first, int last);

}  // namespace mxe::driver::expr
