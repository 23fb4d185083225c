// Small code blocks made by the query layer itself: a piece of a condition's
// program run on its own (a constant part folded into its value), or an
// operator applied to two texts, so that the optimiser judges keys by the
// evaluator's own rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "expr/expr.h"
#include "mxe_driver.h"

namespace mxe::driver {

// A code block of `program` (whole instructions, no end word) as if compiled
// in area `compileArea`.
std::vector<uint8_t> fragmentBlock(uint16_t compileArea, const uint8_t* begin, const uint8_t* end);

// The value of a fragment that reads no record; nothing when it fails (the
// evaluator has reported why).
std::optional<expr::ExprValue> evaluateFragment(TASKSTATE* task, uint16_t compileArea, const uint8_t* begin,
                                                const uint8_t* end);

// Applies the two-operand logical row `row` (`$`, LIKE, a comparison) to
// two texts as the evaluator does. False also when the evaluation fails.
bool textOperatorHolds(TASKSTATE* task, uint16_t compileArea, int16_t row, std::string_view left,
                       std::string_view right);

}  // namespace mxe::driver
