// Ini files read and written with the semantics of Windows' profile
// functions: sections and keys match without regard to case (cp1252),
// blanks around keys and values are dropped, a value in matching single or
// double quotes loses them, the first of duplicate sections or keys counts,
// and a read is cut to the caller's buffer size less one. Writes change only
// the lines they must; every other byte of the file stays as it was. Lines
// starting with ';' are comments. Texts are cp1252 bytes and stay bytes.
//
// Names and values that would break the file's structure (line breaks, a
// key containing '=' or starting with '[' or ';', a section containing ']')
// are refused with OsError(EINVAL). File failures throw OsError.
//
// Also the system profile's [intl] values (decimal and thousands separator),
// which come from a settings object the program sets, never from the
// process locale.
#pragma once

#include "os/process_state.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

class IniFile {
 public:
  IniFile() = default;

  // Reads `path`; a missing file gives an empty IniFile, as Windows reads
  // defaults from a missing profile.
  static IniFile load(const std::filesystem::path& path);
  static IniFile parse(std::string_view bytes);

  // The value of a key, blanks and quotes removed; nothing when the section
  // or the key (with a '=') is missing.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;

  // GetPrivateProfileString: the value, or `defaultValue` without trailing
  // blanks, cut to bufferSize - 1 bytes (empty for a buffer size of 0).
  std::string readString(std::string_view section, std::string_view key, std::string_view defaultValue,
                         size_t bufferSize) const;

  // Sets a key, adding the section (at the end of the file) and the key (after
  // the section's last entry) as needed.
  void writeString(std::string_view section, std::string_view key, std::string_view value);
  // Removes a key's line; false when there was none.
  bool deleteKey(std::string_view section, std::string_view key);
  // Removes a section's header and every line up to the next section.
  bool deleteSection(std::string_view section);

  std::vector<std::string> sectionNames() const;
  std::vector<std::string> keyNames(std::string_view section) const;

  // The file's bytes as they would be saved.
  std::string bytes() const;
  // Replaces the file at `path` with bytes() (temporary file and rename).
  void save(const std::filesystem::path& path) const;

 private:
  struct Line {
    std::string text;  // without the line break
    std::string eol;   // "\r\n", "\n" or "" for a last line without one
  };
  struct Span {
    size_t header;  // the section's header line
    size_t end;     // one past its last line
  };

  std::optional<Span> findSection(std::string_view section) const;
  std::optional<size_t> findKey(const Span& span, std::string_view key) const;
  std::string lineBreak() const;
  void insertLine(size_t at, std::string text);

  std::vector<Line> lines_;
};

// One-shot forms on a file path, as the Windows profile functions are used.
// A relative path is refused (reads give the default, writes throw), so a
// profile is never looked for in the working folder.
std::string readProfileString(const std::filesystem::path& path, std::string_view section,
                              std::string_view key, std::string_view defaultValue, size_t bufferSize);
void writeProfileString(const std::filesystem::path& path, std::string_view section, std::string_view key,
                        std::string_view value);
// Returns false when the key did not exist (the file is then not rewritten).
bool deleteProfileKey(const std::filesystem::path& path, std::string_view section, std::string_view key);

// The locale's number separators, as the system profile's [intl] section
// gives them: sDecimal and sThousand. The defaults are '.' and ','; the
// program sets others (German: ',' and '.').
struct IntlSettings {
  std::string decimalSeparator = ".";
  std::string thousandSeparator = ",";
};

MXE_PROCESS_API IntlSettings intlSettings();
MXE_PROCESS_API void setIntlSettings(const IntlSettings& settings);

// GetProfileString on the system profile: [intl] sDecimal and sThousand from
// intlSettings(); every other key gives the default. Cut like readString.
std::string readSystemProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, size_t bufferSize);

}  // namespace os
