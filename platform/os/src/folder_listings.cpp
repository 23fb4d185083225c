#include "os/folder_listings.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "os/file.h"

namespace os {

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
  FileStamp stamp;
  FolderNames names;
};

// Set once the kept listings are destroyed; constant-initialized and
// trivially destructible, it stays readable to the end of the process.
bool listingsGone = false;

// Work areas of several threads may open tables at once.
struct Listings {
  std::mutex guard;
  std::vector<KeptListing> kept;  // the one used last at the end
  Listings() = default;
  Listings(const Listings&) = delete;
  Listings& operator=(const Listings&) = delete;
  ~Listings() { listingsGone = true; }
};

// The kept listings; null once they are gone. They are an ordinary static
// so that a library unloaded before the process ends gives their memory
// back; a look-up made after they are destroyed (a table closed from an
// exit handler) reads its folder without keeping it.
Listings* listings() {
  static Listings all;
  return listingsGone ? nullptr : &all;
}

int64_t nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The full path of the entry of `names` that is `name` in any case.
std::optional<std::string> pathOf(std::string_view folder, const FolderNames& names, std::string_view name) {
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
  const std::optional<FileStamp> stamp = stampOf(folderName);
  Listings* kept = listings();
  if (!kept) return pathOf(folderName, FolderNames::read(folderName), name);
  Listings& all = *kept;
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
  FolderNames names = FolderNames::read(folderName);
  std::optional<std::string> found = pathOf(folderName, names, name);
  if (stamp && stamp->changedNanoseconds < nowNanoseconds() - kSettledNanoseconds) {
    if (all.kept.size() >= kKeptFolders) all.kept.erase(all.kept.begin());
    all.kept.push_back({folderName, *stamp, std::move(names)});
  }
  return found;
}

std::optional<std::filesystem::path> findFileIgnoringCase(const std::filesystem::path& folder,
                                                          std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  std::filesystem::path exact = folder / std::string(name);
  struct stat st = {};
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  std::optional<std::string> found = findInFolderIgnoringCase(folder.native(), name);
  if (!found) return std::nullopt;
  return std::filesystem::path(std::move(*found));
}

}  // namespace os
