// A driver profile for unit tests that link the core directly.
#include <optional>
#include <string>

#include "base/driver_profile.h"
#include "base/index_format.h"
#include "base/memo_format.h"
#include "locks/lock_scheme.h"

namespace mxe::driver {

namespace {

// Each record is locked as the one byte at 1000 plus its number (record 5 locks byte 1005), the
// header as byte 1000 alone, and the whole file as bytes 1000 to 1999, which covers the header
// byte and the record bytes of records 1 to 999.
class TestLockScheme final : public RangeLockScheme {
 public:
  LockRange recordRange(int32_t recNo, uint16_t, uint16_t, bool) const override { return {1000 + uint64_t(recNo), 1}; }
  LockRange headerRange(bool) const override { return {1000, 1}; }
  LockRange fileRange(uint16_t, bool) const override { return {1000, 1000}; }
};

// Empty until a test sets it through testProfileMemoText, so readText hands out no text by
// default.
std::optional<std::string> storedMemoText;

// Every memo holds the same binary data: 100 bytes 0..99, and reads as the
// text a test stored (none unless it did).
class FakeMemoFormat final : public MemoFormat {
 public:
  bool open(WORKAREA*) override { return true; }
  bool close(WORKAREA*) override { return true; }
  bool create(WORKAREA*, const char*) override { return true; }
  bool isPicture(WORKAREA*, const uint8_t*, uint16_t) override { return false; }
  // Kind 1 for every memo sends each one down copyMemoBytes's binary path, where storedBytes asks
  // readBinary for its size and then its bytes.
  int binaryKind(WORKAREA*, const uint8_t*, uint16_t) override { return 1; }
  int32_t binaryLength(WORKAREA*, const uint8_t*, uint16_t) override { return 100; }
  std::optional<std::string> readText(WORKAREA*, const uint8_t*, uint16_t, int) override { return storedMemoText; }
  bool write(WORKAREA*, uint8_t*, uint16_t, const uint8_t*, int32_t) override { return true; }
  bool writeBinary(WORKAREA*, uint8_t*, uint16_t, const uint8_t*, const uint8_t*, int32_t) override { return true; }
  // A size probe with capacity 0 writes nothing and still answers 100; with capacity 40 only bytes
  // 0 to 39 are filled, and the answer is still 100.
  int32_t readBinary(WORKAREA*, const uint8_t*, uint16_t, int, uint8_t* out, size_t capacity) override {
    for (size_t i = 0; i < capacity && i < 100; ++i) out[i] = uint8_t(i);
    return 100;
  }
  bool toClipboard(WORKAREA*, const uint8_t*, uint16_t) override { return false; }
  int handle(WORKAREA*) override { return 0; }
  bool flushCache(WORKAREA*, bool) override { return true; }
  bool flushToDisk(WORKAREA*) override { return true; }
};

// Only a version byte of 0x03 is taken; the flag is ignored.
bool acceptsVersion(uint8_t version, bool) { return version == 0x03; }
bool versionHasMemo(uint8_t, uint8_t, bool) { return false; }

TestLockScheme lockScheme;
NoIndexFormat indexFormat;
FakeMemoFormat memoFormat;

// The memo and index formats and the lock scheme are the file-level objects above, so every caller
// of driverProfile shares the same fake memo text and lock ranges.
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

// Core code asks this for its profile; memos() in the transfer code, for one, reaches
// FakeMemoFormat through it.
const DriverProfile& driverProfile() { return profile; }

// A reference, so a test can set the text readText returns or reset it to none.
std::optional<std::string>& testProfileMemoText() { return storedMemoText; }

}  // namespace mxe::driver
