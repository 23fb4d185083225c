// The small cache of pages that every open order keeps: a list of page
// buffers, read on demand and written back when dirty. It never holds many
// more pages than the order's page stack has levels: a new page is appended
// freely only while the list is shorter than the stack; otherwise up to two
// pages are evicted first, never the head (the root, read first), never a
// page in use, never a page on the order's current path, and never a dirty
// page whose write-back fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "core/index/page_file.h"
#include "core/index/page_stack.h"

namespace mxe::index {

struct IdxPage {
  std::vector<uint8_t> bytes;
  uint64_t offset = 0;
  // freshPageStamp() of the bytes: renewed whenever they are read, stored,
  // zeroed or handed out for a change.
  uint64_t stamp = 0;
  bool dirty = false;
  bool inUse = false;
};

class PageCache {
 public:
  // `readErrorNumber` is the number a failed page read is reported with.
  PageCache(PageFile& file, size_t pageSize, int32_t readErrorNumber);
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  // The order's path, which eviction keeps: levels 0 to *currentLevel of `stack`.
  void bindPath(const PageStack* stack, const int* currentLevel);

  // The cached page at `offset`, or the page read from the file. The page is
  // marked in use; `dirty` marks it dirty (false leaves a dirty page dirty).
  // A page that cannot be read whole throws IndexError(readErrorNumber) and
  // is not cached. The reference stays valid while the page is in use.
  IdxPage& getPage(uint64_t offset, bool dirty);
  // A zero-filled page for a new offset, dirty and in use, written at once
  // (a cached page of that offset is written first and then zeroed). A failed
  // write throws IndexError(2500).
  IdxPage& newPage(uint64_t offset);
  // Puts `bytes` in as the page at `offset` without reading the file: the
  // cached page is overwritten, or a new one linked. Dirty and in use.
  IdxPage& storePage(uint64_t offset, std::span<const uint8_t> bytes);
  // Writes the page back; false (page stays dirty) when the write fails.
  bool writePage(IdxPage& page);
  // Writes every dirty page; with `release` the list is emptied, except that
  // a page whose write fails and the pages after it stay. False when a write failed.
  bool flush(bool release);
  // Clears the in-use mark of every page (a seek starts).
  void clearInUse();
  // Forgets the page at `offset` without writing it.
  void drop(uint64_t offset);
  // The cached page at `offset`, or null. Inline: every node a descent
  // passes is looked for here first.
  IdxPage* find(uint64_t offset) {
    for (IdxPage& page : pages_)
      if (page.offset == offset) return &page;
    return nullptr;
  }

  size_t size() const { return pages_.size(); }
  size_t pageSize() const { return pageSize_; }
  PageFile& file() { return file_; }

 private:
  bool onPath(uint64_t offset) const;
  std::list<IdxPage>::iterator makeRoom();

  PageFile& file_;
  size_t pageSize_;
  int32_t readErrorNumber_;
  const PageStack* stack_ = nullptr;
  const int* currentLevel_ = nullptr;
  std::list<IdxPage> pages_;
  std::list<IdxPage> spare_;  // evicted buffers, reused by the next read
};

}  // namespace mxe::index
