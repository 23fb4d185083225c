#include "cdx/index/cdx_index_file.h"

#include <algorithm>
#include <array>
#include <functional>

#include "cdx/index/cdx_header.h"
#include "core/index/index_error.h"
#include "os/endian.h"

namespace mxe::cdx {

using index::IndexError;

namespace {
constexpr int32_t kIndexHeaderReadError = 2150;  // "File read error, index header : %s"

// Bytes of the first block that the layout leaves to others (zero in files
// this engine makes): from the signature byte after the options up to the
// FOR key count, and the eight bytes after it.
constexpr size_t kReservedFrom = tag_header::kOptions + 1;
constexpr size_t kReservedAfterCount = tag_header::kForKeyCount + 4;
constexpr size_t kReservedEnd = tag_header::kDescending;
}  // namespace

CdxIndexFile::CdxIndexFile(index::PageFile& file) : file_(file) {
  // The file was just opened: its first blocks come through the page file,
  // which keeps them for the tag directory read next.
  std::array<uint8_t, 2 * kPageSize> buffer;
  const std::span<const uint8_t> head = readHeadPages(buffer);
  // A file just opened has its length from the open (os::File::lastStamp),
  // which costs no system call of its own: reading the tags needs only that
  // their blocks lie within it. That length was found before the counter
  // was read, and another process may have appended in between: where the
  // end matters (appending a node), and at the first lock, it is read again,
  // as a length read after the counter would be.
  const os::File* system = file.systemFile();
  if (const auto seen = system ? system->lastStamp() : std::nullopt) {
    endOfFile_ = seen->size;
    lengthFromOpen_ = true;
  } else {
    endOfFile_ = file.length();
  }
  if (endOfFile_ % kPageSize != 0)
    throw IndexError(index::kIndexFormatError, file.name() + ": length " + std::to_string(endOfFile_) +
                                                   " is not a whole number of blocks");
  if (head.size() >= kPageSize) {
    counterSeen_ = os::load_be32(&head[tag_header::kChangeCounter]);
    loadMarks(head, 0);
  } else {
    // A new file: its first block is this engine's to write.
    markPlace_ = write_mark::kFirstPlace;
  }
}

std::span<const uint8_t> CdxIndexFile::readHeadPages(std::span<uint8_t, 2 * kPageSize> buffer) {
  if (!file_.readPage(0, buffer.first(kPageSize))) return {};
  if (!file_.readPage(kPageSize, buffer.subspan(kPageSize))) return buffer.first(kPageSize);
  return buffer;
}

std::span<const uint8_t> CdxIndexFile::readHead(size_t from, std::span<uint8_t, 2 * kPageSize> buffer) {
  for (const size_t end : {2 * kPageSize, kPageSize}) {
    const std::span<uint8_t> bytes = buffer.first(end - from);
    if (file_.readPage(from, bytes)) return bytes;
  }
  return {};
}

void CdxIndexFile::loadMarks(std::span<const uint8_t> bytes, size_t from) {
  for (const size_t place : {write_mark::kFirstPlace, write_mark::kSecondPlace}) {
    // A block the file does not have yet is this engine's to write.
    const std::array<uint8_t, index::kMarkBlockSize> unwritten{};
    const std::span<const uint8_t> block = place + index::kMarkBlockSize <= from + bytes.size()
                                               ? bytes.subspan(place - from, index::kMarkBlockSize)
                                               : std::span<const uint8_t>(unwritten);
    if (index::readMarkBlock(block, marks_) != index::MarkBlock::Foreign) {
      markPlace_ = place;
      return;
    }
  }
  markPlace_ = 0;
  marks_ = {};
  marks_.unknown = true;
}

uint32_t CdxIndexFile::readChangeCounter() {
  // A read of less than a page is the file's, never a copy kept in memory
  // from before another process wrote. Marks change without the counter
  // (they move no key).
  std::array<uint8_t, 2 * kPageSize> buffer;
  const std::span<const uint8_t> bytes = readHead(tag_header::kChangeCounter, buffer);
  if (bytes.empty()) throw IndexError(kIndexHeaderReadError, file_.name());
  counterSeen_ = os::load_be32(bytes.data());
  loadMarks(bytes, tag_header::kChangeCounter);
  return counterSeen_;
}

void CdxIndexFile::writeChangeCounter(uint32_t counter) {
  std::array<uint8_t, kPageSize> block{};
  if (!file_.readPage(0, block)) throw IndexError(kIndexHeaderReadError, file_.name());
  storeChangeCounter(block, counter);
  stampFirstBlock(block);
  if (!file_.writePage(0, block)) throw index::pageWriteError(file_, file_.name());
  counterSeen_ = counter;
  if (markPlace_ == write_mark::kSecondPlace) writeMarks();
}

void CdxIndexFile::stampFirstBlock(std::span<uint8_t, kPageSize> firstBlock, std::span<const uint8_t> previous) const {
  if (previous.size() >= kPageSize) {
    std::copy(previous.begin() + kReservedFrom, previous.begin() + tag_header::kForKeyCount,
              firstBlock.begin() + kReservedFrom);
    std::copy(previous.begin() + kReservedAfterCount, previous.begin() + kReservedEnd,
              firstBlock.begin() + kReservedAfterCount);
  }
  if (markPlace_ == write_mark::kFirstPlace)
    index::writeMarkBlock(marks_, firstBlock.subspan(write_mark::kFirstPlace, index::kMarkBlockSize));
}

void CdxIndexFile::stampSecondBlock(std::span<uint8_t, kPageSize> secondBlock) const {
  if (markPlace_ == write_mark::kSecondPlace)
    index::writeMarkBlock(marks_, secondBlock.subspan(write_mark::kSecondPlace - kPageSize, index::kMarkBlockSize));
}

void CdxIndexFile::copyFirstBlockInto(index::PageFile& other) {
  std::array<uint8_t, kPageSize> block{};
  if (!file_.readPage(0, block)) throw IndexError(kIndexHeaderReadError, file_.name());
  if (markPlace_ == write_mark::kFirstPlace)
    std::fill_n(block.begin() + write_mark::kFirstPlace, index::kMarkBlockSize, uint8_t(0));
  if (!other.writePage(0, block)) throw index::pageWriteError(other, other.name());
}

void CdxIndexFile::writeMarks() {
  // The block alone, which goes past any page held back. A file without a
  // place of its own for them keeps none.
  if (markPlace_ == 0) return;
  std::array<uint8_t, index::kMarkBlockSize> block{};
  index::writeMarkBlock(marks_, block);
  if (!file_.writePage(markPlace_, block)) throw index::pageWriteError(file_, file_.name());
}

bool CdxIndexFile::refreshAfterLock() {
  uint32_t seen = counterSeen_;
  const bool changed = readChangeCounter() != seen;
  if (changed || lengthFromOpen_) readEndOfFile();
  if (!changed) return false;
  freeChain_.clear();
  forgetUnreferenced();
  return true;
}

void CdxIndexFile::setUnreferenced(std::vector<uint32_t> pages) {
  std::sort(pages.begin(), pages.end(), std::greater<>());
  unreferenced_ = std::move(pages);
  unreferencedKnown_ = true;
}

uint32_t CdxIndexFile::takePage() {
  while (!unreferenced_.empty()) {
    const uint32_t page = unreferenced_.back();
    unreferenced_.pop_back();
    // A node released since the pages were counted is the chain's to hand out.
    if (std::find(freeChain_.begin(), freeChain_.end(), page) == freeChain_.end()) return page;
  }
  const uint64_t offset = endOfFile();
  if (offset + kPageSize > 0xFFFFFFFFull) throw IndexError(index::kFileWriteError, name() + ": file full");
  setEndOfFile(offset + kPageSize);
  return uint32_t(offset);
}

uint32_t CdxIndexFile::takeTwoPages() {
  // The lowest pair of neighbours among the unreferenced pages (highest first).
  for (size_t i = unreferenced_.size(); i >= 2; --i) {
    const uint32_t low = unreferenced_[i - 1], high = unreferenced_[i - 2];
    if (high != low + kPageSize || std::find(freeChain_.begin(), freeChain_.end(), low) != freeChain_.end() ||
        std::find(freeChain_.begin(), freeChain_.end(), high) != freeChain_.end())
      continue;
    unreferenced_.erase(unreferenced_.begin() + ptrdiff_t(i - 2), unreferenced_.begin() + ptrdiff_t(i));
    return low;
  }
  const uint64_t offset = endOfFile();
  if (offset + 2 * kPageSize > 0xFFFFFFFFull) throw IndexError(index::kFileWriteError, name() + ": file full");
  setEndOfFile(offset + 2 * kPageSize);
  return uint32_t(offset);
}

void CdxIndexFile::readEndOfFile() { setEndOfFile(file_.length()); }

uint32_t CdxIndexFile::pushFree(uint32_t offset) {
  uint32_t previous = freeHead();
  freeChain_.push_back(offset);
  return previous;
}

uint32_t CdxIndexFile::popFree() {
  if (freeChain_.empty()) return 0;
  uint32_t offset = freeChain_.back();
  freeChain_.pop_back();
  return offset;
}

void CdxIndexFile::noteChange() { writeChangeCounter(counterSeen_ + 1); }

}  // namespace mxe::cdx
