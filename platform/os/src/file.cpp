#include "os/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "os/byte_range_lock.h"

namespace os {
namespace {

std::string describe(const char* action, const std::filesystem::path& path) {
  return std::string(action) + " " + path.string();
}

[[noreturn]] void fail(const char* action, const std::filesystem::path& path, int code = errno) {
  throw OsError(code, describe(action, path));
}

uint64_t nextHandleId() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}


// Errors after which a read-only open may still succeed without write access.
bool isWriteRefusal(int code) {
  return code == EACCES || code == EPERM || code == EROFS || code == ETXTBSY;
}

int openFlags(Disposition disposition) {
  switch (disposition) {
    case Disposition::OpenExisting: return 0;
    case Disposition::CreateNew: return O_CREAT | O_EXCL;
    case Disposition::CreateOrTruncate:  // truncated only after the share mode is granted
    case Disposition::OpenOrCreate: return O_CREAT;
  }
  return 0;
}

// Takes the share mode: a read or write OFD lock on the sentinel byte.
// Returns false with errno set when it is refused (EAGAIN/EACCES: another
// open file description conflicts).
bool lockSentinel(int fd, bool exclusive) {
  struct flock fl = {};
  fl.l_type = short(exclusive ? F_WRLCK : F_RDLCK);
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(kShareSentinelOffset);
  fl.l_len = 1;
  int rc;
  do rc = fcntl(fd, F_OFD_SETLK, &fl);
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

mode_t currentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Calls `take` with each code point of a UTF-8 name folded for comparison
// without regard to case: ASCII letters and the Latin-1/cp1252 letters that
// have a case partner. Bytes that are not valid UTF-8 are kept as they are.
template <class Take>
void forEachFolded(std::string_view name, Take&& take) {
  size_t i = 0;
  while (i < name.size()) {
    unsigned char b = static_cast<unsigned char>(name[i]);
    char32_t cp = b;
    size_t len = 1;
    if (b >= 0xC2 && b <= 0xDF && i + 1 < name.size() &&
        (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) {
      cp = char32_t(((b & 0x1F) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3F));
      len = 2;
    } else if (b >= 0x80) {
      cp = 0x110000 + b;  // an opaque byte outside Unicode, compared as is
    }
    if (cp >= 'a' && cp <= 'z') cp -= 0x20;
    else if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) cp -= 0x20;
    else if (cp == 0xFF) cp = 0x178;
    else if (cp == 0x161 || cp == 0x153 || cp == 0x17E) cp -= 1;
    take(cp);
    i += len;
  }
}

std::u32string foldName(std::string_view name) {
  std::u32string out;
  forEachFolded(name, [&](char32_t cp) { out.push_back(cp); });
  return out;
}

// A hash of the folded name (FNV-1a over its code points): names equal
// without regard to case have the same.
uint64_t foldedHash(std::string_view name) {
  uint64_t hash = 14695981039346656037ull;
  forEachFolded(name, [&](char32_t cp) { hash = (hash ^ uint64_t(cp)) * 1099511628211ull; });
  return hash;
}

// Makes a rename in the folder of `path` durable.
void syncFolderOf(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    ::close(dirFd);
  }
}

// Takes the exclusive share mode of `path` before it is deleted or replaced.
// Returns a closed File when the open fails with `tolerated` (a missing
// target, say); a file in use throws SharingViolation.
File holdExclusively(const std::filesystem::path& path, int tolerated) {
  try {
    return File::open(path, Access::ReadOnly, Share::Exclusive);
  } catch (const SharingViolation&) {
    throw;
  } catch (const OsError& e) {
    if (e.code() != tolerated) throw;
  }
  return File();
}

}  // namespace

// ---- File ----

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      descriptorWritable_(other.descriptorWritable_),
      access_(other.access_),
      share_(other.share_),
      identity_(other.identity_),
      handleId_(other.handleId_),
      path_(std::move(other.path_)),
      lastStamp_(std::exchange(other.lastStamp_, std::nullopt)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    closeQuietly();
    fd_ = std::exchange(other.fd_, -1);
    descriptorWritable_ = other.descriptorWritable_;
    access_ = other.access_;
    share_ = other.share_;
    identity_ = other.identity_;
    handleId_ = other.handleId_;
    path_ = std::move(other.path_);
    lastStamp_ = std::exchange(other.lastStamp_, std::nullopt);
  }
  return *this;
}

File::~File() { closeQuietly(); }

