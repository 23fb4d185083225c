// The fixed file information of a Windows program's version resource
// (VS_FIXEDFILEINFO): its four version numbers and its flags. Found in a
// PE file (beginning with "MZ") by the structure's signature and version;
// any other file has none.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace surva {

struct FileVersionInfo {
  std::array<uint16_t, 4> parts{};  // major, minor, release, build
  uint32_t flags = 0;               // the flags that are set and valid

  // "1.2.3.4" and " debug", " beta", " private", " special" for its flags.
  std::string text() const;
};

// Nothing for a file that cannot be read or has no version resource.
std::optional<FileVersionInfo> readFileVersion(const std::filesystem::path& file);

}  // namespace surva
