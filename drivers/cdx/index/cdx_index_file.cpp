#include "cdx/index/cdx_index_file.h"

#include <array>

#include "cdx/index/cdx_header.h"
#include "core/index/index_error.h"
#include "os/endian.h"

namespace mxe::cdx {

using index::IndexError;

namespace {
constexpr int32_t kIndexHeaderReadError = 2150;  // "File read error, index header : %s"
}

CdxIndexFile::CdxIndexFile(index::PageFile& file) : file_(file) {
  endOfFile_ = file.length();
  if (endOfFile_ % kPageSize != 0)
    throw IndexError(index::kIndexFormatError, file.name() + ": length " + std::to_string(endOfFile_) +
                                                   " is not a whole number of blocks");
  marks_.slots.assign(write_mark::kSlots, 0);
  std::array<uint8_t, kPageSize> block{};
  if (endOfFile_ >= kPageSize && file_.readPage(0, block)) {
    counterSeen_ = loadChangeCounter(block);
    loadMarks(&block[write_mark::kUnslotted]);
  }
}

void CdxIndexFile::loadMarks(const uint8_t* unslotted) {
  marks_.unslotted = os::load_le32(unslotted);
  for (size_t i = 0; i < write_mark::kSlots; ++i)
    marks_.slots[i] = os::load_le32(unslotted + (write_mark::kFirstSlot - write_mark::kUnslotted) + 4 * i);
}

uint32_t CdxIndexFile::readChangeCounter() {
  // Only the counter's and the marks' bytes: a read of less than a page is
  // the file's, never a copy kept in memory from before another process
  // wrote. Marks change without the counter (they move no key).
  std::array<uint8_t, write_mark::kEnd - tag_header::kChangeCounter> bytes{};
  if (!file_.readPage(tag_header::kChangeCounter, bytes)) throw IndexError(kIndexHeaderReadError, file_.name());
  counterSeen_ = os::load_be32(bytes.data());
  loadMarks(&bytes[write_mark::kUnslotted - tag_header::kChangeCounter]);
  return counterSeen_;
}

void CdxIndexFile::writeChangeCounter(uint32_t counter) {
  std::array<uint8_t, kPageSize> block{};
  if (!file_.readPage(0, block)) throw IndexError(kIndexHeaderReadError, file_.name());
  storeChangeCounter(block, counter);
  stampMarks(block);
  if (!file_.writePage(0, block)) throw IndexError(index::kFileWriteError, file_.name());
  counterSeen_ = counter;
}

void CdxIndexFile::stampMarks(std::span<uint8_t, kPageSize> firstBlock) const {
  os::store_le32(&firstBlock[write_mark::kUnslotted], marks_.unslotted);
  for (size_t i = 0; i < write_mark::kSlots; ++i)
    os::store_le32(&firstBlock[write_mark::kFirstSlot + 4 * i], marks_.slots[i]);
}

void CdxIndexFile::writeMarks() {
  // A file that writes its pages at once takes the whole first block, which
  // keeps the copy in memory; one that holds them back, the marks' bytes
  // alone, which go past it.
  if (!file_.holdsWrites()) {
    writeChangeCounter(counterSeen_);
    return;
  }
  std::array<uint8_t, kPageSize> block{};
  stampMarks(block);
  const std::span<const uint8_t> bytes(&block[write_mark::kUnslotted], write_mark::kEnd - write_mark::kUnslotted);
  if (!file_.writePage(write_mark::kUnslotted, bytes)) throw IndexError(index::kFileWriteError, file_.name());
}

bool CdxIndexFile::refreshAfterLock() {
  uint32_t seen = counterSeen_;
  if (readChangeCounter() == seen) return false;
  endOfFile_ = file_.length();
  freeChain_.clear();
  return true;
}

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
