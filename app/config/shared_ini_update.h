// Saves to a configuration file that several workstations share. Each save
// reads the file afresh while it holds the file's lock, sets only the values
// this workstation changed over what it finds there, and replaces the file:
// a save never writes back an older copy of what another workstation saved
// meanwhile, and two saves at once both reach the file.
//
// The lock is the first byte of a lock file beside the configuration, named
// after it with ".lock" added. The configuration itself cannot carry it: it
// is replaced by each save, and a lock on the replaced file would hold
// nobody up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/osl_ini.h"

namespace surva {

// One value to set: [section] ident=value.
struct IniChange {
  std::string section;
  std::string ident;
  std::string value;
};

// The lock file of a shared configuration file.
std::filesystem::path sharedIniLockFile(const std::filesystem::path& file);

// Waits up to `waitSeconds` for the lock of `file`, reads it (a missing file
// is an empty one), sets `changes` and saves it in the form it was read in,
// enciphered with `password` (empty: the built-in one) or plain; with no
// changes the file is only read. Returns the file as it now is; nothing when
// another holder keeps the lock that long, and then nothing is written.
// Throws os::OsError or EConfigFile when the file cannot be read or written
// (it is then left as it was), std::invalid_argument for a change with a
// line break.
std::optional<TOSLini> updateSharedIni(const std::filesystem::path& file, std::string_view password,
                                       const std::vector<IniChange>& changes, uint32_t waitSeconds);

}  // namespace surva
