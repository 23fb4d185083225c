#include "file/folder_listings.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "os/file.h"
#include "os/never_destroyed.h"

namespace mxe::driver {

namespace {

// A listing is kept only once its folder's last change lies this far back
// when it is read: a change made later within the same grain of the change
// time (FAT keeps two seconds, and a clock may step) would leave the
// folder's stamp as it was.
constexpr int64_t kSettledNanoseconds = 3'000'000'000;

// The folders a program's tables lie in; the one used longest ago goes first.
constexpr size_t kKeptFolders = 8;

struct KeptListing {
  std::string folder;
  os::FileStamp stamp;
  os::FolderNames names;
};

// Work areas of several threads may open tables at once.
struct Listings {
  std::mutex guard;
  std::vector<KeptListing> kept;  // the one used last at the end
};

Listings& listings() {
  static os::NeverDestroyed<Listings> all;
  return all.get();
}

int64_t nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The full path of the entry of `names` that is `name` in any case.
std::optional<std::string> pathOf(std::string_view folder, const os::FolderNames& names, std::string_view name) {
  const std::string* entry = names.entry(name);
  if (!entry) return std::nullopt;
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += *entry;
  return path;
}

}  // namespace

std::optional<std::string> findInFolderIgnoringCase(std::string_view folder, std::string_view name) {
  const std::string folderName(folder.empty() ? "." : folder);
  // Taken before the folder is read: a change while it is read leaves a
  // newer stamp, and the next look-up reads the folder again.
  const std::optional<os::FileStamp> stamp = os::stampOf(folderName);
  Listings& all = listings();
  std::lock_guard<std::mutex> lock(all.guard);
  if (stamp) {
    for (auto it = all.kept.begin(); it != all.kept.end(); ++it) {
      if (it->folder != folderName) continue;
      if (!(it->stamp == *stamp)) {
        all.kept.erase(it);
        break;
      }
      std::rotate(it, it + 1, all.kept.end());
      return pathOf(folderName, all.kept.back().names, name);
    }
  }
  os::FolderNames names = os::FolderNames::read(folderName);
  std::optional<std::string> found = pathOf(folderName, names, name);
  if (stamp && stamp->changedNanoseconds < nowNanoseconds() - kSettledNanoseconds) {
    if (all.kept.size() >= kKeptFolders) all.kept.erase(all.kept.begin());
    all.kept.push_back({folderName, *stamp, std::move(names)});
  }
  return found;
}

}  // namespace mxe::driver
