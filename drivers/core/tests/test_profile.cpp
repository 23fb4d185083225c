// A driver profile for unit tests that link the core directly.
#include "formats/index_format.h"
#include "formats/memo_format.h"
#include "frame/driver_profile.h"
#include "locks/lock_scheme.h"

namespace mxe::driver {

namespace {

class TestLockScheme final : public RangeLockScheme {
 public:
  LockRange recordRange(int32_t recNo, uint16_t, uint16_t, bool) const override { return {1000 + uint64_t(recNo), 1}; }
  LockRange headerRange(bool) const override { return {1000, 1}; }
  LockRange fileRange(uint16_t, bool) const override { return {1000, 1000}; }
};

bool acceptsVersion(uint8_t version, bool) { return version == 0x03; }
bool versionHasMemo(uint8_t, uint8_t, bool) { return false; }

TestLockScheme lockScheme;
NoIndexFormat indexFormat;
NoMemoFormat memoFormat;

const DriverProfile profile{
    .sysName = "TEST",
    .udfFileName = "TEST.UDF",
    .productionIndexExt = ".IDX",
    .memoExts = {".MEM", ""},
    .indexPageSize = 512,
    .maxKeyLength = 240,
    .indexPageReadError = 2200,
    .memoVersionWritten = 0xF5,
    .acceptsBacklinkTables = false,
    .slot79 = OrderDeleteBehaviour::ReturnZero,
    .zmtMemoPointers = false,
    .acceptsVersion = acceptsVersion,
    .versionHasMemo = versionHasMemo,
    .lockScheme = &lockScheme,
    .indexFormat = &indexFormat,
    .memoFormat = &memoFormat,
};

}  // namespace

const DriverProfile& driverProfile() { return profile; }

}  // namespace mxe::driver
