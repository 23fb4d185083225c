// The settings every call of the library shares: the entry name, the level
// and the cap on expanded bytes. Reads and writes go through one mutex; each
// call works on its own snapshot, so a setter never changes a running call.
//
// The cap on the bytes one unpack call may produce is read when the library
// first needs its settings, from the file mxecrypt7.ini in the library's own
// folder:
//
//   [Limits]
//   ExpandLimit=1073741824
//
// in bytes; without the file, the key or a positive whole number there it is
// 1 GiB (1073741824). Archives state sizes of their own, and nothing they say
// makes the library produce more.
#pragma once

#include <cstdint>
#include <string>

#include "os/ini_file.h"

namespace mxezip {

constexpr uint64_t kDefaultExpandLimit = uint64_t(1) << 30;

struct CompressionSettings {
  std::string entryName = "Quorbin";  // stored name when packing, pattern when unpacking
  int packLevel = 1;                  // 0 store, 1 to 9 deflate
  // Most bytes one unpack call may produce.
  uint64_t expandLimit = kDefaultExpandLimit;
};

CompressionSettings currentSettings();

// Refuses (EInvalidSetting) levels outside 0 to 9 and keeps the old level.
void setPackLevel(int level);
void setEntryName(std::string name);
// Refuses 0.
void setExpandLimit(uint64_t bytes);
// Back to the values at load (for tests).
void resetSettings();

// The expand cap an ini file sets ([Limits] ExpandLimit), or the default.
uint64_t expandLimitFrom(const os::IniFile& ini);

// The name without leading and trailing blanks and control characters.
std::string trimmedName(const std::string& name);

}  // namespace mxezip
