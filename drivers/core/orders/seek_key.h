// The key a seek in a character order looks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mxe_driver.h"

namespace mxe::driver {

// The text cut to the order's key length; with the task's key-expansion
// switch on, every character whose expansion entry is not 0 becomes two
// characters (its cell's first byte, then the entry's high byte). The key
// never exceeds `capacity` bytes: an expansion that would not fit stops at
// the last whole character, so a long key cannot overrun the buffer it goes to.
std::string characterSeekKey(std::string_view text, uint16_t keyLength, const TASKSTATE* task, size_t capacity);

}  // namespace mxe::driver
