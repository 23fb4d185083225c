#include "failing_calls.h"

#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

namespace mxe7_test {
namespace {

// What one kind of call does: the engine's writers may run on threads of
// their own (a Qt program's, a server's), hence atomics.
struct Plan {
  std::atomic<int> first{0}, count{0}, error{0}, dieAt{0}, shortAt{0}, tried{0};
};

Plan gPlans[kCallKinds];

Plan& plan(Call call) { return gPlans[int(call)]; }

// The one file each kind's calls are counted on (failCallsOn), empty for every file.
struct CountedFiles {
  std::mutex guard;
  std::atomic<bool> any{false};
  std::string of[kCallKinds];
};

CountedFiles gCountedFiles;

// The file `fd` refers to; empty when it cannot be told.
std::string fileOf(int fd) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// Whether the call on `fd` counts for `call`: always, unless the kind is
// armed for one file and `fd` is not that file.
bool counted(Call call, int fd) {
  if (!gCountedFiles.any.load()) return true;
  std::string file;
  {
    std::lock_guard<std::mutex> lock(gCountedFiles.guard);
    file = gCountedFiles.of[int(call)];
  }
  return file.empty() || (fd >= 0 && fileOf(fd) == file);
}

// Counts the call on `fd` (-1: a call without one); true when it is to fail
// (errno set), after killing the process when this is the call to die at.
// `shortened` (where the call moves bytes) tells that this call moves only
// part of them.
bool failsNow(Call call, bool* shortened = nullptr, int fd = -1) {
  if (shortened) *shortened = false;
  if (!counted(call, fd)) return false;
  Plan& p = plan(call);
  const int n = ++p.tried;
  if (n == p.dieAt.load()) raise(SIGKILL);
  if (shortened) *shortened = n == p.shortAt.load();
  const int first = p.first.load(), count = p.count.load();
  if (first > 0 && n >= first && (count < 0 || n < first + count)) {
    // MXE_FAILING_CALLS_TRACE=1 shows where each failing call came from.
    static const bool trace = getenv("MXE_FAILING_CALLS_TRACE") != nullptr;
    if (trace) {
      void* frames[32];
      fprintf(stderr, "failing %s call %d:\n", callName(call), n);
      backtrace_symbols_fd(frames, backtrace(frames, 32), 2);
    }
    errno = p.error.load();
    return true;
  }
  return false;
}

// The next definition of `name` after this program's: the sanitizer's
// interceptor where there is one, else the C library's.
template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

const char* callName(Call call) {
  static const char* const names[kCallKinds] = {"write", "reserve", "truncate", "rename", "sync",
                                                "lock",  "read",    "unlock",   "list",   "stat"};
  return names[int(call)];
}

// Counts the calls of `call` on `file` alone; every file for an empty one.
void countOn(Call call, const std::string& file) {
  std::lock_guard<std::mutex> lock(gCountedFiles.guard);
  gCountedFiles.of[int(call)] = file;
  bool any = false;
  for (const std::string& one : gCountedFiles.of) any = any || !one.empty();
  gCountedFiles.any = any;
}

void failCalls(Call call, int first, int count, int error) {
  countOn(call, "");
  Plan& p = plan(call);
  p.first = first;
  p.count = count;
  p.error = error;
  p.dieAt = 0;
  p.shortAt = 0;
  p.tried = 0;
}

void failCallsOn(const std::filesystem::path& file, Call call, int first, int count, int error) {
  failCalls(call, first, count, error);
  countOn(call, std::filesystem::canonical(file).string());
}

void dieAtCall(Call call, int n) {
  stopFailing(call);
  plan(call).dieAt = n;
}

void shortenCall(Call call, int n) {
  stopFailing(call);
  plan(call).shortAt = n;
}

void stopFailing(Call call) { failCalls(call, 0, 0, 0); }

void stopFailingCalls() {
  for (int kind = 0; kind < kCallKinds; ++kind) stopFailing(Call(kind));
}

int callsTried(Call call) { return plan(call).tried.load(); }

namespace {

constexpr uint64_t kDiskBlock = 4096;

uint64_t blocksUp(uint64_t bytes) { return (bytes + kDiskBlock - 1) / kDiskBlock * kDiskBlock; }

// The filling disk: its folder and how much its files may take in all.
struct Disk {
  std::mutex guard;
  std::atomic<bool> armed{false};
  std::string folder;
  uint64_t capacity = 0;
};

Disk gDisk;

// What the files under the disk's folder take, in bytes of whole blocks.
uint64_t diskUsage(const std::string& folder) {
  uint64_t used = 0;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    struct stat st = {};
    if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) used += uint64_t(st.st_blocks) * 512;
  }
  return used;
}

// Whether `fd` is a file under the disk's folder.
bool onDisk(int fd, const std::string& folder) { return fileOf(fd).rfind(folder + "/", 0) == 0; }

// How many of `count` bytes at `offset` of `fd` the disk takes; all of
// them where it is not filling or the file is not on it.
uint64_t bytesTheDiskTakes(int fd, uint64_t offset, uint64_t count) {
  if (!gDisk.armed.load() || count == 0) return count;
  std::lock_guard<std::mutex> lock(gDisk.guard);
  if (!onDisk(fd, gDisk.folder)) return count;
  struct stat st = {};
  if (fstat(fd, &st) != 0) return count;
  // Blocks the file has already (its length's, and those set aside past it).
  const uint64_t has = std::max(blocksUp(uint64_t(st.st_size)), uint64_t(st.st_blocks) * 512);
  const uint64_t needs = blocksUp(offset + count) > has ? blocksUp(offset + count) - has : 0;
  const uint64_t used = diskUsage(gDisk.folder);
  const uint64_t free = gDisk.capacity > used ? gDisk.capacity - used : 0;
  if (needs <= free) return count;
  const uint64_t reach = has + free / kDiskBlock * kDiskBlock;
  return reach > offset ? std::min(count, reach - offset) : 0;
}

// Tells a file system's free space as the filling disk has it.
void tellFreeSpace(int fd, struct statvfs* vfs) {
  if (!gDisk.armed.load()) return;
  std::lock_guard<std::mutex> lock(gDisk.guard);
  if (!onDisk(fd, gDisk.folder) || vfs->f_frsize == 0) return;
  const uint64_t used = diskUsage(gDisk.folder);
  const uint64_t free = gDisk.capacity > used ? gDisk.capacity - used : 0;
  vfs->f_bavail = vfs->f_bfree = fsblkcnt_t(free / vfs->f_frsize);
}

}  // namespace

