// One block of memory handed out in pieces by a bump pointer, for index
// builds and pack: no per-piece bookkeeping, a mark to return to, and a
// saved state for nested users. One arena per driver library.
#pragma once

#include <cstdint>

namespace mxe::driver {

struct ArenaState {
  int32_t size = 0;  // bytes in the block, 0 = no arena
  int32_t free = 0;  // bytes not yet handed out; the next piece starts at size - free
  int32_t mark = 0;  // the free count a reset returns to
  uint8_t* base = nullptr;
};

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // Frees the present block, then takes one of n bytes, 32 KB less per failed
  // try. Returns the size obtained; n itself for n <= 0 (no arena is left);
  // the final negative size when no request succeeded.
  int32_t create(int32_t n);
  // A piece of count x elementSize bytes (elementSize as 16 bits), aligned to
  // 16 bytes from base for elementSize > 1; null when it does not fit.
  void* alloc(int32_t count, int32_t elementSize);
  int32_t markNow() { return state_.mark = state_.free; }
  int32_t reset() { return state_.free = state_.mark; }
  ArenaState save() const { return state_; }
  // Sets the four fields; the block itself is not touched.
  void restore(const ArenaState& state) { state_ = state; }
  int32_t available() const { return state_.free; }
  uint8_t* base() const { return state_.base; }

 private:
  void release();
  ArenaState state_;
  void* block_ = nullptr;
};

}  // namespace mxe::driver