File File::lockAndAdopt(int fd, bool descriptorWritable, std::filesystem::path path, Access access,
                        Share share) {
  struct stat st = {};
  if (fstat(fd, &st) != 0) {
    int code = errno;
    ::close(fd);
    fail("open", path, code);
  }
  // Tables, indexes and profiles are regular files; a pipe or a device in
  // their place would block or never end.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    fail("open", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  // O_NONBLOCK stays: it has no effect on the reads and writes of a regular file.
  // A read-only descriptor cannot hold a write lock; see File::open.
  bool exclusive = share == Share::Exclusive && descriptorWritable;
  if (!lockSentinel(fd, exclusive)) {
    int code = errno;
    ::close(fd);
    if (code == EAGAIN || code == EACCES) throw SharingViolation(describe("open", path));
    fail("lock share mode of", path, code);
  }
  File file;
  file.fd_ = fd;
  file.descriptorWritable_ = descriptorWritable;
  file.access_ = access;
  file.share_ = share;
  file.identity_ = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
  file.handleId_ = nextHandleId();
  file.path_ = std::move(path);
  return file;
}

namespace {
FileStamp stampFrom(const struct stat& st) {
  return FileStamp{{uint64_t(st.st_dev), uint64_t(st.st_ino)},
                   uint64_t(st.st_size),
                   int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}
}  // namespace

File File::open(const std::filesystem::path& path, Access access, Share share, Disposition disposition) {
  // The name may be deleted or replaced between open() and taking the share
  // mode; the handle must then not keep a file that no longer has this name.
  for (int attempt = 0;; ++attempt) {
    // O_NONBLOCK only so that a pipe in the file's place cannot hang the open.
    int flags = O_CLOEXEC | O_NONBLOCK | openFlags(disposition);
    // Descriptors are opened for writing even for read access where allowed,
    // because Windows lets a read-only handle take exclusive byte-range locks.
    int fd = ::open(path.c_str(), flags | O_RDWR, 0666);
    bool writable = fd >= 0;
    if (fd < 0 && access == Access::ReadOnly && isWriteRefusal(errno)) {
      fd = ::open(path.c_str(), flags | O_RDONLY, 0666);
    }
    if (fd < 0) fail("open", path);

    File file = lockAndAdopt(fd, writable, path, access, share);
    struct stat byName = {};
    bool stillNamed = ::stat(path.c_str(), &byName) == 0 &&
                      FileIdentity{uint64_t(byName.st_dev), uint64_t(byName.st_ino)} == file.identity_;
    if (!stillNamed) {
      if (attempt < 10) continue;
      fail("open", path, ENOENT);
    }
    if (disposition == Disposition::CreateOrTruncate) {
      if (!writable) fail("truncate", path, EBADF);
      if (ftruncate(file.fd_, 0) != 0) fail("truncate", path);
    } else {
      // The file as its name showed it, under the share mode: its stamp
      // serves until the next size() asks again.
      file.lastStamp_ = stampFrom(byName);
    }
    return file;
  }
}

namespace {

std::atomic<uint64_t> gSystemReadFailures{0};

}  // namespace

uint64_t systemReadFailures() noexcept { return gSystemReadFailures.load(std::memory_order_relaxed); }

size_t File::readAt(uint64_t offset, void* buffer, size_t count) const {
  if (fd_ < 0) fail("read", path_, EBADF);
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd_, static_cast<char*>(buffer) + done, count - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      gSystemReadFailures.fetch_add(1, std::memory_order_relaxed);
      fail("read", path_);
    }
    if (n == 0) break;
    done += size_t(n);
  }
  return done;
}

// Hot: runs for every record a data-changing statement walks or writes. Kept
// together, this code misses less after each system write, which leaves the
// processor's caches and page translations cold.
[[gnu::hot]] void File::writeAt(uint64_t offset, const void* buffer, size_t count) {
  if (fd_ < 0 || access_ == Access::ReadOnly) fail("write", path_, EBADF);
  size_t done = 0;
  while (done < count) {
    ssize_t n = pwrite(fd_, static_cast<const char*>(buffer) + done, count - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write", path_);
    }
    if (n == 0) fail("write", path_, ENOSPC);
    done += size_t(n);
  }
}

uint64_t File::size() const {
  struct stat st = {};
  if (fd_ < 0) fail("size of", path_, EBADF);
  if (fstat(fd_, &st) != 0) fail("size of", path_);
  lastStamp_ = stampFrom(st);
  return uint64_t(st.st_size);
}

std::optional<FileStamp> stampOf(int descriptor) noexcept {
  struct stat st = {};
  if (descriptor < 0 || fstat(descriptor, &st) != 0) return std::nullopt;
  return stampFrom(st);
}

bool File::openElsewhere() const {
  if (fd_ < 0) fail("ask who has open", path_, EBADF);
  // A write lock conflicts with every other description's share mode, and
  // never with this one's own.
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(kShareSentinelOffset);
  fl.l_len = 1;
  int rc;
  do rc = fcntl(fd_, F_OFD_GETLK, &fl);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) fail("ask who has open", path_);
  return fl.l_type != F_UNLCK;
}

