// The settings every call of the library shares: the entry name, the level
// and the cap on expanded bytes. Reads and writes go through one mutex; each
// call works on its own snapshot, so a setter never changes a running call.
#pragma once

#include <cstdint>
#include <string>

namespace mxezip {

struct CompressionSettings {
  std::string entryName = "Quorbin";  // stored name when packing, pattern when unpacking
  int packLevel = 1;                  // 0 store, 1 to 9 deflate
  // Most bytes one unpack call may produce; archives state sizes of their own
  // and must not make the library allocate without bound.
  uint64_t expandLimit = uint64_t(1) << 30;
};

CompressionSettings currentSettings();

// Refuses (EInvalidSetting) levels outside 0 to 9 and keeps the old level.
void setPackLevel(int level);
void setEntryName(std::string name);
// Refuses 0.
void setExpandLimit(uint64_t bytes);
// Back to the values at load (for tests).
void resetSettings();

// The name without leading and trailing blanks and control characters.
std::string trimmedName(const std::string& name);

}  // namespace mxezip
