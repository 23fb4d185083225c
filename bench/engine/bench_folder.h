// A temporary folder for a benchmark's tables, made on first use and removed
// with everything in it when the program ends.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

inline std::filesystem::path benchFolder(const char* prefix) {
  struct Folder {
    std::filesystem::path path;
    ~Folder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder = [prefix] {
    std::string name = prefix;
    name += "-XXXXXX";
    std::string pattern = (std::filesystem::temp_directory_path() / name).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return Folder{pattern};
  }();
  return folder.path;
}

}  // namespace bench
