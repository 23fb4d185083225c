#include "file/file_names.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "os/code_page.h"
#include "os/file.h"
#include "os/folder_listings.h"

namespace mxe::driver {

namespace {
size_t lastSeparator(std::string_view path) { return path.find_last_of('/'); }

bool hasLowerCase(std::string_view text) {
  for (char c : text)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

bool hasUpperCase(std::string_view text) {
  for (char c : text)
    if (c >= 'A' && c <= 'Z') return true;
  return false;
}

// The length of `path` without the extension of its last component.
size_t baseLength(std::string_view path) {
  const size_t separator = lastSeparator(path);
  const size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator)) return dot;
  return path.size();
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}
}  // namespace

std::string fioDefaultExt(std::string_view name, std::string_view extension) {
  std::string out(name.substr(0, 255));
  while (!out.empty() && (out.back() == ' ' || out.back() == '\0')) out.pop_back();
  if (!out.empty() && out.back() == '.') {
    out.pop_back();
    return out;
  }
  if (baseLength(out) != out.size() || extension.empty()) return out;
  if (extension.front() != '.') out += '.';
  out += extension;
  return out;
}

std::string fioStripExtension(std::string_view path) { return std::string(path.substr(0, baseLength(path))); }

namespace {

// True when the companion takes a lower-case extension: the table's own
// extension (its name, when it has none) has a lower-case letter.
bool lowerCaseCompanion(std::string_view tablePath, size_t base) {
  const std::string_view tableExt = tablePath.substr(base);
  if (!tableExt.empty()) return hasLowerCase(tableExt);
  const size_t separator = lastSeparator(tablePath);
  return hasLowerCase(tablePath.substr(separator == std::string_view::npos ? 0 : separator + 1));
}

// The companion's name in the case of the table's own extension (of its
// name, when it has none): lower-case for a lower-case table name.
std::string companionInTableCase(std::string_view tablePath, size_t base, std::string_view extension) {
  std::string name(tablePath.substr(0, base));
  name += lowerCaseCompanion(tablePath, base) ? lowerAscii(extension) : std::string(extension);
  return name;
}

// The folder part of a path ("." for a bare name) and its last component,
// taken apart without building a path object: every open looks up its
// companions this way.
struct PathParts {
  std::string_view folder;
  std::string_view name;
};

PathParts partsOf(std::string_view path) {
  const size_t separator = lastSeparator(path);
  if (separator == std::string_view::npos) return {".", path};
  return {path.substr(0, separator == 0 ? 1 : separator), path.substr(separator + 1)};
}

}  // namespace

std::optional<std::string> findCompanionFile(std::string_view tablePath, std::string_view extension) {
  const size_t base = baseLength(tablePath);
  std::string wanted;
  wanted.reserve(base + extension.size());
  wanted.append(tablePath.substr(0, base)).append(extension);
  // The name as asked for wins, then the name in the table's case (how
  // tables and their companions are mostly named); each costs one look at
  // that name and works in a folder that may be entered but not listed.
  // Only when neither exists is the folder read for any other case.
  if (os::fileExists(wanted)) return wanted;
  if (lowerCaseCompanion(tablePath, base) && hasUpperCase(extension)) {
    std::string inTableCase = companionInTableCase(tablePath, base, extension);
    if (os::fileExists(inTableCase)) return inTableCase;
  }
  const PathParts parts = partsOf(wanted);
  return os::findInFolderIgnoringCase(parts.folder, parts.name);
}

std::string companionFile(std::string_view tablePath, std::string_view extension) {
  if (std::optional<std::string> found = findCompanionFile(tablePath, extension)) return *found;
  return companionInTableCase(tablePath, baseLength(tablePath), extension);
}

std::string fioBaseName(std::string_view path, bool keepFolder, bool keepExtension) {
  std::string name(path);
  if (!keepFolder) {
    const size_t separator = lastSeparator(name);
    if (separator != std::string::npos) name.erase(0, separator + 1);
  }
  if (!keepExtension) name = fioStripExtension(name);
  if (!keepFolder && name.size() > 8) name.resize(8);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return keepFolder ? name : os::toUpper(name);
}

bool fioFileExists(const std::string& path) { return os::fileExists(path); }

std::string fioExtensionInAnyCase(const std::string& path) {
  if (os::fileExists(path)) return path;
  const std::filesystem::path wanted(path);
  const PathParts parts = partsOf(path);
  const std::optional<std::string> found = os::findInFolderIgnoringCase(parts.folder, parts.name);
  if (!found) return path;
  const std::filesystem::path foundPath(*found);
  if (foundPath.stem().string() != wanted.stem().string()) return path;
  return (wanted.parent_path() / foundPath.filename()).string();
}

bool fioDeleteFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return !std::filesystem::exists(path, ec);
}

std::filesystem::path throughLinks(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  std::filesystem::path target = std::filesystem::canonical(path, error);
  return error ? path : target;
}

std::string throughLinks(const std::string& path) {
  struct stat st = {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  return throughLinks(std::filesystem::path(path)).string();
}

}  // namespace mxe::driver
