// Lock positions of the NZR scheme: record r at 1,000,000,000 + r, the
// header at 1,000,000,000, the whole file as 1,000,000,000 bytes from there.
// Other programs sharing the tables use them byte for byte.
#pragma once

#include "locks/lock_scheme.h"

namespace mxe::nzr {

class NzrLockScheme final : public driver::RangeLockScheme {
 public:
  static constexpr uint64_t kBase = 1000000000;
  static constexpr uint64_t kIndexByte = 999999999;

  driver::LockRange recordRange(int32_t recNo, uint16_t, uint16_t, bool) const override {
    return {kBase + uint64_t(recNo), 1};
  }
  driver::LockRange headerRange(bool) const override { return {kBase, 1}; }
  driver::LockRange fileRange(uint16_t, bool) const override { return {kBase, kBase}; }
};

}  // namespace mxe::nzr
