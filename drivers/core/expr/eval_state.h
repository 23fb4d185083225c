// The evaluator's working state: the operand cells of one evaluation, the
// per-task scratch buffer their values live in (end to end, so concatenation
// is a change of length), and the context handed to every handler.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "expr/expr.h"
#include "mxe_driver.h"
#include "values/dates.h"

namespace mxe::driver {
class TableArea;
}

namespace mxe::driver::expr {

inline constexpr int kScratchSize = 32750;
inline constexpr int kMaxCells = 20;
inline constexpr int kMaxStacked = 18;  // a 19th value on the stack fails

// A plain aggregate: the evaluator sets every cell it pushes, so the stack of
// cells needs no clearing per evaluation.
struct Cell {
  char type;
  int32_t length;          // negative: the operation failed
  uint8_t* data;
  const uint8_t* codePosition;  // kept for the optimiser
  int16_t opcode;
  int32_t blank;           // value came from a blank or overflowing field

  // Unaligned loads and stores of the value layouts.
  double number() const {
    double v;
    std::memcpy(&v, data, sizeof v);
    return v;
  }
  int32_t logical() const {
    int32_t v;
    std::memcpy(&v, data, sizeof v);
    return v;
  }
  std::string_view text() const { return {reinterpret_cast<const char*>(data), size_t(length < 0 ? 0 : length)}; }
  char* chars() { return reinterpret_cast<char*>(data); }
  void setNumber(double v, char letter = 'N') {
    std::memcpy(data, &v, sizeof v);
    type = letter;
    length = 8;
  }
  void setLogical(bool v) {
    const int32_t i = v ? 1 : 0;
    std::memcpy(data, &i, sizeof i);
    type = 'L';
    length = 4;
  }
  void setText(int32_t n) {
    type = 'C';
    length = n;
  }
  void fail() { length = -1; }
};

struct TaskExprState {
  std::unique_ptr<uint8_t[]> scratch{new uint8_t[kScratchSize + 1]};
  ExprSettings settings;
  ExprError lastError;
  char resultType = 0;
  int32_t resultLength = 0;
  int16_t numericTextDecimals = 0;
  int32_t inExpression = 0;
  bool evaluating = false;
  bool keyEvaluation = false;  // a key expression is being evaluated
  bool countingTrimmedBlanks = false;
  int32_t trimmedBlanks = 0;
  uint16_t qkeyvalOrder = 0;
};

// The state of a task, created on first use.
TaskExprState& taskExprState(const TASKSTATE* task);

// Reports through the host and keeps the error as the task's last one.
void reportExprError(const TASKSTATE* task, int32_t number, std::string_view text = {}, bool withText = false);

class EvalContext {
 public:
  EvalContext(TASKSTATE* task, TaskExprState& state, uint16_t compileArea, bool useMemoCache);

  TASKSTATE* task;
  TaskExprState& state;
  uint16_t compileArea;
  bool useMemoCache;
  int32_t freeBytes = kScratchSize;
  DateSettings dates;

  // True when `total` bytes fit from the cell's data on; otherwise fails the
  // cell and reports 7000.
  bool reserve(Cell* cell, int64_t total) {
    if (total <= freeBytes) return true;
    return refuse(cell);
  }
  // Fails the cell and reports 7000.
  bool refuse(Cell* cell);

  // The compile area's work area and its private table when this driver
  // serves it (either may be null).
  WORKAREA* compileWorkArea() const;
  TableArea* compileTable() const { return compileTable_; }
  bool compileTableIsOem() const { return compileOem; }

 private:
  TableArea* compileTable_ = nullptr;
  bool compileOem = false;  // the compile area's table stores OEM text
};

}  // namespace mxe::driver::expr
