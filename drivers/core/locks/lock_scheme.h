// Record, header and whole-file locks of a shared table. The protocol (which
// locks an area holds, what replaces what) is the same for both drivers; the
// byte positions in the table file are each driver's, and other programs that
// share the tables rely on them byte for byte.
#pragma once

#include <cstdint>

#include "mxe_driver.h"

namespace mxe::driver {

// A lock request's byte range in the table file.
struct LockRange {
  uint64_t offset;
  uint64_t length;
};

class LockScheme {
 public:
  virtual ~LockScheme() = default;
  // 1 when another user holds lock r (-1 file, 0 header, n record), 0 when it is
  // free or held by this area.
  virtual int lockTest(WORKAREA* area, int32_t r) = 0;
  // 0 when the lock is held afterwards; -2 after the time-out; -1 when a lock
  // that had to be released first could not be.
  virtual int16_t lock(WORKAREA* area, int32_t r, int listFlag) = 0;
  // -1 everything (index locks too), 0 the header, n record n; 0 or -1.
  virtual int16_t unlock(WORKAREA* area, int32_t r) = 0;
};

// The shared protocol over a driver's lock positions.
class RangeLockScheme : public LockScheme {
 public:
  int lockTest(WORKAREA* area, int32_t r) override;
  int16_t lock(WORKAREA* area, int32_t r, int listFlag) override;
  int16_t unlock(WORKAREA* area, int32_t r) override;

  // The range of lock r for a table with the given layout. `productionIndex`
  // is the work area's production-index flag.
  virtual LockRange recordRange(int32_t recNo, uint16_t recordLength, uint16_t headerLength,
                                bool productionIndex) const = 0;
  virtual LockRange headerRange(bool productionIndex) const = 0;
  virtual LockRange fileRange(uint16_t recordLength, bool productionIndex) const = 0;

 private:
  LockRange rangeOf(WORKAREA* area, int32_t r) const;
};

}  // namespace mxe::driver
