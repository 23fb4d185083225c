// FoxPro's binary fields (I, B, Y, T) as expression operands. I, B and Y are
// numbers; T is a date whose fraction is its time of day, so that T orders
// and compares by the moment it holds while every date function (DTOS, YEAR,
// DTOC, EMPTY) sees its day.
#pragma once

#include <cstdint>

#include "expr/eval_state.h"
#include "values/binary_fields.h"

namespace mxe::driver::expr {

// The operand row of a field kept in `form`: the row of a number or of a
// date, as the field's value type reads; -1 for a field kept as text.
int16_t binaryOperandRow(BinaryForm form);

// Sets `cell` (8 bytes reserved) to the value of the field's `bytes` in the
// kind of operand row `op`. A field that holds no value is 0 or the empty
// date, with the blank flag set. False when `op` is no row the form reads as.
bool setBinaryOperand(Cell* cell, int16_t op, BinaryForm form, const uint8_t* bytes, const DateSettings& dates);

}  // namespace mxe::driver::expr
