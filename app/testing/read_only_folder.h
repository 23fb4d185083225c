// A folder that the test's child processes may read but not change, as a
// write-protected stick or a read-only share is for the program: the
// permission bits of the folder and of the files in it forbid writing
// (the files are held open read-only, as there). Permission bits do not
// stop root, so a
// child of a test run as root gives up its rights for those of "nobody",
// to whom the test's work folder (the table and everything else the child
// writes) is handed first.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace surva {

class ReadOnlyFolder {
 public:
  static constexpr uid_t kNobody = 65534;

  // `folder` lies in `workFolder`.
  ReadOnlyFolder(const std::filesystem::path& workFolder, std::filesystem::path folder) : folder_(std::move(folder)) {
    if (::geteuid() == 0) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(workFolder)) own(entry.path());
      own(workFolder);
    }
    setWritable(false);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  // Writable again, so that the test can clean up.
  ~ReadOnlyFolder() { setWritable(true); }

  void setWritable(bool writable) const {
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      if (entry.is_regular_file()) ::chmod(entry.path().c_str(), writable ? 0644 : 0444);
    }
    ::chmod(folder_.c_str(), writable ? 0755 : 0555);
  }

  // In a child process, after fork: gives up root's rights where the
  // process has them. False when the folder is still writable then, or the
  // work folder could not be handed over.
  bool enterInChild() const {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      return false;
    }
    return handedOver_ && ::access(folder_.c_str(), W_OK) != 0;
  }

 private:
  void own(const std::filesystem::path& path) {
    handedOver_ = ::lchown(path.c_str(), kNobody, kNobody) == 0 && handedOver_;
  }

  std::filesystem::path folder_;
  bool handedOver_ = true;
};

}  // namespace surva