void fillDiskAfter(const std::filesystem::path& folder, uint64_t room) {
  std::lock_guard<std::mutex> lock(gDisk.guard);
  gDisk.folder = std::filesystem::canonical(folder).string();
  gDisk.capacity = diskUsage(gDisk.folder) + room;
  gDisk.armed = true;
}

void emptyDisk() { gDisk.armed = false; }

}  // namespace mxe7_test

using mxe7_test::Call;
using mxe7_test::failsNow;
using mxe7_test::bytesTheDiskTakes;
using mxe7_test::tellFreeSpace;

namespace {

// A write of `count` bytes at `offset` on the filling disk: what fits goes
// in, and a write of which nothing fits fails with ENOSPC.
template <class System>
ssize_t writeOnDisk(System system, int fd, const void* buffer, size_t count, off_t offset) {
  const size_t fits = size_t(bytesTheDiskTakes(fd, uint64_t(offset), count));
  if (fits == 0 && count > 0) {
    errno = ENOSPC;
    return -1;
  }
  return system(fd, buffer, fits, offset);
}

// The bytes a call moves: part of them, at least one, where it is cut short.
size_t partOf(size_t count, bool shortened) { return shortened && count > 1 ? count / 2 : count; }

// A reservation on the filling disk: whole or not at all.
bool reservationFits(int fd, off_t offset, off_t length) {
  if (bytesTheDiskTakes(fd, uint64_t(offset), uint64_t(length)) == uint64_t(length)) return true;
  errno = ENOSPC;
  return false;
}

}  // namespace

#define MXE7_TEST_EXPORT extern "C" __attribute__((visibility("default")))

MXE7_TEST_EXPORT ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static const auto system = mxe7_test::next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  bool shortened = false;
  if (failsNow(Call::Write, &shortened, fd)) return -1;
  return writeOnDisk(system, fd, buffer, partOf(count, shortened), offset);
}

MXE7_TEST_EXPORT ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  static const auto system = mxe7_test::next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  bool shortened = false;
  if (failsNow(Call::Write, &shortened, fd)) return -1;
  return writeOnDisk(system, fd, buffer, partOf(count, shortened), offset);
}

MXE7_TEST_EXPORT ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  static const auto system = mxe7_test::next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  bool shortened = false;
  if (failsNow(Call::Read, &shortened, fd)) return -1;
  return system(fd, buffer, partOf(count, shortened), offset);
}

MXE7_TEST_EXPORT ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  static const auto system = mxe7_test::next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
  bool shortened = false;
  if (failsNow(Call::Read, &shortened, fd)) return -1;
  return system(fd, buffer, partOf(count, shortened), offset);
}

MXE7_TEST_EXPORT ssize_t copy_file_range(int in, loff_t* inOffset, int out, loff_t* outOffset, size_t length,
                                         unsigned flags) {
  static const auto system =
      mxe7_test::next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range");
  if (failsNow(Call::Write, nullptr, out)) return -1;
  const off_t at = outOffset ? off_t(*outOffset) : lseek(out, 0, SEEK_CUR);
  const size_t fits = size_t(bytesTheDiskTakes(out, uint64_t(at), length));
  if (fits == 0 && length > 0) {
    errno = ENOSPC;
    return -1;
  }
  return system(in, inOffset, out, outOffset, fits, flags);
}

