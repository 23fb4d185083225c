// Any bytes as an ini file: read every section and key, then change one key
// and read it back; an unchanged file gives back its own bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "os/ini_file.h"
#include "os/os_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  os::IniFile ini = os::IniFile::parse(text);
  for (const std::string& section : ini.sectionNames())
    for (const std::string& key : ini.keyNames(section)) {
      (void)ini.value(section, key);
      (void)ini.readString(section, key, "default", 16);
    }
  if (ini.bytes() != text) __builtin_trap();
  try {
    ini.writeString("Limits", "ExpandLimit", "5000");
  } catch (const os::OsError&) {
    return 0;
  }
  if (os::IniFile::parse(ini.bytes()).value("Limits", "ExpandLimit") != std::optional<std::string>("5000"))
    __builtin_trap();
  return 0;
}
