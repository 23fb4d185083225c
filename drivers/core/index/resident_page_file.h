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

#include "core/index/page_block.h"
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
  // Every write that reaches the system goes through the plain file.
  int writeRefusal() const override { return file_.writeRefusal(); }
  uint64_t length() override;
  void setLength(uint64_t length) override;
  std::string name() const override { return file_.name(); }
  const uint8_t* residentPage(uint64_t offset, size_t pageSize) override;
  StampedPage residentStampedPage(uint64_t offset, size_t pageSize) override;
  StampedPage stampedPage(uint64_t offset, size_t pageSize) override;
  bool flush() override;
  void dropResident() override;
  bool holdsWrites() const override { return holdWrites_; }
  os::File* systemFile() override { return file_.systemFile(); }
  // Pages written but not yet on disk.
  size_t heldPages() const { return held_.size(); }

 private:
  // Per page: cached, held (written, not yet on disk), and written only
  // (never read: it leaves memory once on disk).
  enum : uint8_t { kCached = 1, kHeld = 2, kWrittenOnly = 4 };
  // The pages of one block of neighbouring page numbers and what is known
  // of each. Only blocks that hold a page exist: what an open costs follows
  // the pages it reads, never the size of the file.
  // A block's memory and its ledger are kept for the next file when it is
  // given back (page_block.h): an open that reads a few pages of a few
  // blocks then takes them again instead of asking the allocator anew.
  struct Ledger {
    std::unique_ptr<uint8_t[]> states;   // by page within the block: kCached, kHeld, kWrittenOnly
    std::unique_ptr<uint64_t[]> stamps;  // freshPageStamp() of the bytes held; set while cached
    size_t pages = 0;
    // The pages whose state was ever set: only they are cleared for the next file.
    size_t setFrom = SIZE_MAX, setTo = 0;
    static Ledger take(size_t pages);  // every state 0
    void giveBack();
  };
  struct Block {
    PageBlock memory;
    Ledger ledger;
    uint32_t use = 0;  // cached pages; a block without any is given back
    Block() = default;
    Block(Block&& other) noexcept = default;
    Block& operator=(Block&& other) noexcept;
    ~Block() { ledger.giveBack(); }
  };

  Block* blockOf(size_t n);
  uint8_t& state(size_t n) { return blocks_[n / blockPages_].ledger.states[n % blockPages_]; }
  uint64_t& stamp(size_t n) { return blocks_[n / blockPages_].ledger.stamps[n % blockPages_]; }
  uint8_t* slot(size_t n) { return blocks_[n / blockPages_].memory.data() + (n % blockPages_) * pageSize_; }
  uint8_t* find(uint64_t offset);
  // Reads the pages around the page at `offset`, which is not here, into
  // readRun_ and keeps those not here already; returns where the page lies
  // in readRun_, or null when it could not be read whole.
  const uint8_t* readAround(uint64_t offset);
  // `written`: a page held for writing, not one read.
  bool remember(uint64_t offset, std::span<const uint8_t> page, bool written = false);
  // Keeps the pages of `run`, read from `start` on, that are not here already.
  void rememberRun(uint64_t start, std::span<const uint8_t> run);
  // The block of page n, given memory if it has none; null without room.
  Block* blockFor(uint64_t n);
  // Marks `count` pages of `block` from `first` on cached, with fresh stamps.
  void cache(Block& block, size_t first, size_t count);
  void forget(uint64_t offset, size_t length);
  void markRead(size_t n);
  void release(size_t n);
  bool hold(uint64_t offset, std::span<const uint8_t> page);

  OsPageFile file_;
  size_t pageSize_;
  size_t blockPages_;
  size_t budgetPages_;
  size_t budgetBlocks_;
  std::vector<Block> blocks_;  // by page number / blockPages_
  size_t blockCount_ = 0;
  size_t cached_ = 0;
  bool holdWrites_;
  std::vector<size_t> held_;  // page numbers of held pages, in the order first held
  size_t heldWrittenOnly_ = 0;  // of them only ever written
  uint64_t heldEnd_ = 0;      // end of the furthest held page: the file's length to others
  // The bytes a missed page's read brings in: never cleared, the read fills
  // what is used of it.
  std::unique_ptr<uint8_t[]> readRun_;
  size_t readRunSize_ = 0;
};

}  // namespace mxe::index
