#include "base/code_blocks.h"

#include <cstdlib>

#include "base/driver_context.h"

namespace mxe::driver {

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
