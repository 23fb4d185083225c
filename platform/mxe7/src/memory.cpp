// Memory blocks handed to callers (memo texts and the like) and back.
#include <cstdlib>

#include "engine.h"
#include "errors.h"

using namespace mxe7;

MXE7_EXPORT void* zr_MemAlloc(int32_t size) {
  return entry<void*>("zr_MemAlloc", nullptr, [&]() -> void* {
    if (size < 0) {
      reportError(4000);
      return nullptr;
    }
    // calloc hands back zeroed memory. A size of 0 still allocates one byte, so the caller gets a
    // block it can pass to zr_MemDealloc. A negative size is reported as 4000 and returns null.
    void* block = std::calloc(1, size == 0 ? 1 : static_cast<size_t>(size));
    if (block == nullptr) reportError(4000);
    return block;
  });
}

MXE7_EXPORT void zr_MemDealloc(void* block) {
  // Null is accepted, since std::free does nothing with it.
  entryVoid("zr_MemDealloc", [&] { std::free(block); });
}

MXE7_EXPORT void* zr_MemRealloc(void* block, int32_t size) {
  return entry<void*>("zr_MemRealloc", nullptr, [&]() -> void* {
    if (size < 0) {
      reportError(4000);
      return nullptr;
    }
    // A size of 0 becomes one byte. When realloc fails, the old block stays allocated and the
    // caller still owns it.
    void* grown = std::realloc(block, size == 0 ? 1 : static_cast<size_t>(size));
    if (grown == nullptr) reportError(4000);
    return grown;
  });
}
