// Exports that open, select, find and close work areas.
#include <cstdio>

#include "exports/export_call.h"

using namespace flatapi;

// The two int32_t mode arguments are narrowed to 16 bits before FlatLibrary::Use sees them, so
// 65537 arrives as 1. The int16_t{0} is the fallback value handed to exportCall. No failure text
// is given here, unlike the other exports in this file.
int16_t kr_Use(const char* fileName, const char* alias, int32_t openMode, int32_t tableType) {
  return exportCall("kr_Use", nullptr, int16_t{0}, [&](FlatLibrary& state) {
    return state.Use(fileName, alias, static_cast<int16_t>(openMode), static_cast<int16_t>(tableType));
  });
}

int16_t kr_UseVB(const char* fileName, const char* alias, int32_t openMode, int32_t tableType, const char* host,
                 const char* user, const char* password, int32_t port, int32_t accessMethod) {
  // Shares FlatLibrary::UseVB with kr_UseDotNet. The two differ only in the last argument: true
  // here and false there. accessMethod is cut to 8 bits, so 257 arrives as 1.
  return exportCall("kr_UseVB", "Error in kr_UseVB", int16_t{0}, [&](FlatLibrary& state) {
    return state.UseVB(fileName, alias, static_cast<int16_t>(openMode), static_cast<int16_t>(tableType), host,
                       user, password, port, static_cast<uint8_t>(accessMethod), true);
  });
}

int16_t kr_UseDotNet(const char* fileName, const char* alias, int32_t openMode, int32_t tableType,
                     const char* host, const char* user, const char* password, int32_t port, int32_t accessMethod) {
  return exportCall("kr_UseDotNet", "Error in kr_UseDotNet", int16_t{0}, [&](FlatLibrary& state) {
    return state.UseVB(fileName, alias, static_cast<int16_t>(openMode), static_cast<int16_t>(tableType), host,
                       user, password, port, static_cast<uint8_t>(accessMethod), false);
  });
}

int16_t kr_Select(int32_t area) {
  // The area number is narrowed before the failure text is built, so the text shows the value
  // Select receives; for example, 65537 appears as 1 in both places.
  const auto number = static_cast<int16_t>(area);
  char failureText[32];
  // "kr_Select WA-->" takes 15 characters and a 16-bit number at most 6 more, so the text and its
  // terminator fit in the 32 bytes.
  std::snprintf(failureText, sizeof failureText, "kr_Select WA-->%d", number);
  return exportCall("kr_Select", failureText, int16_t{0}, [&](FlatLibrary& state) { return state.Select(number); });
}

int16_t kr_WorkArea(const char* alias) {
  // Unlike kr_Use, the alias goes through textArgument before FlatLibrary sees it.
  return exportCall("kr_WorkArea", "Error in kr_WorkArea", int16_t{0},
                    [&](FlatLibrary& state) { return state.WorkArea(textArgument(alias)); });
}

const char* kr_Alias(int32_t area) {
  // The pointer comes straight from FlatLibrary::Alias. A null pointer is the fallback value.
  return exportCall("kr_Alias", "Error in kr_Alias", static_cast<const char*>(nullptr),
                    [&](FlatLibrary& state) { return state.Alias(static_cast<int16_t>(area)); });
}

void kr_Close(void) {
  // A void export uses the exportCall form that takes no fallback value, because there is nothing
  // to return.
  exportCall("kr_Close", "kr_Close", [](FlatLibrary& state) { state.Close(); });
}

int32_t kr_CloseAll(void) {
  // CloseAll's count is passed back unchanged, with 0 as the fallback value.
  return exportCall("kr_CloseAll", "Error in kr_CloseAll", int32_t{0},
                    [](FlatLibrary& state) { return state.CloseAll(); });
}
