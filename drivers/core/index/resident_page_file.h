// Pages of an index file kept in memory once read or written, up to a
// budget. Random seeks then read no page twice, and a reader may look at a
// page where it lies without copying it. On a file others change too, the
// owner drops them (dropResident) whenever the file says it was changed.
// A read or write of anything but one whole page goes to the file itself.
//
// Writes go through to the file at once, or, when the file is told to hold
// them, stay in memory until flush(), the destructor, or until so many pages
// that were only ever written (a build's) are held that they are written out
// together; pages that lie next to each other in the file go in one write.
// Such a page leaves memory once it is on disk; one that was read stays.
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
  ResidentPageFile(os::File& file, size_t pageSize, bool holdWrites = false);
  ~ResidentPageFile() override;
  ResidentPageFile(const ResidentPageFile&) = delete;
  ResidentPageFile& operator=(const ResidentPageFile&) = delete;

  bool readPage(uint64_t offset, std::span<uint8_t> page) override;
  bool writePage(uint64_t offset, std::span<const uint8_t> page) override;
  uint64_t length() override;
  void setLength(uint64_t length) override;
  std::string name() const override { return file_.name(); }
  const uint8_t* residentPage(uint64_t offset, size_t pageSize) override;
  StampedPage residentStampedPage(uint64_t offset, size_t pageSize) override;
  bool flush() override;
  void dropResident() override;
  bool holdsWrites() const override { return holdWrites_; }
  // Pages written but not yet on disk.
  size_t heldPages() const { return held_.size(); }

 private:
  struct UnmapBlock {
    void operator()(uint8_t* block) const;
  };
  static uint8_t* mapBlock();
  // Per cached page: held (written, not yet on disk), and written only
  // (never read: it leaves memory once on disk).
  enum : uint8_t { kHeld = 1, kWrittenOnly = 2 };

  uint8_t* find(uint64_t offset);
  // `written`: a page held for writing, not one read.
  bool remember(uint64_t offset, std::span<const uint8_t> page, bool written = false);
  void forget(uint64_t offset, size_t length);
  void markRead(size_t n);
  void release(size_t n);
  bool hold(uint64_t offset, std::span<const uint8_t> page);

  OsPageFile file_;
  size_t pageSize_;
  size_t blockPages_;
  size_t budgetPages_;
  size_t budgetBlocks_;
  std::vector<std::unique_ptr<uint8_t, UnmapBlock>> blocks_;  // by page number / blockPages_
  size_t blockCount_ = 0;
  std::vector<uint32_t> blockUse_;  // cached pages per block; a block without any is freed
  std::vector<uint8_t*> pages_;  // by page number, into blocks_; null: not cached
  std::vector<uint8_t> marks_;   // by page number: kHeld, kWrittenOnly
  std::vector<uint64_t> stamps_; // by page number: freshPageStamp() of the bytes held
  size_t cached_ = 0;
  bool holdWrites_;
  std::vector<size_t> held_;  // page numbers of held pages, in the order first held
  size_t heldWrittenOnly_ = 0;  // of them only ever written
  uint64_t heldEnd_ = 0;      // end of the furthest held page: the file's length to others
};

}  // namespace mxe::index
