// The memory of resident index pages: blocks of 2 MiB aligned to their size,
// as a huge page needs, mapped from the system. Mapping a block and giving
// it back again, with the page tables of its memory, costs more than all
// else an open of a table does, and an open looks at pages far apart in a
// large file (a tag's header, root and end leaves). Blocks with little
// memory behind them are therefore kept for the next file of the process,
// a few and only while they hold little, so that keeping them costs next
// to nothing.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>

namespace mxe::index {

class PageBlock {
 public:
  static constexpr size_t kBytes = size_t(2) << 20;

  // An empty handle; take() gives one with memory.
  PageBlock() = default;
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  // Gives the memory back: to the blocks kept, or to the system.
  ~PageBlock();

  // A block kept from an earlier file when there is one, else one newly
  // mapped; without memory when the system has none.
  static PageBlock take();

  uint8_t* data() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

  // Copies `bytes` to `offset` in the block (they must fit), a page a build
  // writes (`built`) or one read. The block is offered huge pages: before
  // its first touch for a build, whose pages fill blocks from end to end,
  // after it for a read, whose page keeps to its own memory until the
  // system gathers the block. A block a build went into is never kept: a
  // huge page may back it.
  void put(size_t offset, std::span<const uint8_t> bytes, bool built);

 private:
  static constexpr size_t kSystemPageBytes = 4096;
  // What has been put into the block, by every file it served.
  struct Use {
    std::bitset<kBytes / kSystemPageBytes> touched;
    bool built = false;
  };
  PageBlock(uint8_t* data, const Use& use) : data_(data), use_(use) {}
  void giveBack();

  uint8_t* data_ = nullptr;
  Use use_;
};

}  // namespace mxe::index
