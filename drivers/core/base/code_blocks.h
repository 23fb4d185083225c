// Compiled expressions (code blocks) live in memory from the host's
// allocator, or from the C heap while no host is known. Whoever owns a block
// frees it here, so that a block goes back to where it came from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mxe::driver {

// A new code block of `size` bytes from the host's allocator; null when none is left.
uint8_t* allocateCodeBlock(size_t size);

// Frees a code block through the host's release callback; null is ignored.
void releaseCodeBlock(uint8_t* code);

}  // namespace mxe::driver
