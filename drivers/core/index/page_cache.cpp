/*
 * Caches an index file's pages in a list, reading a missed page through the page file and writing
 * changed ones back when evicted or flushed. Pages handed out are marked in use and stay until
 * clearInUse runs; pages on the bound search path stay too. Evicted buffers go to a spare list
 * that later misses reuse before allocating.
 */
#include "core/index/page_cache.h"

#include <algorithm>

#include "core/index/index_error.h"

namespace mxe::index {

PageCache::PageCache(PageFile& file, size_t pageSize, int32_t readErrorNumber)
    : file_(file), pageSize_(pageSize), readErrorNumber_(readErrorNumber) {}

// Only the pointers are kept, and they are read at every eviction; nulls turn the path check off.
void PageCache::bindPath(const PageStack* stack, const int* currentLevel) {
  stack_ = stack;
  currentLevel_ = currentLevel;
}

bool PageCache::onPath(uint64_t offset) const {
  if (!stack_ || !currentLevel_) return false;
  // Compares only the low 32 bits of each level's page offset, and never looks past the stack's
  // level count.
  for (int level = 0; level <= *currentLevel_ && level < stack_->levelCount(); ++level)
    if (uint64_t(uint32_t(stack_->at(level).pageOffset)) == offset) return true;
  return false;
}

// Returns the position before which a new page is linked.
std::list<IdxPage>::iterator PageCache::makeRoom() {
  if (pages_.empty()) return pages_.end();
  int limit = stack_ ? stack_->levelCount() : 2;
  // Nothing is evicted until the cache holds as many pages as the stack has levels (at least one),
  // or two without a stack.
  if (pages_.size() < size_t(std::max(limit, 1))) return pages_.end();
  // Scan backwards from the tail, never examining the head.
  int evicted = 0;
  auto insertAt = pages_.end();
  auto it = std::prev(pages_.end());
  // At most two pages leave per call; the head is never examined, and a dirty page whose write
  // fails stays.
  while (it != pages_.begin() && evicted < 2) {
    auto before = std::prev(it);
    bool keep = it->inUse || onPath(it->offset) || (it->dirty && !writePage(*it));
    if (!keep) {
      // The buffer is kept for the next page instead of being freed.
      spare_.splice(spare_.end(), pages_, it);
      ++evicted;
      // Scanning backwards, this ends at the earliest freed slot, where the new page is then
      // linked.
      insertAt = std::next(before);
    }
    it = before;
  }
  return insertAt;
}

IdxPage& PageCache::getPage(uint64_t offset, bool dirty) {
  if (IdxPage* page = find(offset)) {
    if (dirty) {
      page->dirty = true;
      page->stamp = freshPageStamp();
    }
    page->inUse = true;
    return *page;
  }
  auto at = makeRoom();
  if (spare_.empty()) spare_.emplace_back();
  IdxPage& fresh = spare_.front();
  fresh.bytes.resize(pageSize_);
  // The page is read before it is linked, so on failure pages_ is unchanged and the buffer stays
  // spare.
  if (!file_.readPage(offset, fresh.bytes))
    throw IndexError(readErrorNumber_, file_.name() + ": page at offset " + std::to_string(offset) + " cannot be read");
  fresh.offset = offset;
  fresh.stamp = freshPageStamp();
  fresh.dirty = dirty;
  fresh.inUse = true;
  pages_.splice(at, spare_, spare_.begin());
  while (spare_.size() > 2) spare_.pop_back();
  return *std::prev(at);
}

IdxPage& PageCache::newPage(uint64_t offset) {
  if (IdxPage* page = find(offset)) {
    if (page->dirty) writePage(*page);
    std::fill(page->bytes.begin(), page->bytes.end(), 0);
    page->stamp = freshPageStamp();
    page->dirty = true;
    page->inUse = true;
    return *page;
  }
  IdxPage fresh;
  fresh.bytes.assign(pageSize_, 0);
  fresh.offset = offset;
  fresh.stamp = freshPageStamp();
  fresh.inUse = true;
  // The zeroed page is written before it is cached, so a failed write throws with nothing linked.
  if (!file_.writePage(offset, fresh.bytes))
    throw pageWriteError(file_, file_.name() + ": new page at offset " + std::to_string(offset));
  fresh.dirty = true;
  auto at = makeRoom();
  return *pages_.insert(at, std::move(fresh));
}

IdxPage& PageCache::storePage(uint64_t offset, std::span<const uint8_t> bytes) {
  IdxPage* page = find(offset);
  if (!page) {
    // Evicted buffers are taken first, and only two are kept spare: a long
    // run of changes would otherwise gather one spare per eviction.
    auto at = makeRoom();
    if (spare_.empty()) spare_.emplace_back();
    pages_.splice(at, spare_, spare_.begin());
    page = &*std::prev(at);
    page->offset = offset;
    while (spare_.size() > 2) spare_.pop_back();
  }
  // A span shorter than a page is padded with zeros to the page size.
  page->bytes.assign(bytes.begin(), bytes.end());
  page->bytes.resize(pageSize_);
  page->stamp = freshPageStamp();
  page->dirty = true;
  page->inUse = true;
  return *page;
}

bool PageCache::writePage(IdxPage& page) {
  if (!file_.writePage(page.offset, page.bytes)) return false;
  page.dirty = false;
  return true;
}

bool PageCache::flush(bool release) {
  for (auto it = pages_.begin(); it != pages_.end();) {
    // Stops at the first failed write, leaving that page and every one after it cached.
    if (it->dirty && !writePage(*it)) return false;
    it = release ? pages_.erase(it) : std::next(it);
  }
  return true;
}

void PageCache::clearInUse() {
  // Until this runs, no page handed out by getPage, newPage or storePage can be evicted.
  for (auto& page : pages_) page.inUse = false;
}

void PageCache::drop(uint64_t offset) {
  // The page is removed without writing, even when dirty.
  pages_.remove_if([offset](const IdxPage& page) { return page.offset == offset; });
}

}  // namespace mxe::index