void File::truncate(uint64_t length) {
  if (fd_ < 0 || access_ == Access::ReadOnly) fail("truncate", path_, EBADF);
  // A stamp is never of a file longer than it is.
  lastStamp_.reset();
  while (ftruncate(fd_, off_t(length)) != 0) {
    if (errno != EINTR) fail("truncate", path_);
  }
}

bool File::reserve(uint64_t offset, uint64_t length) {
  if (fd_ < 0 || access_ == Access::ReadOnly) fail("reserve space for", path_, EBADF);
  if (length == 0) return true;
  while (fallocate(fd_, FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(length)) != 0) {
    if (errno == EINTR) continue;
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return false;
    fail("reserve space for", path_);
  }
  return true;
}

void File::releaseReservedPast(uint64_t end) noexcept {
  if (fd_ < 0 || access_ == Access::ReadOnly) return;
  // Blocks set aside past the end stay the file's until it is cut: cutting
  // it at its own length hands them back.
  while (ftruncate(fd_, off_t(end)) != 0 && errno == EINTR) {
  }
}

void File::writeZeros(uint64_t from, uint64_t to) {
  static const std::vector<uint8_t> zeros(64 * 1024, 0);
  for (uint64_t at = from; at < to; at += zeros.size())
    writeAt(at, zeros.data(), size_t(std::min<uint64_t>(zeros.size(), to - at)));
}

void File::flush() {
  if (fd_ < 0) fail("flush", path_, EBADF);
  if (fsync(fd_) != 0 && errno != EINVAL) fail("flush", path_);
}

void File::close() {
  if (fd_ < 0) return;
  detail::forgetRangeLocks(identity_, handleId_);
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) fail("close", path_);
}

void File::closeQuietly() noexcept {
  if (fd_ < 0) return;
  detail::forgetRangeLocks(identity_, handleId_);
  ::close(std::exchange(fd_, -1));
}

bool isOnReadOnlyVolume(const File& file) {
  struct statvfs vfs = {};
  if (!file.isOpen() || fstatvfs(file.descriptor(), &vfs) != 0) return false;
  return (vfs.f_flag & ST_RDONLY) != 0;
}

uint64_t fileSizeLimit() {
  struct rlimit limit = {};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return uint64_t(limit.rlim_cur);
}

uint64_t roomStep(const File& file, uint64_t end, uint64_t minStep, uint64_t maxStep) {
  const uint64_t step = std::clamp(end / 8, minStep, maxStep);
  struct statvfs vfs = {};
  if (!file.isOpen() || fstatvfs(file.descriptor(), &vfs) != 0) return step;
  return std::min(step, uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize) / 8);
}

void copyFileStart(const File& from, File& to, uint64_t length) {
  if (!from.isOpen() || !to.isOpen()) fail("copy to", to.path(), EBADF);
  loff_t in = 0, out = 0;
  while (uint64_t(in) < length) {
    const ssize_t n = copy_file_range(from.descriptor(), &in, to.descriptor(), &out, size_t(length - uint64_t(in)), 0);
    if (n > 0) continue;
    if (n == 0) fail("copy to", to.path(), EIO);  // the source ended early
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) fail("copy to", to.path());
    // A file system that cannot copy inside the system: through a buffer.
    std::vector<uint8_t> run(size_t(1) << 20);
    while (uint64_t(in) < length) {
      const size_t piece = size_t(std::min<uint64_t>(run.size(), length - uint64_t(in)));
      if (from.readAt(uint64_t(in), run.data(), piece) != piece) fail("copy to", to.path(), EIO);
      to.writeAt(uint64_t(in), run.data(), piece);
      in += loff_t(piece);
    }
  }
}

// ---- names ----

bool fileExists(const char* path) {
  struct stat st = {};
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool fileExists(const std::filesystem::path& path) { return fileExists(path.c_str()); }

bool fileExists(const std::string& path) { return fileExists(path.c_str()); }

void removeFile(const std::filesystem::path& path) {
  // A file we may not even read cannot be open for us to disturb; let the
  // folder's permissions decide as they would for any delete.
  File held = holdExclusively(path, EACCES);
  if (::unlink(path.c_str()) != 0) fail("delete", path);
}

void renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  File held = File::open(from, Access::ReadOnly, Share::Exclusive);
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) fail("rename", from);
  // File systems without RENAME_NOREPLACE: link() refuses an existing target.
  if (::link(from.c_str(), to.c_str()) != 0) fail("rename", from);
  if (::unlink(from.c_str()) != 0) fail("rename", from);
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  File heldFrom = File::open(from, Access::ReadOnly, Share::Exclusive);
  File heldTo = holdExclusively(to, ENOENT);
  if (::rename(from.c_str(), to.c_str()) != 0) fail("replace", to);
}

