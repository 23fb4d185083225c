// Exports that need no work area: the version, path helpers, the four bytes
// of an integer, and the stubs that do nothing.
#include <array>

#include "base/file_paths.h"
#include "exports/export_call.h"
#include "os/endian.h"

using namespace flatapi;

// Returns a string literal, so the pointer stays valid for as long as the library is loaded and no
// FlatLibrary state is needed.
const char* kr_Version(void) { return "7.0.14.0"; }

const char* kr_SendChar(void) { return "x"; }

// These stubs return fixed values or do nothing and never reach exportCall or FlatLibrary.
// kr_IntToStr ignores its argument.
int32_t kr_Open(void) { return 0; }

void kr_Test(void) {}

void kr_Refresh(void) {}

void kr_RefreshAll(void) {}

void kr_IntToStr(int32_t) {}

const char* kr_ExtractFilePath(const char* path) {
  return exportCall("kr_ExtractFilePath", nullptr, static_cast<const char*>(nullptr), [&](FlatLibrary& state) {
    // extractFilePath yields a temporary. Texts().keep takes it under the export's name and hands
    // back the pointer the caller reads after the export has returned.
    return state.Texts().keep("kr_ExtractFilePath", extractFilePath(textArgument(path)));
  });
}

const char* kr_ExtractFileName(const char* path) {
  return exportCall("kr_ExtractFileName", nullptr, static_cast<const char*>(nullptr), [&](FlatLibrary& state) {
    return state.Texts().keep("kr_ExtractFileName", extractFileName(textArgument(path)));
  });
}

const char* kr_ExtractFileTitle(const char* path) {
  return exportCall("kr_ExtractFileTitle", nullptr, static_cast<const char*>(nullptr), [&](FlatLibrary& state) {
    return state.Texts().keep("kr_ExtractFileTitle", extractFileTitle(textArgument(path)));
  });
}

const uint8_t* kr_ConvertIntToByte(int32_t value) {
  return exportCall("kr_ConvertIntToByte", nullptr, static_cast<const uint8_t*>(nullptr), [&](FlatLibrary& state) {
    // Zero-initialised, then fully overwritten by the four stored bytes.
    std::array<uint8_t, 4> bytes{};
    // Stores the low byte first: 0x01020304 becomes 04 03 02 01. A negative value is reinterpreted
    // as unsigned, so -1 becomes four 0xFF bytes.
    os::store_le32(bytes.data(), static_cast<uint32_t>(value));
    // The bytes go through keepBytes because a pointer into the local array would outlive it once
    // the lambda returns.
    return state.Texts().keepBytes("kr_ConvertIntToByte", bytes);
  });
}
