// Byte-range locks with the semantics a Windows file handle has: a range
// locked through one handle excludes every other handle, in this process too,
// and the same handle cannot lock an overlapping range twice. Unlocking takes
// exactly a range that was locked. Closing the handle releases its locks.
// Locks are advisory towards programs that do not use them.
//
// A handle whose descriptor could only be opened for reading (see
// File::open) takes read locks: they exclude writers' locks but not other
// such readers.
//
// Ranges are [offset, offset + length) with 1 <= length and offset + length
// at most kShareSentinelOffset (2^40); anything else throws OsError(EINVAL).
#pragma once

#include <cstdint>
#include <functional>

#include "os/file.h"

namespace os {

// One attempt, no waiting. Returns false when another handle, or this one,
// holds an overlapping range; throws OsError when the file cannot be locked
// at all (closed handle, file system without locks).
bool tryLockRange(File& file, uint64_t offset, uint64_t length);

// Called before each new attempt while a lock is being waited for; returning
// false stops the wait (lockRange then returns false as on a time-out).
using LockRetryCallback = std::function<bool()>;

// Tries to lock the range until `timeoutSeconds` have passed since the first
// attempt, sleeping a few milliseconds between attempts. A time-out of 0
// makes exactly one attempt. Returns false on time-out or when `beforeRetry`
// stops the wait; throws OsError when the file cannot be locked at all.
bool lockRange(File& file, uint64_t offset, uint64_t length, uint32_t timeoutSeconds,
               const LockRetryCallback& beforeRetry = {});

// Releases a range this handle locked with exactly this offset and length.
// Returns false (and releases nothing) when the handle holds no such range.
// Throws OsError when the system refuses the release twice: the handle no
// longer counts the range as its own then (it may take it again), though
// the system may hold it until the handle releases it again or closes.
bool unlockRange(File& file, uint64_t offset, uint64_t length);

// True when a handle other than `file` (in any process) holds a lock that
// overlaps the range. Locks of `file` itself do not count.
bool isRangeLockedByOther(File& file, uint64_t offset, uint64_t length);

// True when any handle, this one included, holds a lock that overlaps the
// range: what tryLockRange would refuse, asked without taking a lock.
bool isRangeLocked(File& file, uint64_t offset, uint64_t length);

namespace detail {
// Forgets every range registered for the handle; File calls it on close.
void forgetRangeLocks(const FileIdentity& identity, uint64_t handleId) noexcept;
}  // namespace detail

}  // namespace os
