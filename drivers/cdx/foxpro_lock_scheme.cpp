/*
 * Maps records, headers and whole files to one-byte or ranged lock positions. A production-index
 * table counts down from kTop, so record 3 locks kTop - 3. Otherwise a record locks kBase + (recNo
 * - 1) * recordLength + headerLength, so record 3 with length 100 and header 264 locks kBase +
 * 464.
 */
#include "foxpro_lock_scheme.h"

namespace mxe::cdx {

driver::LockRange FoxProLockScheme::recordRange(int32_t recNo, uint16_t recordLength, uint16_t headerLength,
                                                bool productionIndex) const {
  if (productionIndex) return {kTop - uint64_t(recNo), 1};
  return {kBase + uint64_t(recNo - 1) * recordLength + headerLength, 1};
}

driver::LockRange FoxProLockScheme::headerRange(bool productionIndex) const {
  return {productionIndex ? kTop : kBase, 1};
}

driver::LockRange FoxProLockScheme::fileRange(uint16_t recordLength, bool productionIndex) const {
  if (productionIndex) {
    // The whole-file range covers one byte per possible record below kTop. For recordLength 99,
    // length is 2147483646 / 100 = 21474836, and the range starts at kTop - 21474836.
    const uint64_t length = kTop / (uint64_t(recordLength) + 1);
    return {kTop - length, length};
  }
  return {kBase, kFileLengthFlagClear};
}

}  // namespace mxe::cdx
