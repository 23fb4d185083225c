#include "files/desktop_entry.h"

#include <string_view>

namespace surva {
namespace {

// The escapes of a string value: no raw line breaks, backslashes doubled.
std::string escapedValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// One argument of Exec: quoted when it holds a character the launcher would
// read otherwise, '%' doubled so that it is no field code.
std::string execArgument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string out = quote ? "\"" : "";
  for (char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  if (quote) out += '"';
  return out;
}

}  // namespace

std::string desktopExecValue(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& argument : argv) {
    if (!command.empty()) command += ' ';
    command += execArgument(argument);
  }
  return escapedValue(command);
}

std::string desktopEntryText(const DesktopLink& link) {
  std::vector<std::string> argv{link.target.string()};
  argv.insert(argv.end(), link.args.begin(), link.args.end());
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + escapedValue(link.name) + "\n";
  text += "Exec=" + desktopExecValue(argv) + "\n";
  if (!link.workDir.empty()) text += "Path=" + escapedValue(link.workDir.string()) + "\n";
  if (!link.icon.empty()) text += "Icon=" + escapedValue(link.icon.string()) + "\n";
  text += "Terminal=false\n";
  return text;
}

}  // namespace surva
