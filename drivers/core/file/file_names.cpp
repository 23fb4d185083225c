#include "file/file_names.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "os/code_page.h"
#include "os/file.h"

namespace mxe::driver {

namespace {
size_t lastSeparator(std::string_view path) { return path.find_last_of('/'); }

bool hasLowerCase(std::string_view text) {
  for (char c : text)
    if (c >= 'a' && c <= 'z') return true;
  return false;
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
  const size_t separator = lastSeparator(out);
  const size_t dot = out.rfind('.');
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) return out;
  if (extension.empty()) return out;
  if (extension.front() != '.') out += '.';
  out += extension;
  return out;
}

std::string fioStripExtension(std::string_view path) {
  const size_t separator = lastSeparator(path);
  const size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator))
    return std::string(path.substr(0, dot));
  return std::string(path);
}

namespace {

// The companion's name in the case of the table's own extension (of its
// name, when it has none): lower-case for a lower-case table name.
std::string companionInTableCase(std::string_view tablePath, const std::string& base, std::string_view extension) {
  const std::string_view tableExt = tablePath.substr(base.size());
  const size_t separator = base.rfind('/');
  const std::string_view source =
      tableExt.empty() ? std::string_view(base).substr(separator == std::string::npos ? 0 : separator + 1) : tableExt;
  return base + (hasLowerCase(source) ? lowerAscii(extension) : std::string(extension));
}

// The folder an open reads its companions from, once (CompanionFolderScope).
struct OpenFolder {
  int depth = 0;
  std::optional<os::FolderNames> names;
};

OpenFolder& openFolder() {
  static OpenFolder folder;
  return folder;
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

// The names of `folder` as the open under way read them, null outside an open.
const os::FolderNames* openFolderNames(std::string_view folder) {
  OpenFolder& open = openFolder();
  if (open.depth == 0) return nullptr;
  if (!open.names || open.names->folder().native() != folder)
    open.names = os::FolderNames::read(std::filesystem::path(folder));
  return &*open.names;
}

}  // namespace

CompanionFolderScope::CompanionFolderScope() { ++openFolder().depth; }

CompanionFolderScope::~CompanionFolderScope() {
  if (--openFolder().depth == 0) openFolder().names.reset();
}

std::optional<std::string> findCompanionFile(std::string_view tablePath, std::string_view extension) {
  const std::string base = fioStripExtension(tablePath);
  std::string wanted = base;
  wanted += extension;
  const std::string inTableCase = companionInTableCase(tablePath, base, extension);
  const PathParts parts = partsOf(wanted);
  // The name as asked for wins, then the name in the table's case (how
  // tables and their companions are mostly named), then any other case.
  if (const os::FolderNames* names = openFolderNames(parts.folder)) {
    if (names->holds(parts.name)) return wanted;
    if (names->holds(partsOf(inTableCase).name)) return inTableCase;
    if (auto found = names->find(parts.name)) return found->string();
    return std::nullopt;
  }
  // Outside an open the folder is read only when neither of the first two exists.
  if (os::fileExists(wanted)) return wanted;
  if (inTableCase != wanted && os::fileExists(inTableCase)) return inTableCase;
  if (auto found = os::findFileIgnoringCase(std::filesystem::path(parts.folder), std::string(parts.name)))
    return found->string();
  return std::nullopt;
}

std::string companionFile(std::string_view tablePath, std::string_view extension) {
  if (std::optional<std::string> found = findCompanionFile(tablePath, extension)) return *found;
  return companionInTableCase(tablePath, fioStripExtension(tablePath), extension);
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
  const std::filesystem::path wanted(path);
  const PathParts parts = partsOf(path);
  const os::FolderNames* names = openFolderNames(parts.folder);
  if (names ? names->holds(parts.name) : os::fileExists(path)) return path;
  const auto found = names ? names->find(parts.name)
                           : os::findFileIgnoringCase(std::filesystem::path(parts.folder), std::string(parts.name));
  if (!found || found->stem().string() != wanted.stem().string()) return path;
  return (wanted.parent_path() / found->filename()).string();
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

}  // namespace mxe::driver
