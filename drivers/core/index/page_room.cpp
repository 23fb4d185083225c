#include "core/index/page_room.h"

#include <algorithm>
#include <cerrno>

#include "core/index/index_error.h"

namespace mxe::index {

namespace {

// Room is made ahead in steps of an eighth of the file, from 64 KiB to 64 MiB.
constexpr uint64_t kMinRoomStep = uint64_t(64) << 10;
constexpr uint64_t kMaxRoomStep = uint64_t(64) << 20;
// Zero bytes held as room end on a multiple of this: a process killed
// before it cuts them off leaves whole pages of either format.
constexpr uint64_t kZeroRoomUnit = 4096;

bool fullDisk(int code) { return code == ENOSPC || code == EDQUOT || code == EFBIG; }

// Makes room from `start` to `to`: set aside, or written as zero bytes past
// the file's length `length` (never over a byte the file holds).
void take(os::File& file, uint64_t start, uint64_t to, uint64_t length, PageRoom& room) {
  if (to > start && !file.reserve(start, to - start)) {
    if (!room.zeros) room.zerosFrom = length;
    room.zeros = true;
    file.writeZeros(std::max(start, length), to);
  }
  room.end = to;
}

}  // namespace

void makePageRoom(os::File& file, uint64_t from, uint64_t end, PageRoom& room) {
  if (end <= room.end) return;
  const std::string name = file.path().string();
  const uint64_t limit = os::fileSizeLimit();
  if (end > limit) throw IndexError(kFileWriteError, name + ": the file may not grow to hold the key");
  try {
    const uint64_t length = file.size();
    const uint64_t step = os::roomStep(file, end, kMinRoomStep, kMaxRoomStep);
    const uint64_t ahead = std::max(end, std::min(end + step, limit) / kZeroRoomUnit * kZeroRoomUnit);
    try {
      take(file, std::max(from, room.end), ahead, length, room);
    } catch (const os::OsError& e) {
      if (!fullDisk(e.code())) throw;
      // Not a whole step: what the step took goes back (a file system may
      // set part of it aside, or part of its zeros may have gone in), and
      // the room this insert needs may still be there. The cut gives back
      // the room made before as well, so it is made again from the length.
      file.releaseReservedPast(length);
      room.end = std::min(room.end, length);
      try {
        take(file, std::min(from, length), end, length, room);
      } catch (const os::OsError& again) {
        file.releaseReservedPast(length);
        room.end = std::min(room.end, length);
        // With the system's words for it, so that the host can tell a full
        // disk or a used-up quota from a file grown too large.
        if (fullDisk(again.code())) throw fileWriteError(name + ": no room on the disk for the key", again.code());
        throw;
      }
    }
  } catch (const os::OsError& e) {
    throw IndexError(kFileWriteError, name + ": " + e.what());
  }
}

void setAsideRoom(os::File& file, uint64_t from, uint64_t to) noexcept {
  to = std::min(to, os::fileSizeLimit());
  if (to <= from) return;
  try {
    file.reserve(from, to - from);
  } catch (const os::OsError&) {
    try {
      file.releaseReservedPast(file.size());
    } catch (const os::OsError&) {
    }
  }
}

void cutBack(os::File& file, uint64_t pagesEnd, PageRoom& room) noexcept {
  if (!room.zeros) return;
  const uint64_t keep = std::max(room.zerosFrom, pagesEnd);
  room = PageRoom{};
  try {
    if (file.size() > keep) file.releaseReservedPast(keep);
  } catch (const os::OsError&) {
  }
}

}  // namespace mxe::index
