/*
 * Holds the process-wide page stamp counter, the two concrete page files, and the whole-file copy
 * between any two page files. OsPageFile turns a read's os::OsError into false or 0, and keeps a
 * failed write's error code so that writeRefusal() and pageWriteError() can report it.
 * MemoryPageFile grows its vector on a write and fails any read that reaches past its end.
 * copyPages hands the copy to the system when both files have a system file; otherwise it moves
 * the bytes through readPage and writePage in runs of 1 MiB.
 */
#include "core/index/page_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/index/index_error.h"

namespace mxe::index {

uint64_t freshPageStamp() {
  // Shared by every file and cache of the process: stamps never repeat,
  // whichever of them a page was last read through.
  static std::atomic<uint64_t> last{0};
  // fetch_add returns the value before the add, so the first stamp handed out is 1 and none is
  // ever 0, the value that means a file keeps no stamps.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void copyPages(PageFile& from, PageFile& to) {
  constexpr uint64_t kRunBytes = uint64_t(1) << 20;
  const uint64_t length = from.length();
  os::File* source = from.systemFile();
  os::File* target = to.systemFile();
  if (source && target) {
    // The system copy reads the system file directly, so pages the source still holds back in
    // memory have to reach that file first.
    if (!from.flush()) throw pageWriteError(from, from.name());
    try {
      os::copyFileStart(*source, *target, length);
    } catch (const os::OsError& e) {
      throw fileWriteError(to.name(), e.code());
    }
    return;
  }
  std::vector<uint8_t> run;
  for (uint64_t at = 0; at < length; at += kRunBytes) {
    // The last run may be short: a 2.5 MiB file is copied as runs of 1 MiB, 1 MiB and 0.5 MiB.
    run.assign(size_t(std::min(kRunBytes, length - at)), 0);
    if (!from.readPage(at, run)) throw IndexError(kIndexPageReadError, from.name());
    if (!to.writePage(at, run)) throw pageWriteError(to, to.name());
  }
}

bool OsPageFile::readPage(uint64_t offset, std::span<uint8_t> page) {
  try {
    // A short read, such as one at the end of the file, counts as a failure, just like a thrown
    // error.
    return file_.readAt(offset, page.data(), page.size()) == page.size();
  } catch (const os::OsError&) {
    return false;
  }
}

size_t OsPageFile::readSome(uint64_t offset, std::span<uint8_t> bytes) {
  try {
    return file_.readAt(offset, bytes.data(), bytes.size());
  } catch (const os::OsError&) {
    return 0;
  }
}

bool OsPageFile::writePage(uint64_t offset, std::span<const uint8_t> page) {
  try {
    file_.writeAt(offset, page.data(), page.size());
    return true;
  } catch (const os::OsError& e) {
    // Kept for writeRefusal(), so that a full disk can be told apart from other failures.
    writeRefusal_ = e.code();
    return false;
  }
}

uint64_t OsPageFile::length() { return file_.size(); }
void OsPageFile::setLength(uint64_t length) { file_.truncate(length); }
std::string OsPageFile::name() const { return file_.path().string(); }

bool MemoryPageFile::readPage(uint64_t offset, std::span<uint8_t> page) {
  // Testing offset first keeps the subtraction from wrapping when offset lies past the end.
  if (offset > bytes_.size() || bytes_.size() - offset < page.size()) return false;
  std::memcpy(page.data(), bytes_.data() + offset, page.size());
  return true;
}

bool MemoryPageFile::writePage(uint64_t offset, std::span<const uint8_t> page) {
  // A write past the end pads any gap with zero bytes through the resize.
  if (bytes_.size() < offset + page.size()) bytes_.resize(offset + page.size());
  std::memcpy(bytes_.data() + offset, page.data(), page.size());
  return true;
}

}  // namespace mxe::index
