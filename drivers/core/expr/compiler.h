// The compiler behind exprCompile: source text to a code block.
#pragma once

#include <cstdint>
#include <string_view>

#include "mxe_driver.h"

namespace mxe::driver::expr {

// What a compile read beyond its text and the current area's own fields,
// and the block it made: what a copy of the block needs to know.
struct CompileFacts {
  // An alias, or a field of another area or of another driver's area: the
  // block depends on more than the current area's table.
  bool readsOtherAreas = false;
  // QKEYVAL: its type follows the compile area's tags, which change while
  // the table stays open.
  bool readsTags = false;
  size_t blockBytes = 0;  // the code block's bytes
  size_t allocated = 0;   // the block and the spare room behind it
};

// Compiles against the task's current area; null after an error report.
// Leaves the result type in the task's expression state. `facts`, when
// given, learns what the compile read.
uint8_t* compileExpression(TASKSTATE* task, std::string_view text, CompileFacts* facts = nullptr);

}  // namespace mxe::driver::expr
