// Files with the share modes of a Windows file handle. A shared open admits
// other shared opens; an exclusive open fails while anyone (any process, any
// handle) has the file open, and every open fails while someone holds it
// exclusively. The share mode is an open-file-description lock on a sentinel
// byte at offset 2^40, far beyond every byte-range lock scheme: shared opens
// hold a read lock on it, exclusive opens a write lock.
//
// Contract: every failure throws OsError (errno and the system's text, with
// the file name in the context); a refused share mode throws its subclass
// SharingViolation. Nothing here returns a status code.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/os_error.h"

namespace os {

enum class Access { ReadOnly, ReadWrite };
enum class Share { DenyNone, Exclusive };
enum class Disposition {
  OpenExisting,      // fails with ENOENT when the file is missing
  CreateNew,         // fails with EEXIST when the file exists
  CreateOrTruncate,  // an existing file is cut to 0 bytes, but only once the share mode is granted
  OpenOrCreate,
};

// The share-mode sentinel; byte-range locks must stay below it.
inline constexpr uint64_t kShareSentinelOffset = uint64_t(1) << 40;

// Which file a handle refers to, independent of its name.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// What tells one state of a file's bytes from another without reading them:
// which file it is, its length and the time of its last change (ctime: any
// write moves it, and unlike the modification time no program can set it
// back), as the file system keeps it, to its own grain: a second or two on
// some volumes.
struct FileStamp {
  FileIdentity identity;
  uint64_t size = 0;
  int64_t changedNanoseconds = 0;  // since 1970, by the clock of the file's system
  bool operator==(const FileStamp&) const = default;
};

// One open handle. Move-only; the destructor closes without reporting errors
// (call close() to see them). Closing releases the share mode and every
// byte-range lock taken through this handle.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens or creates `path` (created files get mode 0666 less the umask).
  // Throws SharingViolation when the share mode conflicts with another open,
  // OsError for every other failure. A read-only exclusive open of a file
  // nobody may write (permissions, read-only file system) can only take a
  // read lock on the sentinel: it still excludes writers, who cannot open it
  // anyway, but not other readers.
  static File open(const std::filesystem::path& path, Access access, Share share,
                   Disposition disposition = Disposition::OpenExisting);

  bool isOpen() const noexcept { return fd_ >= 0; }
  const std::filesystem::path& path() const noexcept { return path_; }
  Access access() const noexcept { return access_; }
  Share share() const noexcept { return share_; }
  FileIdentity identity() const noexcept { return identity_; }
  // The descriptor, for the byte-range locks; -1 when closed.
  int descriptor() const noexcept { return fd_; }
  // True when the descriptor allows write locks (see open()).
  bool descriptorWritable() const noexcept { return descriptorWritable_; }
  // A number no other File of this process has or had; byte-range locks are
  // registered under it.
  uint64_t handleId() const noexcept { return handleId_; }

  // True when another handle, of this process or any other, has the file
  // open: its share mode's lock is not the only one on the sentinel.
  bool openElsewhere() const;

  // Reads up to `count` bytes at `offset`; returns the number read, fewer only
  // at the end of the file.
  size_t readAt(uint64_t offset, void* buffer, size_t count) const;
  // Writes all `count` bytes at `offset` or throws (EBADF on a read-only handle).
  void writeAt(uint64_t offset, const void* buffer, size_t count);
  uint64_t size() const;
  // The stamp the last size() call found (its fstat gives it too), or the
  // open of an existing file; nullopt before either. As old as that call: a
  // caller that needs the file as it stands now asks stampOf.
  std::optional<FileStamp> lastStamp() const noexcept { return lastStamp_; }
  // Sets the file's length, cutting or extending with zero bytes.
  void truncate(uint64_t length);
  // Sets aside the disk space that writes into [offset, offset + length)
  // will take, without changing the file's length, so that those writes
  // cannot fail later for want of room. False when the file system cannot
  // set space aside; throws OsError when it can but has no room (ENOSPC,
  // EDQUOT). The file-size limit is not checked here (fileSizeLimit).
  bool reserve(uint64_t offset, uint64_t length);
  // Gives back the space set aside past `end`, the file's length (best
  // effort: a file system that cannot is left as it is).
  void releaseReservedPast(uint64_t end) noexcept;
  // Writes zero bytes into [from, to): room held by writing it, where the
  // file system cannot set space aside. Throws OsError (ENOSPC when the
  // disk is full, with what fit left in the file).
  void writeZeros(uint64_t from, uint64_t to);
  // Writes the file's data through to the disk (fsync).
  void flush();
  // Moves the file this handle has open to `to` in one step, replacing what
  // is there, and with `durable` makes the move outlive a crash of the
  // system (the folder is synced); the handle keeps the file, its share
  // mode and its locks, and takes the new name. The caller keeps `to` free
  // of other users (it holds it exclusively, or it is missing). Throws
  // OsError; the file keeps its old name then.
  void moveOver(const std::filesystem::path& to, bool durable = true);
  // Closes the handle; throws OsError when the system reports a failure
  // (the handle is closed all the same).
  void close();

 private:
  friend File createTemporaryFile(const std::filesystem::path&, std::string_view);
  static File lockAndAdopt(int fd, bool descriptorWritable, std::filesystem::path path, Access access,
                           Share share);
  void closeQuietly() noexcept;

