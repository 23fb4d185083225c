// The NZR driver: tables with NZR indexes and DBT or ZMT memo files.
#include "base/driver_profile.h"
#include "base/index_format.h"
#include "base/memo_format.h"
#include "nzr_index_format.h"
#include "nzr_lock_scheme.h"
#include "nzr_memo_format.h"

namespace mxe::driver {

namespace {

// Versions 0x83 and 0x86 open only when DBT tables are allowed. Of the others, only 0x03, 0x06,
// 0xE5 and 0xE6 open, so 0x30 or 0xF5 is refused whatever the flag.
bool acceptsVersion(uint8_t version, bool dbtAllowed) {
  if (version == 0x83 || version == 0x86) return dbtAllowed;
  return version == 0x03 || version == 0x06 || version == 0xE5 || version == 0xE6;
}

// The middle argument is ignored. A memo is expected for 0x83 and 0x86 under the same flag and for
// 0xE5 and 0xE6 always, never for 0x03 or 0x06.
bool versionHasMemo(uint8_t version, uint8_t, bool dbtAllowed) {
  if (version == 0x83 || version == 0x86) return dbtAllowed;
  return version == 0xE5 || version == 0xE6;
}

// The profile holds pointers to these three objects, so they live at namespace scope for the whole
// run.
nzr::NzrLockScheme lockScheme;
nzr::NzrIndexFormat indexFormat;
nzr::NzrMemoFormat memoFormat;

const DriverProfile profile{
    .sysName = "ZORNZR 4.00.xx",
    .udfFileName = "MXENZR.UDF",
    .productionIndexExt = ".NZR",
    .memoExts = {".DBT", ".ZMT"},
    .indexPageSize = 1024,
    .maxKeyLength = 250,
    .indexPageReadError = 2100,
    .memoVersionWritten = 0xE5,
    .acceptsBacklinkTables = false,
    .slot79 = OrderDeleteBehaviour::ReturnZero,
    .zmtMemoPointers = true,
    .acceptsVersion = acceptsVersion,
    .versionHasMemo = versionHasMemo,
    .lockScheme = &lockScheme,
    .indexFormat = &indexFormat,
    .memoFormat = &memoFormat,
};

}  // namespace

// Every caller receives the same single profile object.
const DriverProfile& driverProfile() { return profile; }

}  // namespace mxe::driver
