#include "core/index/page_room.h"

#include <algorithm>
#include <cerrno>

#include "core/index/index_error.h"

namespace mxe::index {

namespace {

// Room is made ahead in steps of an eighth of the file, from 64 KiB to 64 MiB.
constexpr uint64_t kMinRoomStep = uint64_t(64) << 10;
constexpr uint64_t kMaxRoomStep = uint64_t(64) << 20;

}  // namespace

void makePageRoom(os::File& file, uint64_t from, uint64_t end, uint64_t& roomEnd) {
  if (end <= roomEnd) return;
  const std::string name = file.path().string();
  const uint64_t limit = os::fileSizeLimit();
  if (end > limit) throw IndexError(kFileWriteError, name + ": the file may not grow to hold the key");
  const uint64_t ahead = std::min(end + std::clamp(end / 8, kMinRoomStep, kMaxRoomStep), limit);
  from = std::max(from, roomEnd);
  try {
    // A file system that cannot set space aside still has the limit checked.
    file.reserve(from, ahead - from);
    roomEnd = ahead;
  } catch (const os::OsError& e) {
    if (e.code() != ENOSPC && e.code() != EDQUOT) throw IndexError(kFileWriteError, name + ": " + e.what());
    // Not a whole step: the room this insert needs may still be there.
    try {
      file.reserve(from, end - from);
    } catch (const os::OsError&) {
      throw IndexError(kFileWriteError, name + ": no room on the disk for the key");
    }
    roomEnd = end;
  }
}

}  // namespace mxe::index