  int fd_ = -1;
  bool descriptorWritable_ = false;
  Access access_ = Access::ReadOnly;
  Share share_ = Share::DenyNone;
  FileIdentity identity_;
  uint64_t handleId_ = 0;
  std::filesystem::path path_;
  mutable std::optional<FileStamp> lastStamp_;
};

// The stamp of the file open on `descriptor` (one fstat); nullopt when the
// system cannot give it.
std::optional<FileStamp> stampOf(int descriptor) noexcept;

// True when the file lies on a read-only file system (a CD-ROM, a
// read-only mount): no one can change it, so locks there are pointless.
bool isOnReadOnlyVolume(const File& file);

// The length past which this process may not make a file grow (its
// file-size limit), UINT64_MAX when there is none.
uint64_t fileSizeLimit();

// How many reads the system has refused in this process (File::readAt
// threw). A reader that cannot tell a file holding too little from a read
// that failed (both leave bytes missing) looks at it before and after.
uint64_t systemReadFailures() noexcept;

// How far past `end` a file growing toward it makes its room ahead: an
// eighth of `end`, within [minStep, maxStep], so that a file growing write
// by write costs a system call per step. Never more than an eighth of what
// the file system has left: room held ahead for one file must not take
// what another file's writes need (a small disk with a table, its memo
// file and a tag build on it).
uint64_t roomStep(const File& file, uint64_t end, uint64_t minStep, uint64_t maxStep);

// Copies `length` bytes from the start of `from` to the start of `to`
// inside the system where it can (no pass through this process's memory),
// else through a buffer. Throws OsError.
void copyFileStart(const File& from, File& to, uint64_t length);

// True when `path` names an existing regular file (or a link to one). The
// forms of a name as text take no path object apart: an open asks this of
// several names.
bool fileExists(const std::filesystem::path& path);
bool fileExists(const std::string& path);
bool fileExists(const char* path);

// Deletes a file once no one has it open: takes the exclusive share mode
// first, so a file in use throws SharingViolation instead of vanishing under
// its users. A missing file throws OsError(ENOENT).
void removeFile(const std::filesystem::path& path);

// Renames `from` to `to`. Fails with EEXIST when `to` exists, with
// SharingViolation when `from` is in use.
void renameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `from` over `to` in one step, replacing it. Both must be free of
// other users (SharingViolation otherwise); `to` may be missing.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// A new file that replaces `target` only when committed: it lives as a
// temporary file (mode 0600, unpredictable name) in the target's folder, so
// the final rename is atomic and a crash or error leaves the user's file as
// it was. Not committed, it is deleted.
class ReplacementFile {
 public:
  // Creates the temporary file; throws OsError when the folder refuses it.
  explicit ReplacementFile(std::filesystem::path target);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  File& file() noexcept { return file_; }
  const std::filesystem::path& temporaryPath() const noexcept { return tempPath_; }

  // Flushes, gives the file the target's permission bits (0666 less the
  // umask for a new target), takes the target's exclusive share mode and
  // renames over it. Throws SharingViolation when the target is in use.
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path tempPath_;
  File file_;
  bool committed_ = false;
};

// Writes `bytes` as the new content of `target` through a ReplacementFile.
void writeFileReplacing(const std::filesystem::path& target, std::string_view bytes);

// Reads a whole file (shared, read-only).
std::string readWholeFile(const std::filesystem::path& path);

// The folder for temporary files: $TMPDIR when it is an absolute folder, else /tmp.
std::filesystem::path temporaryFolder();

// Creates a new empty file `<folder>/<prefix>XXXXXX` (random suffix, mode
// 0600, created with O_EXCL so it is never someone else's file) and opens it
// exclusively for reading and writing. The name is the returned File's path().
File createTemporaryFile(const std::filesystem::path& folder, std::string_view prefix);

// Creates a new empty folder `<folder>/<prefix>XXXXXX` (random suffix, mode
// 0700, never someone else's) and returns its path. Throws OsError.
std::filesystem::path createTemporaryFolder(const std::filesystem::path& folder, std::string_view prefix);

// The stamp of the file or folder `path` names (one stat); nothing when
// the system cannot give it. A folder's change time moves whenever an
// entry is added, removed or renamed in it.
std::optional<FileStamp> stampOf(const std::string& path) noexcept;

// The names a folder holds, read once, for finding several entries in it
// as findFileIgnoringCase (os/folder_listings.h) finds one: what the folder
// held when it was read.
class FolderNames {
 public:
  // Reads `folder`; a missing folder holds no names. Throws OsError when
  // the folder is there but cannot be listed (no read permission, no file
  // descriptor left): its names are unknown, not absent.
  static FolderNames read(const std::filesystem::path& folder);
  const std::filesystem::path& folder() const noexcept { return folder_; }
  // The entry that is `name` without regard to case: an exact match wins,
  // else the first match in byte order. The full path, or nothing.
  std::optional<std::filesystem::path> find(std::string_view name) const;
  // The same entry's name as the folder holds it; null when there is none.
  const std::string* entry(std::string_view name) const;
  // True when the folder holds `name` exactly as written.
  bool holds(std::string_view name) const;

 private:
  std::filesystem::path folder_;
  std::vector<std::string> names_;  // in byte order
  // A hash of each name folded (as findFileIgnoringCase compares), with
  // its place in names_, in that order: names equal but for case share a
  // hash and stand in byte order.
  std::vector<std::pair<uint64_t, uint32_t>> folded_;
};

}  // namespace os
