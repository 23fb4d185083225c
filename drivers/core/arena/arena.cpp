/*
 * Hands out pieces of one calloc'd block by moving a free count down: create takes the block,
 * alloc carves pieces from it, and release frees it and zeroes the state.
 */
#include "arena/arena.h"

#include <cstdlib>

namespace mxe::driver {

namespace {
constexpr int32_t kRetryStep = 32768;
constexpr int32_t kAlignment = 16;
}  // namespace

Arena::~Arena() { release(); }

void Arena::release() {
  std::free(block_);
  block_ = nullptr;
  state_ = ArenaState{};
}

int32_t Arena::create(int32_t n) {
  release();
  if (n <= 0) return n;
  int32_t size = n;
  // Each failed calloc asks for 32768 bytes less: create(70000) tries 70000, 37232 and 4464, then
  // stops and returns -28304.
  while (size > 0) {
    block_ = std::calloc(1, size_t(size));
    if (block_) {
      state_.size = state_.free = state_.mark = size;
      state_.base = static_cast<uint8_t*>(block_);
      return size;
    }
    size -= kRetryStep;
  }
  return size;
}

void* Arena::alloc(int32_t count, int32_t elementSize) {
  if (state_.size <= 0 || count < 0) return nullptr;
  const uint16_t element = uint16_t(elementSize);
  const int64_t bytes = int64_t(count) * element;
  const int32_t offset = state_.size - state_.free;
  // An aligned offset still advances by a full 16 bytes: callers rely on the gap.
  const int32_t gap = element > 1 ? kAlignment - offset % kAlignment : 0;
  if (bytes + gap > state_.free) return nullptr;
  state_.free -= int32_t(bytes) + gap;
  return state_.base + offset + gap;
}

}  // namespace mxe::driver
