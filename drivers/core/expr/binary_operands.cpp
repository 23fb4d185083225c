#include "expr/binary_operands.h"

#include <algorithm>

#include "expr/expression_table.h"

namespace mxe::driver::expr {

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

}  // namespace

int16_t binaryOperandRow(BinaryForm form) {
  switch (form) {
    case BinaryForm::kInteger:
    case BinaryForm::kDouble:
    case BinaryForm::kCurrency: return kRowNumberField;
    case BinaryForm::kDateTime: return kRowDateField;
    default: return -1;
  }
}

bool setBinaryOperand(Cell* cell, int16_t op, BinaryForm form, const uint8_t* bytes, const DateSettings& dates) {
  if (op != binaryOperandRow(form)) return false;
  const bool empty = binaryFieldEmpty(form, bytes);
  if (form != BinaryForm::kDateTime) {
    cell->setNumber(binaryNumber(form, bytes));
  } else if (empty) {
    cell->setNumber(dates.emptyDate, 'd');
  } else {
    // The stored day is a true julian day; dates in expressions count from
    // the task's day offset, as a date field's do.
    const StoredDateTime value = binaryDateTime(bytes);
    const int32_t milliseconds = std::clamp(value.milliseconds, 0, int32_t(kMillisecondsPerDay) - 1);
    cell->setNumber(double(value.day) - dates.dayOffset + milliseconds / kMillisecondsPerDay, 'd');
  }
  cell->blank = empty ? 1 : 0;
  return true;
}

}  // namespace mxe::driver::expr
