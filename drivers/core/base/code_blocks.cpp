/*
 * Gets and frees code blocks through the host's callbacks when the context has a core table with
 * allocate set, and otherwise through calloc and free.
 */
#include "base/code_blocks.h"

#include <cstdlib>

#include "base/driver_context.h"

namespace mxe::driver {

uint8_t* allocateCodeBlock(size_t size) {
  const COREFUNCTABLE* core = driverContext().core;
  return static_cast<uint8_t*>(core && core->allocate ? core->allocate(uint32_t(size)) : std::calloc(1, size));
}

void releaseCodeBlock(uint8_t* code) {
  if (!code) return;
  const COREFUNCTABLE* core = driverContext().core;
  if (core && core->allocate && core->release) {
    core->release(code);
  } else {
    std::free(code);
  }
}

}  // namespace mxe::driver
