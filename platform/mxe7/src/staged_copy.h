// A copy written where nobody takes it for the real one: in a hidden folder
// of its own beside its target, under the target's own name, so that the
// files a table makes beside itself (its memo file, its long names) get the
// names they will bear. Only once every file is complete and on the disk do
// they move into the target's folder, the named file last: a copy cut short
// by a failure or a crash never passes for a whole one, a reader who finds
// the new table finds its memo file beside it, and a target the copy
// replaces stays as it was until then.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mxe7 {

class StagedCopy {
 public:
  // The hidden folder beside `target`; null after reporting 1600 with the
  // target's name when its folder refuses it (missing, not writable, or the
  // name is a folder's), as a create of the target would.
  static std::unique_ptr<StagedCopy> beside(const char* target);
  // Removes the folder with whatever it still holds: a copy that never
  // moved into place leaves nothing behind.
  ~StagedCopy();
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;

  // Where the copy is to be written: the target's name in the hidden folder.
  const std::filesystem::path& path() const noexcept { return path_; }

  // Moves every file of the hidden folder into the target's folder, `named`
  // (the file the copy was asked for, as it was made) last, each over the
  // file of its name there (a companion of the named file in any letter
  // case, as the drivers find companions). A file of the target's folder
  // named in `dropped` goes as well unless the copy made one of that name:
  // a file that would speak for the new table but belongs to the old one.
  // Every file replaced must be free of other users and writable, as a
  // create over it would need: false after reporting 1600 with its name
  // otherwise, nothing moved. Throws os::OsError when the target's folder
  // must be listed and cannot be (nothing moved), or when a file cannot be
  // synced or moved; the files moved so far are put back first.
  bool moveIntoPlace(const std::string& named, const std::vector<std::string>& dropped);

 private:
  explicit StagedCopy(std::filesystem::path folder, std::filesystem::path path);
  std::filesystem::path folder_, path_;
};

}  // namespace mxe7
