// Copies of the block last compiled against a table, for the same text
// compiled against it again while nothing else the compile reads changed.
#pragma once

#include <cstdint>
#include <string_view>

#include "area/filter_state.h"
#include "expr/compiler.h"
#include "mxe_driver.h"

namespace mxe::driver::expr {

// A copy of the block last kept for `text` in `area`, null when there is
// none or anything the compile read has changed. Leaves the result type in
// the task's expression state as the compile did.
uint8_t* reuseCompiled(WORKAREA* area, std::string_view text);

// The block `previous` (one this table compiled and let go of, owned by the
// caller) handed back for `text`, when a reuse would copy exactly its code
// for it: a query set again with the same condition then needs no new
// block. Leaves the task's expression state as a reuse does. Null, and
// `previous` untouched, otherwise.
uint8_t* reuseBlockAgain(WORKAREA* area, std::string_view text, OwnedCode& previous);

// Keeps the block `code` just compiled from `text` in `area` for
// reuseCompiled. A block that read other areas or the table's tags, and one
// whose compile reported something (a fixed operator, reported on every
// compile), is not kept.
void keepCompiled(WORKAREA* area, std::string_view text, const uint8_t* code, const CompileFacts& facts);

}  // namespace mxe::driver::expr
