// One open compact index file as its tags share it: the page I/O, the end of
// the file where new nodes are appended, the chain of released nodes (kept
// in memory only, empty whenever the file is opened), and the change counter
// at offset 8 that tells other processes the file was changed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cdx/index/cdx_layout.h"
#include "core/index/page_file.h"
#include "core/index/write_marks.h"

namespace mxe::cdx {

// The byte of an index file that a process locks around every change of its keys.
inline constexpr uint64_t kIndexLockOffset = 0x7FFFFFFE;

class CdxIndexFile {
 public:
  // Takes the file as it is. Throws IndexError(800) when its length is not a
  // whole number of 512-byte blocks (an empty file is accepted: it is new).
  explicit CdxIndexFile(index::PageFile& file);
  CdxIndexFile(const CdxIndexFile&) = delete;
  CdxIndexFile& operator=(const CdxIndexFile&) = delete;

  index::PageFile& pages() { return file_; }
  std::string name() const { return file_.name(); }

  // Where the next node is appended; advanced by 512 for each new node.
  uint64_t endOfFile() {
    if (lengthFromOpen_) readEndOfFile();
    return endOfFile_;
  }
  void setEndOfFile(uint64_t offset) {
    endOfFile_ = offset;
    lengthFromOpen_ = false;
  }
  // Whether the file holds the whole block at `offset`: one within the
  // length the open found (blocks a tag links are never cut off), or else
  // within the file's length now.
  bool holdsBlock(uint64_t offset) { return offset + kPageSize <= endOfFile_ || offset + kPageSize <= endOfFile(); }
  // The released-node chain. Each released node holds the offset of the one
  // released before it in its bytes 4 to 7 (0 for the first), as other
  // programs expect; this process keeps the chain in memory too, so that
  // taking a node never depends on a page another tag may still cache.
  // Head of the chain, 0 when empty.
  uint32_t freeHead() const { return freeChain_.empty() ? 0 : freeChain_.back(); }
  // Puts a node on the chain; returns the previous head (for its bytes 4 to 7).
  uint32_t pushFree(uint32_t offset);
  // Takes the head off the chain; 0 when the chain is empty.
  uint32_t popFree();
  const std::vector<uint32_t>& freeChain() const { return freeChain_; }
  void restoreFreeChain(std::vector<uint32_t> chain) { freeChain_ = std::move(chain); }
  bool headerChanged() const { return headerChanged_; }
  void setHeaderChanged(bool changed) { headerChanged_ = changed; }

  // Pages below the end that nothing in the file references (no tag, no
  // directory node, no released node): what tags deleted or replaced, and
  // builds killed before their link, left behind. A build takes them before
  // the file grows. They are known from a look at every tag (CdxBag::
  // findUnreferencedPages) while this process alone changes the file, and
  // forgotten whenever pages may have become unreferenced or taken since.
  bool unreferencedKnown() const { return unreferencedKnown_; }
  // `pages` in any order.
  void setUnreferenced(std::vector<uint32_t> pages);
  void forgetUnreferenced() {
    unreferenced_.clear();
    unreferencedKnown_ = false;
  }
  // The lowest unreferenced page, else a new one at the end (which moves on).
  // Throws IndexError(2500) when the file would pass 4 GiB.
  uint32_t takePage();
  // Two neighbouring pages so, the first's offset: a tag's header and its
  // expressions.
  uint32_t takeTwoPages();

  // The counter at offset 8 as the file has it now, and the write marks.
  // Throws IndexError(2150) naming the file when they cannot be read.
  uint32_t readChangeCounter();
  // Writes `counter` at offset 8 (big-endian) and the write marks as this
  // process holds them. Throws IndexError(2500).
  void writeChangeCounter(uint32_t counter);
  // The counter as last read or written by this process.
  uint32_t counterSeen() const { return counterSeen_; }

  // Called once the index lock byte is held: reads the counter and returns
  // true when another process changed the file since this one last saw it.
  // The caller then drops the cached pages and positions of every tag of the
  // file. The end of the file is taken from the file again, and the chain of
  // released nodes is forgotten, since the other process may have used them.
  bool refreshAfterLock();
  // Called before the index lock is released after this process changed the
  // file: the counter goes up by one and is written back.
  void noteChange();

  // The write marks as last read (under the index lock, or at the open of an
  // exclusive table) and changed since by this process; `unknown` when the
  // file has no place for them that another program's bytes do not take.
  index::WriteMarks& marks() { return marks_; }
  // Writes the marks alone, to the file at once (past any page held back).
  // Throws IndexError(2500).
  void writeMarks();
  // Makes `firstBlock`, an image of the first block about to be written,
  // hold what it must keep: the bytes of `previous` (the block as the file
  // had it, or nothing) that the layout leaves to other programs, and the
  // marks where they live in that block.
  void stampFirstBlock(std::span<uint8_t, kPageSize> firstBlock, std::span<const uint8_t> previous = {}) const;
  // The same for an image of the second block: the marks, where they live there.
  void stampSecondBlock(std::span<uint8_t, kPageSize> secondBlock) const;
  // Writes the first block as `other`'s first block, without the marks: a
  // file written anew in this one's place keeps what other programs keep
  // there. Throws IndexError(2150 or 2500).
  void copyFirstBlockInto(index::PageFile& other);

 private:
  // Finds the marks in `bytes`, the file's bytes from offset `from` on: in
  // the first of their places whose bytes are not another program's.
  void loadMarks(std::span<const uint8_t> bytes, size_t from);
  // Reads the file's bytes from `from` up to the end of its second block
  // (or of its first, when it has no second) into `buffer`; the bytes read,
  // none when it cannot.
  std::span<const uint8_t> readHead(size_t from, std::span<uint8_t, 2 * kPageSize> buffer);
  // The first two blocks (or the first alone) through the page file; none
  // when the file has not even one.
  std::span<const uint8_t> readHeadPages(std::span<uint8_t, 2 * kPageSize> buffer);

  // Takes the file's length now as its end.
  void readEndOfFile();

  index::PageFile& file_;
  uint64_t endOfFile_ = 0;
  // endOfFile_ is the length the file's open found, before the change
  // counter was read: the first lock, and the first ask for the end, read
  // it again.
  bool lengthFromOpen_ = false;
  std::vector<uint32_t> freeChain_;  // oldest first; the head is the last
  std::vector<uint32_t> unreferenced_;  // highest first: the lowest is taken next
  bool unreferencedKnown_ = false;
  bool headerChanged_ = false;
  uint32_t counterSeen_ = 0;
  index::WriteMarks marks_;
  size_t markPlace_ = 0;  // file offset of the marks' block; 0: none
};

}  // namespace mxe::cdx
