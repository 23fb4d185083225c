// Lock positions of the FoxPro scheme, which other programs sharing the
// tables use byte for byte. With the production-index flag set they count
// down from 0x7FFFFFFE; with it clear they count up from 0x40000000 by the
// records' byte offsets.
#pragma once

#include "locks/lock_scheme.h"

namespace mxe::cdx {

class FoxProLockScheme final : public driver::RangeLockScheme {
 public:
  static constexpr uint64_t kTop = 0x7FFFFFFE;
  static constexpr uint64_t kBase = 0x40000000;
  static constexpr uint64_t kFileLengthFlagClear = 0x3FFFFFFF;

  driver::LockRange recordRange(int32_t recNo, uint16_t recordLength, uint16_t headerLength,
                                bool productionIndex) const override;
  driver::LockRange headerRange(bool productionIndex) const override;
  driver::LockRange fileRange(uint16_t recordLength, bool productionIndex) const override;
};

}  // namespace mxe::cdx