std::filesystem::path temporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  if (dir && dir[0] == '/') {
    struct stat st = {};
    if (::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  }
  return "/tmp";
}

File createTemporaryFile(const std::filesystem::path& folder, std::string_view prefix) {
  std::filesystem::path pattern = folder / (std::string(prefix) + "XXXXXX");
  std::string name = pattern.string();
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd = mkostemp(buffer.data(), O_CLOEXEC);  // mode 0600, O_EXCL
  if (fd < 0) fail("create temporary file in", folder);
  try {
    return File::lockAndAdopt(fd, true, std::filesystem::path(buffer.data()), Access::ReadWrite,
                              Share::Exclusive);
  } catch (...) {
    // The name is ours alone: a file nobody will ever use or delete must
    // not stay beside the user's files.
    ::unlink(buffer.data());
    throw;
  }
}

std::filesystem::path createTemporaryFolder(const std::filesystem::path& folder, std::string_view prefix) {
  const std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) fail("create temporary folder in", folder);
  return std::filesystem::path(buffer.data());
}

std::optional<FileStamp> stampOf(const std::string& path) noexcept {
  struct stat st = {};
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return std::nullopt;
  return stampFrom(st);
}

FolderNames FolderNames::read(const std::filesystem::path& folder) {
  FolderNames listing;
  listing.folder_ = folder;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) {
    // No folder holds no file; a folder that is there but cannot be read
    // may hold any.
    if (errno == ENOENT || errno == ENOTDIR) return listing;
    fail("list", folder);
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) break;
    listing.names_.emplace_back(entry->d_name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) fail("list", folder, error);
  std::sort(listing.names_.begin(), listing.names_.end());
  // Folded once, so that a name is found in any case by a search, not by
  // folding every name of the folder again. Of names with one hash, the
  // first in byte order comes first.
  listing.folded_.reserve(listing.names_.size());
  for (uint32_t i = 0; i < listing.names_.size(); ++i) listing.folded_.emplace_back(foldedHash(listing.names_[i]), i);
  std::sort(listing.folded_.begin(), listing.folded_.end());
  return listing;
}

bool FolderNames::holds(std::string_view name) const {
  return std::binary_search(names_.begin(), names_.end(), name);
}

const std::string* FolderNames::entry(std::string_view name) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return nullptr;
  // The name as written has the hash of its folded self: every entry that
  // may match stands among those of that hash.
  const uint64_t hash = foldedHash(name);
  const auto first = std::lower_bound(folded_.begin(), folded_.end(), std::make_pair(hash, uint32_t(0)));
  auto end = first;
  while (end != folded_.end() && end->first == hash) ++end;
  if (first == end) return nullptr;
  for (auto candidate = first; candidate != end; ++candidate)
    if (names_[candidate->second] == name) return &names_[candidate->second];
  const std::u32string wanted = foldName(name);
  for (auto candidate = first; candidate != end; ++candidate)
    if (foldName(names_[candidate->second]) == wanted) return &names_[candidate->second];
  return nullptr;
}

std::optional<std::filesystem::path> FolderNames::find(std::string_view name) const {
  const std::string* found = entry(name);
  if (!found) return std::nullopt;
  return folder_ / *found;
}

// ---- replacing a user's file ----

ReplacementFile::ReplacementFile(std::filesystem::path target) : target_(std::move(target)) {
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  file_ = createTemporaryFile(folder, "." + target_.filename().string() + "~");
  tempPath_ = file_.path();
}

ReplacementFile::~ReplacementFile() {
  if (committed_) return;
  file_ = File();
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void File::moveOver(const std::filesystem::path& to, bool durable) {
  if (::rename(path_.c_str(), to.c_str()) != 0) fail("replace", to);
  path_ = to;
  if (durable) syncFolderOf(to);
}

void ReplacementFile::commit() {
  if (committed_) return;
  file_.flush();
  struct stat st = {};
  mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~currentUmask());
  if (fchmod(file_.descriptor(), mode) != 0) fail("set permissions of", tempPath_);
  File heldTarget = holdExclusively(target_, ENOENT);
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) fail("replace", target_);
  committed_ = true;
  file_.close();
  syncFolderOf(target_);
}

void writeFileReplacing(const std::filesystem::path& target, std::string_view bytes) {
  ReplacementFile replacement(target);
  replacement.file().writeAt(0, bytes.data(), bytes.size());
  replacement.commit();
}

std::string readWholeFile(const std::filesystem::path& path) {
  File file = File::open(path, Access::ReadOnly, Share::DenyNone);
  std::string bytes(file.size(), '\0');
  bytes.resize(file.readAt(0, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace os
