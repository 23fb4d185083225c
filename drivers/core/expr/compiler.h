// The compiler behind exprCompile: source text to a code block.
#pragma once

#include <cstdint>
#include <string_view>

#include "mxe_driver.h"

namespace mxe::driver::expr {

// Compiles against the task's current area; null after an error report.
// Leaves the result type in the task's expression state.
uint8_t* compileExpression(TASKSTATE* task, std::string_view text);

}  // namespace mxe::driver::expr
