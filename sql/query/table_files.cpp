#include "table_files.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include "errors.h"
#include "os/folder_listings.h"
#include "os/os_error.h"
#include "sql_utils.h"

namespace mxesql {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kErrTableOpen = 106;

bool hasExtension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// The entry of `folder` whose name equals `name` ignoring case, preferring
// the exact one; `regularFile` tells whether the exact one is a regular file.
// A folder that cannot be listed raises: the table may be there under
// another case, and a statement that took it for missing would make a
// second one beside it.
std::string matchingEntry(const fs::path& folder, const std::string& name, bool& regularFile) {
  std::error_code ec;
  regularFile = fs::is_regular_file(folder / name, ec);
  if (regularFile) return name;
  try {
    const std::optional<fs::path> found = os::findFileIgnoringCase(folder, name);
    return found ? found->filename().string() : name;
  } catch (const os::OsError& e) {
    RaiseQueryError(kErrTableOpen, (folder / name).string() + ": " + e.what());
  }
}

}  // namespace

std::string WithTrailingSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

std::string ResolveTableFile(const std::string& databaseFolder, const std::string& name, TableNameKind kind,
                             bool addExtension, bool* regularFile,
                             const std::function<bool(const std::string&)>& heldOpen) {
  if (regularFile != nullptr) *regularFile = false;
  // Statements name the same table again and again: the last name that gave
  // an existing file of exactly that name gives it again while it is one,
  // without taking the path apart once more.
  struct Resolved {
    std::string folder, name, path;
    TableNameKind kind = TableNameKind::Identifier;
    bool addExtension = false;
  };
  // (Not thread_local: the library may be unloaded before its threads end.)
  static std::mutex guard;
  static Resolved last;
  std::unique_lock<std::mutex> lock(guard);
  if (!last.path.empty() && last.kind == kind && last.addExtension == addExtension && last.name == name &&
      last.folder == databaseFolder) {
    std::error_code ec;
    if ((heldOpen && heldOpen(last.path)) || fs::is_regular_file(last.path, ec)) {
      if (regularFile != nullptr) *regularFile = true;
      return last.path;
    }
  }
  std::string file = name;
  if (addExtension && !hasExtension(file)) file += ".dbf";
  if (kind == TableNameKind::Identifier) {
    // A name cannot reach outside the database folder.
    if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..") return {};
  }
  fs::path path(file);
  if (path.is_relative()) path = fs::path(WithTrailingSeparator(databaseFolder).empty() ? "." : databaseFolder) / path;
  const fs::path folder = path.parent_path();
  lock.unlock();
  bool exact = false;
  std::string found = (folder / matchingEntry(folder, path.filename().string(), exact)).string();
  if (regularFile != nullptr) *regularFile = exact;
  lock.lock();
  last = exact ? Resolved{databaseFolder, name, found, kind, addExtension} : Resolved{};
  return found;
}

bool TableFileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}


}  // namespace mxesql
