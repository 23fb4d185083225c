// The desktop entry (a freedesktop.org .desktop file) that stands for a
// Windows shell link: it starts a program with its arguments in a working
// folder. Every path and argument is quoted by the entry's own rules, so
// blanks, quotes, dollars and percent signs reach the program unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace surva {

struct DesktopLink {
  std::string name;  // shown under the icon (UTF-8)
  std::filesystem::path target;
  std::vector<std::string> args;
  std::filesystem::path workDir;
  std::filesystem::path icon;  // empty: none
};

// The entry's text (UTF-8).
std::string desktopEntryText(const DesktopLink& link);

// The Exec value of a command line: each argument quoted where it must be,
// then escaped as a string value.
std::string desktopExecValue(const std::vector<std::string>& argv);

}  // namespace surva
