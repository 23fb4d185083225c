// The CDX driver: FoxPro tables with CDX/IDX indexes and FPT memo files.
#include "base/driver_profile.h"
#include "base/index_format.h"
#include "base/memo_format.h"
#include "cdx_index_format.h"
#include "foxpro_lock_scheme.h"
#include "fpt_memo_format.h"

namespace mxe::driver {

namespace {

// Takes exactly five version bytes: 0x03, 0x06, 0x30, 0xF5 and 0xF6; the second parameter is
// ignored.
bool acceptsVersion(uint8_t version, bool) {
  return version == 0x03 || version == 0x06 || version == 0x30 || version == 0xF5 || version == 0xF6;
}

// 0xF5 and 0xF6 always count as having a memo file; 0x30 has one only when bit 0x02 of the flags
// is set, so 0x30 with flags 0x00 reports no memo; the last parameter is ignored.
bool versionHasMemo(uint8_t version, uint8_t flags, bool) {
  return version == 0xF5 || version == 0xF6 || (version == 0x30 && (flags & 0x02));
}

// These three objects live for the whole program, so the profile's pointers to them stay valid.
cdx::FoxProLockScheme lockScheme;
cdx::CdxIndexFormat indexFormat;
cdx::FptMemoFormat memoFormat;

// Fields are set by name, so any field not listed keeps its default.
const DriverProfile profile{
    .sysName = "ZORFOX 4.00.xx",
    .udfFileName = "MXECDX.UDF",
    .productionIndexExt = ".CDX",
    .memoExts = {".FPT", ""},
    .indexPageSize = 512,
    .maxKeyLength = 240,
    .indexPageReadError = 2200,
    .memoVersionWritten = 0xF5,
    .acceptsBacklinkTables = true,
    .slot79 = OrderDeleteBehaviour::DeleteTag,
    .zmtMemoPointers = false,
    .acceptsVersion = acceptsVersion,
    .versionHasMemo = versionHasMemo,
    .lockScheme = &lockScheme,
    .indexFormat = &indexFormat,
    .memoFormat = &memoFormat,
};

}  // namespace

// Each call returns the same single profile object.
const DriverProfile& driverProfile() { return profile; }

}  // namespace mxe::driver
