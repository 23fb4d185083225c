// System calls that fail on purpose. A test program that links this file
// puts its own pwrite(), pread(), fallocate(), ftruncate(), rename(),
// fsync(), fcntl(), opendir() and fstat() in front of the system's (the program
// exports them, and the engine's libraries and drivers take them from the
// program), so that the file layer's writes, reads, space reservations,
// cuts, moves, flushes, lock takes, lock releases and folder listings meet
// a failure, or the process its end, exactly where a test wants it. Calls go through untouched until a test arms a kind; each kind is
// counted on its own, from 1, since that kind was last armed or stopped.
#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>

namespace mxe7_test {

enum class Call {
  Write,     // pwrite, copy_file_range: bytes written into a file
  Reserve,   // fallocate: space set aside ahead of writes
  Truncate,  // ftruncate: a file cut or grown to a length
  Rename,    // rename, renameat2: a new file moved over or beside another
  Sync,      // fsync, fdatasync
  Lock,      // fcntl taking a byte-range lock (tests of a lock are not counted)
  Read,      // pread: bytes read from a file
  Unlock,    // fcntl releasing a byte-range lock
  List,      // opendir: the names of a folder read (EACCES: a folder one
             // may enter but not list, also for root)
  Stat,      // fstat: a file's length and times asked for
};
inline constexpr int kCallKinds = 10;
const char* callName(Call call);

// From now on calls of `call` number `first` to `first + count - 1`
// (counted from 1 after this) fail with `error`; count -1: every one from
// `first` on. Other kinds keep what they were armed with.
void failCalls(Call call, int first, int count = 1, int error = EIO);
// As failCalls, for the calls on `file` alone (which exists): the same kind
// of call on any other file goes through and is not counted. For the kinds
// that take a descriptor (every kind but Rename and List), so that a test
// can fail the writes of one file (an index file's pages) and no other.
void failCallsOn(const std::filesystem::path& file, Call call, int first, int count = 1, int error = EIO);
// From now on call number `n` of `call` kills the process (SIGKILL) before
// it does anything, as a crash or a power cut at that moment would.
void dieAtCall(Call call, int n);
// From now on call number `n` of `call` (a write or a read) moves only
// part of its bytes, at least one, and returns that count: a signal cut it
// short, or the disk took no more. The calls after it go through.
void shortenCall(Call call, int n);
// Calls of `call` go through again; its count starts over.
void stopFailing(Call call);
// Every kind goes through again; every count starts over.
void stopFailingCalls();
// Calls of `call` tried since it was last armed or stopped.
int callsTried(Call call);

// A disk that fills up: from now on the files under `folder` may take
// `room` bytes more than they take now, counted in the 4 KiB blocks the
// system gives them (deleted and cut files give theirs back). A write that
// needs more puts in what still fits and fails with ENOSPC, as a full file
// system does; a space reservation that needs more fails whole. Only
// overwrites inside a file's blocks still go through. The free space the
// file system tells (fstatvfs) is the disk's. Kinds armed with failCalls
// keep failing as armed before the disk is looked at.
void fillDiskAfter(const std::filesystem::path& folder, uint64_t room);
// The disk has room again.
void emptyDisk();

}  // namespace mxe7_test
