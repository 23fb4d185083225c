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
  std::array<uint8_t, kPageSize> block{};
  if (endOfFile_ >= kPageSize && file_.readPage(0, block)) counterSeen_ = loadChangeCounter(block);
}

uint32_t CdxIndexFile::readChangeCounter() {
  // Only the counter's own bytes: a read of less than a page is the file's,
  // never a copy kept in memory from before another process wrote.
  std::array<uint8_t, 4> counter{};
  if (!file_.readPage(tag_header::kChangeCounter, counter)) throw IndexError(kIndexHeaderReadError, file_.name());
  counterSeen_ = os::load_be32(counter.data());
  return counterSeen_;
}

void CdxIndexFile::writeChangeCounter(uint32_t counter) {
  std::array<uint8_t, kPageSize> block{};
  if (!file_.readPage(0, block)) throw IndexError(kIndexHeaderReadError, file_.name());
  storeChangeCounter(block, counter);
  if (!file_.writePage(0, block)) throw IndexError(index::kFileWriteError, file_.name());
  counterSeen_ = counter;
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
