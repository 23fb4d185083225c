#include "os/byte_range_lock.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "os/clock.h"
#include "os/never_destroyed.h"

namespace os {
namespace {

constexpr uint32_t kRetryPauseMs = 5;

struct HeldRange {
  uint64_t handleId;
  uint64_t offset;
  uint64_t length;

  bool overlaps(uint64_t otherOffset, uint64_t otherLength) const {
    return otherOffset < offset + length && offset < otherOffset + otherLength;
  }
};

// The ranges every handle of this process holds, per file. The kernel's OFD
// locks already keep different handles apart; this registry adds what they
// do not: the same handle may not take an overlapping range again (OFD
// locks would silently merge it, and a later unlock would free too much).
// A file's entry, and its vector's storage, stay while the file is open:
// a shared index is locked and unlocked on every read, and the entry is
// reused each time instead of being allocated and freed again. The entry
// goes when a handle of the file closes and no range of it is held.
// Never destroyed: files a program leaves open are closed while it exits,
// after ordinary statics have gone.
struct Registry {
  std::mutex mutex;
  std::map<FileIdentity, std::vector<HeldRange>> ranges;
};

Registry& registry() {
  static NeverDestroyed<Registry> r;
  return r.get();
}

void checkRange(const File& file, uint64_t offset, uint64_t length) {
  if (!file.isOpen()) throw OsError(EBADF, "lock range of a closed file");
  if (length == 0 || length > kShareSentinelOffset || offset > kShareSentinelOffset - length) {
    throw OsError(EINVAL, "lock range " + std::to_string(offset) + "+" + std::to_string(length) + " of " +
                              file.path().string());
  }
}

struct flock rangeLock(short type, uint64_t offset, uint64_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(offset);
  fl.l_len = off_t(length);
  return fl;
}

int ofdCall(int fd, int command, struct flock* fl) {
  int rc;
  do rc = fcntl(fd, command, fl);
  while (rc != 0 && errno == EINTR);
  return rc;
}

// A descriptor without write access can only hold read locks (see File::open).
short exclusiveType(const File& file) { return file.descriptorWritable() ? F_WRLCK : F_RDLCK; }

}  // namespace

bool tryLockRange(File& file, uint64_t offset, uint64_t length) {
  checkRange(file, offset, length);
  Registry& reg = registry();
  std::lock_guard guard(reg.mutex);
  auto& held = reg.ranges[file.identity()];
  for (const HeldRange& range : held) {
    if (range.overlaps(offset, length)) return false;
  }
  struct flock fl = rangeLock(exclusiveType(file), offset, length);
  if (ofdCall(file.descriptor(), F_OFD_SETLK, &fl) != 0) {
    int code = errno;
    if (code == EAGAIN || code == EACCES) return false;
    throw OsError(code, "lock range of " + file.path().string());
  }
  held.push_back({file.handleId(), offset, length});
  return true;
}

bool lockRange(File& file, uint64_t offset, uint64_t length, uint32_t timeoutSeconds,
               const LockRetryCallback& beforeRetry) {
  // Most locks are granted at once: the clock is read only once one is refused.
  if (tryLockRange(file, offset, length)) return true;
  const uint64_t start = tickCount();
  const uint64_t limitMs = uint64_t(timeoutSeconds) * 1000;
  for (;;) {
    if (tickCount() - start >= limitMs) return false;
    sleepMilliseconds(kRetryPauseMs);
    if (beforeRetry && !beforeRetry()) return false;
    if (tryLockRange(file, offset, length)) return true;
  }
}

bool unlockRange(File& file, uint64_t offset, uint64_t length) {
  checkRange(file, offset, length);
  Registry& reg = registry();
  std::lock_guard guard(reg.mutex);
  auto found = reg.ranges.find(file.identity());
  if (found == reg.ranges.end()) return false;
  auto& held = found->second;
  auto it = std::find_if(held.begin(), held.end(), [&](const HeldRange& r) {
    return r.handleId == file.handleId() && r.offset == offset && r.length == length;
  });
  if (it == held.end()) return false;
  struct flock fl = rangeLock(F_UNLCK, offset, length);
  // A release the system refuses is asked once more at once. One refused
  // again is given up all the same: the range stays locked at the system
  // until this handle releases it again or closes, but this handle no
  // longer counts it as taken, so that it can take it again (the system
  // lets a handle take a range it holds) instead of waiting for itself.
  if (ofdCall(file.descriptor(), F_OFD_SETLK, &fl) != 0 && ofdCall(file.descriptor(), F_OFD_SETLK, &fl) != 0) {
    const int code = errno;
    held.erase(it);
    throw OsError(code, "unlock range of " + file.path().string());
  }
  held.erase(it);
  return true;
}

namespace {

// Whether a lock overlaps the range: in this process's registry (of any
// handle, or of one other than `file`'s with `othersOnly`), else in another
// process.
bool rangeLocked(File& file, uint64_t offset, uint64_t length, bool othersOnly) {
  checkRange(file, offset, length);
  {
    Registry& reg = registry();
    std::lock_guard guard(reg.mutex);
    auto found = reg.ranges.find(file.identity());
    if (found != reg.ranges.end()) {
      for (const HeldRange& range : found->second) {
        if ((!othersOnly || range.handleId != file.handleId()) && range.overlaps(offset, length)) return true;
      }
    }
  }
  // Asking for a write lock reports any other description's lock, read or write.
  struct flock fl = rangeLock(F_WRLCK, offset, length);
  if (ofdCall(file.descriptor(), F_OFD_GETLK, &fl) != 0) {
    throw OsError(errno, "test lock range of " + file.path().string());
  }
  return fl.l_type != F_UNLCK;
}

}  // namespace

bool isRangeLockedByOther(File& file, uint64_t offset, uint64_t length) {
  return rangeLocked(file, offset, length, true);
}

bool isRangeLocked(File& file, uint64_t offset, uint64_t length) { return rangeLocked(file, offset, length, false); }

namespace detail {

void forgetRangeLocks(const FileIdentity& identity, uint64_t handleId) noexcept {
  Registry& reg = registry();
  std::lock_guard guard(reg.mutex);
  auto found = reg.ranges.find(identity);
  if (found == reg.ranges.end()) return;
  std::erase_if(found->second, [&](const HeldRange& r) { return r.handleId == handleId; });
  if (found->second.empty()) reg.ranges.erase(found);
}

}  // namespace detail
}  // namespace os
