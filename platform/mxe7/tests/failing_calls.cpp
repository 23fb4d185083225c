#include "failing_calls.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

namespace mxe7_test {
namespace {

// What one kind of call does: the engine's writers may run on threads of
// their own (a Qt program's, a server's), hence atomics.
struct Plan {
  std::atomic<int> first{0}, count{0}, error{0}, dieAt{0}, tried{0};
};

Plan gPlans[kCallKinds];

Plan& plan(Call call) { return gPlans[int(call)]; }

// Counts the call; true when it is to fail (errno set), after killing the
// process when this is the call to die at.
bool failsNow(Call call) {
  Plan& p = plan(call);
  const int n = ++p.tried;
  if (n == p.dieAt.load()) raise(SIGKILL);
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
  static const char* const names[kCallKinds] = {"write", "reserve", "truncate", "rename", "sync", "lock"};
  return names[int(call)];
}

void failCalls(Call call, int first, int count, int error) {
  Plan& p = plan(call);
  p.first = first;
  p.count = count;
  p.error = error;
  p.dieAt = 0;
  p.tried = 0;
}

void dieAtCall(Call call, int n) {
  stopFailing(call);
  plan(call).dieAt = n;
}

void stopFailing(Call call) { failCalls(call, 0, 0, 0); }

void stopFailingCalls() {
  for (int kind = 0; kind < kCallKinds; ++kind) stopFailing(Call(kind));
}

int callsTried(Call call) { return plan(call).tried.load(); }

}  // namespace mxe7_test

using mxe7_test::Call;
using mxe7_test::failsNow;

#define MXE7_TEST_EXPORT extern "C" __attribute__((visibility("default")))

MXE7_TEST_EXPORT ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static const auto system = mxe7_test::next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (failsNow(Call::Write)) return -1;
  return system(fd, buffer, count, offset);
}

MXE7_TEST_EXPORT ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  static const auto system = mxe7_test::next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  if (failsNow(Call::Write)) return -1;
  return system(fd, buffer, count, offset);
}

MXE7_TEST_EXPORT ssize_t copy_file_range(int in, loff_t* inOffset, int out, loff_t* outOffset, size_t length,
                                         unsigned flags) {
  static const auto system =
      mxe7_test::next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range");
  if (failsNow(Call::Write)) return -1;
  return system(in, inOffset, out, outOffset, length, flags);
}

MXE7_TEST_EXPORT int fallocate(int fd, int mode, off_t offset, off_t length) {
  static const auto system = mxe7_test::next<int (*)(int, int, off_t, off_t)>("fallocate");
  if (failsNow(Call::Reserve)) return -1;
  return system(fd, mode, offset, length);
}

MXE7_TEST_EXPORT int fallocate64(int fd, int mode, off_t offset, off_t length) {
  static const auto system = mxe7_test::next<int (*)(int, int, off_t, off_t)>("fallocate64");
  if (failsNow(Call::Reserve)) return -1;
  return system(fd, mode, offset, length);
}

MXE7_TEST_EXPORT int ftruncate(int fd, off_t length) {
  static const auto system = mxe7_test::next<int (*)(int, off_t)>("ftruncate");
  if (failsNow(Call::Truncate)) return -1;
  return system(fd, length);
}

MXE7_TEST_EXPORT int ftruncate64(int fd, off_t length) {
  static const auto system = mxe7_test::next<int (*)(int, off_t)>("ftruncate64");
  if (failsNow(Call::Truncate)) return -1;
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

MXE7_TEST_EXPORT int fsync(int fd) {
  static const auto system = mxe7_test::next<int (*)(int)>("fsync");
  if (failsNow(Call::Sync)) return -1;
  return system(fd);
}

MXE7_TEST_EXPORT int fdatasync(int fd) {
  static const auto system = mxe7_test::next<int (*)(int)>("fdatasync");
  if (failsNow(Call::Sync)) return -1;
  return system(fd);
}

namespace {

// Whether an fcntl command takes a byte-range lock: the unlocks and the
// tests of a lock are left alone.
bool takesLock(int command, void* argument) {
  if (command != F_OFD_SETLK && command != F_OFD_SETLKW && command != F_SETLK && command != F_SETLKW) return false;
  return static_cast<const struct flock*>(argument)->l_type != F_UNLCK;
}

// Every fcntl argument is an int or a pointer, both passed in a full
// register: taken as a pointer and handed on as one, as the C library does.
using Fcntl = int (*)(int, int, ...);
int lockCall(Fcntl system, int fd, int command, void* argument) {
  if (takesLock(command, argument) && failsNow(Call::Lock)) return -1;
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