MXE7_TEST_EXPORT int fallocate(int fd, int mode, off_t offset, off_t length) {
  static const auto system = mxe7_test::next<int (*)(int, int, off_t, off_t)>("fallocate");
  if (failsNow(Call::Reserve, nullptr, fd) || !reservationFits(fd, offset, length)) return -1;
  return system(fd, mode, offset, length);
}

MXE7_TEST_EXPORT int fallocate64(int fd, int mode, off_t offset, off_t length) {
  static const auto system = mxe7_test::next<int (*)(int, int, off_t, off_t)>("fallocate64");
  if (failsNow(Call::Reserve, nullptr, fd) || !reservationFits(fd, offset, length)) return -1;
  return system(fd, mode, offset, length);
}

MXE7_TEST_EXPORT int fstatvfs(int fd, struct statvfs* vfs) {
  static const auto system = mxe7_test::next<int (*)(int, struct statvfs*)>("fstatvfs");
  const int result = system(fd, vfs);
  if (result == 0) tellFreeSpace(fd, vfs);
  return result;
}

MXE7_TEST_EXPORT int fstatvfs64(int fd, struct statvfs64* vfs) {
  static const auto system = mxe7_test::next<int (*)(int, struct statvfs64*)>("fstatvfs64");
  const int result = system(fd, vfs);
  // The same layout on 64-bit systems.
  if (result == 0) tellFreeSpace(fd, reinterpret_cast<struct statvfs*>(vfs));
  return result;
}

MXE7_TEST_EXPORT int ftruncate(int fd, off_t length) {
  static const auto system = mxe7_test::next<int (*)(int, off_t)>("ftruncate");
  if (failsNow(Call::Truncate, nullptr, fd)) return -1;
  return system(fd, length);
}

MXE7_TEST_EXPORT int ftruncate64(int fd, off_t length) {
  static const auto system = mxe7_test::next<int (*)(int, off_t)>("ftruncate64");
  if (failsNow(Call::Truncate, nullptr, fd)) return -1;
  return system(fd, length);
}

MXE7_TEST_EXPORT int rename(const char* from, const char* to) {
  static const auto system = mxe7_test::next<int (*)(const char*, const char*)>("rename");
  if (failsNow(Call::Rename)) return -1;
  return system(from, to);
}

MXE7_TEST_EXPORT int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  static const auto system = mxe7_test::next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (failsNow(Call::Rename)) return -1;
  return system(fromFolder, from, toFolder, to, flags);
}

MXE7_TEST_EXPORT DIR* opendir(const char* name) {
  static const auto system = mxe7_test::next<DIR* (*)(const char*)>("opendir");
  if (failsNow(Call::List)) return nullptr;
  return system(name);
}

MXE7_TEST_EXPORT int fstat(int fd, struct stat* st) {
  static const auto system = mxe7_test::next<int (*)(int, struct stat*)>("fstat");
  if (failsNow(Call::Stat)) return -1;
  return system(fd, st);
}

MXE7_TEST_EXPORT int fstat64(int fd, struct stat64* st) {
  static const auto system = mxe7_test::next<int (*)(int, struct stat64*)>("fstat64");
  if (failsNow(Call::Stat)) return -1;
  return system(fd, st);
}

MXE7_TEST_EXPORT int fsync(int fd) {
  static const auto system = mxe7_test::next<int (*)(int)>("fsync");
  if (failsNow(Call::Sync, nullptr, fd)) return -1;
  return system(fd);
}

MXE7_TEST_EXPORT int fdatasync(int fd) {
  static const auto system = mxe7_test::next<int (*)(int)>("fdatasync");
  if (failsNow(Call::Sync, nullptr, fd)) return -1;
  return system(fd);
}

namespace {

// Whether an fcntl command sets a byte-range lock, taking or releasing it:
// the tests of a lock are left alone.
bool setsLock(int command) {
  return command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_SETLK || command == F_SETLKW;
}

// Every fcntl argument is an int or a pointer, both passed in a full
// register: taken as a pointer and handed on as one, as the C library does.
using Fcntl = int (*)(int, int, ...);
int lockCall(Fcntl system, int fd, int command, void* argument) {
  if (setsLock(command)) {
    const bool release = static_cast<const struct flock*>(argument)->l_type == F_UNLCK;
    if (failsNow(release ? Call::Unlock : Call::Lock, nullptr, fd)) return -1;
  }
  return system(fd, command, argument);
}

}  // namespace

MXE7_TEST_EXPORT int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  static const auto system = mxe7_test::next<Fcntl>("fcntl");
  return lockCall(system, fd, command, argument);
}

MXE7_TEST_EXPORT int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  static const auto system = mxe7_test::next<Fcntl>("fcntl64");
  return lockCall(system, fd, command, argument);
}
