/*
 * Keeps an INI profile as a list of lines, each holding its text and its own line ending, so edits
 * touch only the affected lines and saving reproduces the rest byte for byte. A section runs from
 * its header line to the next header, and section and key names match ignoring case and
 * surrounding blanks. The one-shot profile functions load the file, make one change and save it
 * again, treating a missing file as an empty profile. Reading [intl] from the system profile
 * answers two keys from intlSettings() instead of from a file.
 */
#include "os/ini_file.h"

#include <cerrno>
#include <mutex>

#include "os/clock.h"
#include "os/code_page.h"
#include "os/file.h"

namespace os {
namespace {

// '\n' is not listed because parse has already split lines there; a stray '\r' left inside a line
// counts as a blank.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trimmedRight(std::string_view s) {
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Behaves like a C buffer that needs one byte for the terminating NUL: a size of 5 keeps at most 4
// characters, and a size of 0 gives an empty string.
std::string cutToBuffer(std::string_view s, size_t bufferSize) {
  if (bufferSize == 0) return {};
  return std::string(s.substr(0, bufferSize - 1));
}

// The section name of a header line "[name]", or nothing for other lines.
std::optional<std::string_view> headerName(std::string_view line) {
  line = trimmed(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  // The last ']' closes the name, so "[a]b]" names section "a]b"; a header with no ']' takes the
  // rest of the line as its name.
  size_t close = line.rfind(']');
  std::string_view name = close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
  return trimmed(name);
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

// A "key=value" line; comments and lines without '=' are not keys.
std::optional<KeyLine> keyLine(std::string_view line) {
  line = trimmed(line);
  // A line starting with ';' is a comment, and a header line never counts as a key even if it
  // contains '='.
  if (line.empty() || line.front() == ';' || line.front() == '[') return std::nullopt;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // The split is at the first '=', so "a=b=c" has key "a" and value "b=c"; the key needs only a
  // right trim because the line is already trimmed.
  return KeyLine{trimmedRight(line.substr(0, eq)), trimmed(line.substr(eq + 1))};
}

std::string_view unquoted(std::string_view value) {
  // Exactly one pair of quotes is removed, and only when both ends use the same quote character,
  // so "\"x'" and a lone quote are kept as they are.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

void refuseIf(bool bad, const char* what, std::string_view text) {
  if (bad) throw OsError(EINVAL, std::string("ini ") + what + " \"" + std::string(text) + "\" is not allowed");
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

void checkSection(std::string_view section) {
  section = trimmed(section);
  // These checks keep a written name readable again: a ']' in a section name or an '=' in a key
  // would split at a different place when parsed.
  refuseIf(section.empty() || hasLineBreak(section) || section.find(']') != std::string_view::npos,
           "section name", section);
}

void checkKey(std::string_view key) {
  key = trimmed(key);
  refuseIf(key.empty() || hasLineBreak(key) || key.find('=') != std::string_view::npos || key.front() == ';' ||
               key.front() == '[',
           "key name", key);
}

// A reader may meet the file in the instant a writer holds it exclusively
// to rename the new version over it; it waits briefly instead of failing.
std::optional<std::string> readProfileBytes(const std::filesystem::path& path) {
  // Makes up to 201 reads, 5 ms apart (about one second), before the sharing violation reaches the
  // caller.
  for (int attempt = 0;; ++attempt) {
    try {
      return readWholeFile(path);
    } catch (const SharingViolation&) {
      if (attempt >= 200) throw;
      sleepMilliseconds(5);
    } catch (const OsError& e) {
      // A missing file, or a path running through something that is not a folder, means no
      // profile, and load then gives an empty one.
      if (e.code() == ENOENT || e.code() == ENOTDIR) return std::nullopt;
      throw;
    }
  }
}

}  // namespace

// ---- IniFile ----

IniFile IniFile::load(const std::filesystem::path& path) {
  std::optional<std::string> bytes = readProfileBytes(path);
  return bytes ? parse(*bytes) : IniFile();
}

IniFile IniFile::parse(std::string_view bytes) {
  IniFile ini;
  while (!bytes.empty()) {
    // Each line keeps its own ending: "a\r\nb" becomes {"a","\r\n"} and {"b",""}, so bytes() gives
    // back the input unchanged.
    size_t nl = bytes.find('\n');
    std::string_view text = nl == std::string_view::npos ? bytes : bytes.substr(0, nl);
    std::string eol = nl == std::string_view::npos ? "" : "\n";
    if (!eol.empty() && !text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
      eol = "\r\n";
    }
    ini.lines_.push_back({std::string(text), eol});
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
  }
  return ini;
}

// The first matching header wins, so later sections with the same name are never searched; lines
// before the first header belong to no section.
std::optional<IniFile::Span> IniFile::findSection(std::string_view section) const {
  section = trimmed(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = headerName(lines_[i].text);
    if (!name || !equalsIgnoringCase(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && !headerName(lines_[end].text)) ++end;
    return Span{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> IniFile::findKey(const Span& span, std::string_view key) const {
  key = trimmed(key);
  // The first matching key in the span wins; later duplicates are never read or changed.
  for (size_t i = span.header + 1; i < span.end; ++i) {
    auto entry = keyLine(lines_[i].text);
    if (entry && equalsIgnoringCase(entry->key, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
  auto span = findSection(section);
  if (!span) return std::nullopt;
  auto at = findKey(*span, key);
  if (!at) return std::nullopt;
  return std::string(unquoted(keyLine(lines_[*at].text)->value));
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                size_t bufferSize) const {
  std::optional<std::string> found = value(section, key);
  // Only the default loses its trailing blanks; a value found in the file is returned as stored
  // once its quotes are removed.
  return cutToBuffer(found ? std::string_view(*found) : trimmedRight(defaultValue), bufferSize);
}

std::string IniFile::lineBreak() const {
  for (const Line& line : lines_) {
    if (!line.eol.empty()) return line.eol;
  }
  // The ending of the first line that has one is reused, so an edited file keeps its own style.
  return "\r\n";  // a new file is written as Windows writes profiles
}

void IniFile::insertLine(size_t at, std::string text) {
  // A last line with no ending is given one first, so the inserted line does not join it; the
  // inserted line always gets an ending.
  if (at > 0 && lines_[at - 1].eol.empty()) lines_[at - 1].eol = lineBreak();
  lines_.insert(lines_.begin() + std::ptrdiff_t(at), Line{std::move(text), lineBreak()});
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
  checkSection(section);
  checkKey(key);
  refuseIf(hasLineBreak(value), "value", value);
  auto span = findSection(section);
  if (!span) {
    // A new section is set off by a blank line unless the file is empty or already ends with a
    // blank line.
    if (!lines_.empty() && !trimmed(lines_.back().text).empty()) insertLine(lines_.size(), "");
    insertLine(lines_.size(), "[" + std::string(trimmed(section)) + "]");
    insertLine(lines_.size(), std::string(trimmed(key)) + "=" + std::string(value));
    return;
  }
  if (auto at = findKey(*span, key)) {
    std::string_view existingKey = keyLine(lines_[*at].text)->key;
    // The key keeps its existing spelling and case, but any blanks around '=' and any quotes on
    // the old value are dropped.
    lines_[*at].text = std::string(existingKey) + "=" + std::string(value);
    return;
  }
  // After the section's last non-blank line, so the blank line that
  // separates it from the next section stays where it is.
  size_t at = span->end;
  while (at > span->header + 1 && trimmed(lines_[at - 1].text).empty()) --at;
  // For lines "[a]", "x=1", "", "[b]" the span ends at 3, the loop steps back to 2, and the new
  // key goes before the blank line.
  insertLine(at, std::string(trimmed(key)) + "=" + std::string(value));
}

bool IniFile::deleteKey(std::string_view section, std::string_view key) {
  auto span = findSection(section);
  if (!span) return false;
  auto at = findKey(*span, key);
  if (!at) return false;
  // Only the first matching line is removed, so a duplicate key further down becomes the value
  // read next.
  lines_.erase(lines_.begin() + std::ptrdiff_t(*at));
  return true;
}

bool IniFile::deleteSection(std::string_view section) {
  auto span = findSection(section);
  if (!span) return false;
  // Removes the header and everything up to the next header, including comments and blank lines.
  lines_.erase(lines_.begin() + std::ptrdiff_t(span->header), lines_.begin() + std::ptrdiff_t(span->end));
  return true;
}

std::vector<std::string> IniFile::sectionNames() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (auto name = headerName(line.text)) names.emplace_back(*name);
  }
  return names;
}

std::vector<std::string> IniFile::keyNames(std::string_view section) const {
  std::vector<std::string> names;
  auto span = findSection(section);
  if (!span) return names;
  for (size_t i = span->header + 1; i < span->end; ++i) {
    if (auto entry = keyLine(lines_[i].text)) names.emplace_back(entry->key);
  }
  return names;
}

std::string IniFile::bytes() const {
  std::string out;
  for (const Line& line : lines_) out += line.text + line.eol;
  return out;
}

void IniFile::save(const std::filesystem::path& path) const { writeFileReplacing(path, bytes()); }

// ---- one-shot profile functions ----

std::string readProfileString(const std::filesystem::path& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue, size_t bufferSize) {
  // A relative path is never read; the default comes back just as it would for a missing key.
  if (!path.is_absolute()) return cutToBuffer(trimmedRight(defaultValue), bufferSize);
  return IniFile::load(path).readString(section, key, defaultValue, bufferSize);
}

void writeProfileString(const std::filesystem::path& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  // Writing to a relative path is refused with EINVAL, unlike reading, which falls back to the
  // default.
  if (!path.is_absolute()) throw OsError(EINVAL, "write profile " + path.string() + ": not an absolute path");
  IniFile ini = IniFile::load(path);
  ini.writeString(section, key, value);
  ini.save(path);
}

bool deleteProfileKey(const std::filesystem::path& path, std::string_view section, std::string_view key) {
  if (!path.is_absolute()) throw OsError(EINVAL, "write profile " + path.string() + ": not an absolute path");
  IniFile ini = IniFile::load(path);
  // The file is rewritten only when a key was actually removed.
  if (!ini.deleteKey(section, key)) return false;
  ini.save(path);
  return true;
}

// ---- the system profile's [intl] section ----

std::string readSystemProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    size_t bufferSize) {
  // Only sDecimal and sThousand in [intl] are answered; every other section or key returns the
  // default without reading any file.
  if (equalsIgnoringCase(trimmed(section), "intl")) {
    IntlSettings intl = intlSettings();
    if (equalsIgnoringCase(trimmed(key), "sDecimal")) return cutToBuffer(intl.decimalSeparator, bufferSize);
    if (equalsIgnoringCase(trimmed(key), "sThousand")) return cutToBuffer(intl.thousandSeparator, bufferSize);
  }
  return cutToBuffer(trimmedRight(defaultValue), bufferSize);
}

}  // namespace os
