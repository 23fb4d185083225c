// Pages of an index file nobody else may change (its table is open
// exclusively): once read or written they stay in memory, up to a budget,
// and writes go through to the file at once. Random seeks then read no page
// twice, and a reader may look at a page where it lies without copying it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/index/page_file.h"
#include "os/file.h"

namespace mxe::index {

class ResidentPageFile final : public PageFile {
 public:
  // Pages of `pageSize` bytes (a power of two up to 2 MiB) of an open file (not owned).
  ResidentPageFile(os::File& file, size_t pageSize);

  bool readPage(uint64_t offset, std::span<uint8_t> page) override;
  bool writePage(uint64_t offset, std::span<const uint8_t> page) override;
  uint64_t length() override { return file_.length(); }
  void setLength(uint64_t length) override;
  std::string name() const override { return file_.name(); }
  const uint8_t* residentPage(uint64_t offset, size_t pageSize) override;

 private:
  struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
  };
  uint8_t* find(uint64_t offset);
  void remember(uint64_t offset, std::span<const uint8_t> page);
  void forget(uint64_t offset, size_t length);

  OsPageFile file_;
  size_t pageSize_;
  size_t blockPages_;
  size_t budgetPages_;
  size_t budgetBlocks_;
  std::vector<std::unique_ptr<uint8_t, FreeBlock>> blocks_;  // by page number / blockPages_
  size_t blockCount_ = 0;
  std::vector<uint8_t*> pages_;  // by page number, into blocks_; null: not cached
  size_t cached_ = 0;
};

}  // namespace mxe::index
