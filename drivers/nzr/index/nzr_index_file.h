// One open NZR index file as its tags share it: page 0 with the tag
// directory, and the header block (change counter, free-page head, end
// offset) that every process re-reads under the index lock and rewrites
// after each of its write passes. New pages come from the free-page chain,
// whose links sit in the free pages themselves, or from the end offset.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/page_file.h"
#include "core/index/write_marks.h"
#include "nzr/index/nzr_layout.h"

namespace mxe::nzr {

// A tag name as the directory keeps it and orders are named: without
// trailing blanks (the way some writers pad names). Empty when no tag can be
// named so: nothing but blanks, or a control byte, which no typed name holds.
std::string cleanTagName(std::string_view name);

struct DirectoryEntry {
  std::string name;  // upper case, at most 10 characters
  uint32_t headerOffset = 0;
};

class NzrIndexFile {
 public:
  // Reads page 0. Throws IndexError(800) naming the file when its length is
  // not a whole number of pages, its first word is neither 0 nor carries the
  // signature bits, its directory does not fit page 0, an entry holds no
  // clean tag name (cleanTagName) or its header block is impossible (an end
  // offset off a page or past the file's end); 2100 when page 0 cannot be
  // read. An empty file counts as new: call create() next.
  explicit NzrIndexFile(index::PageFile& file);
  NzrIndexFile(const NzrIndexFile&) = delete;
  NzrIndexFile& operator=(const NzrIndexFile&) = delete;

  // Writes a new, empty file: page 0 with no tags, an empty free-page chain
  // and the end offset 1024. Throws IndexError(2500).
  void create();

  index::PageFile& pages() { return file_; }
  std::string name() const { return file_.name(); }

  const std::vector<DirectoryEntry>& tags() const { return tags_; }
  // The directory slot of a tag (names compared without regard to case, as
  // order names are), -1 when none.
  int findTag(const std::string& name) const;
  // Sets slot `slot` (appends at tags().size()); the directory is written by writeDirectory().
  void setTag(size_t slot, const std::string& name, uint32_t headerOffset);
  // Page 0 as a whole: signature, tag count, header block, directory. Throws IndexError(2500).
  void writeDirectory();
  // Reads page 0 again (another process may have added a tag); throws as the constructor.
  void reloadDirectory() { readPageZero(); }

  // --- header block ------------------------------------------------------
  uint16_t changeCounter() const { return counter_; }
  uint32_t freeHead() const { return freeHead_; }
  uint32_t endOffset() const { return endOffset_; }
  void setFreeHead(uint32_t head);
  void setEndOffset(uint32_t offset);
  bool headerChanged() const { return headerChanged_; }

  // Called once the index lock byte is held: reads the header block again.
  // True when another process wrote the file since this one last saw it;
  // the end offset is then taken from the file's length, so pages the other
  // process appended are never handed out twice. Throws IndexError(2150)
  // naming the file when the block cannot be read, 800 when its end offset
  // lies past the file's end.
  bool refreshAfterLock();
  // After a write pass: the counter goes up by one (wrapping at 65536) and
  // the header block is written. Throws IndexError(2500).
  void noteChange();
  // Writes the header block when the free-page head or end offset changed.
  void writeHeaderIfChanged();

  // The write marks as last read (under the index lock, or at the open of an
  // exclusive table) and changed since by this process; `unknown` when the
  // file has no place for them that another program's bytes do not take.
  index::WriteMarks& marks() { return marks_; }
  // Writes the marks alone, to the file at once (past any page held back).
  // Throws IndexError(2500).
  void writeMarks();
  // Puts the marks into `page`, the image of the tag header page at
  // `headerOffset` about to be written, when they live there.
  void stampTagHeader(uint32_t headerOffset, std::span<uint8_t> page) const;

 private:
  void readPageZero();
  // Throws IndexError(800) when the header's end offset `end` lies past the file's end.
  void checkEndOffset(uint32_t end);
  // Finds the marks: in page 0 (`page`, beside a directory of `tags`
  // entries) or else in the first tag's header page, whichever the bytes
  // of another program do not take. Throws IndexError(2100).
  void loadMarks(std::span<const uint8_t> page, size_t tags);
  // Puts the marks into `page`, an image of page 0 beside a directory of
  // `tags` entries; `fresh` when this engine wrote every byte of it. Moves
  // them to the first tag's header page when the directory now covers
  // their place; true when they are to be written there (writeMarks).
  bool stampPageZero(std::span<uint8_t> page, size_t tags, bool fresh);
  void writeHeaderBlock();

  index::PageFile& file_;
  std::vector<DirectoryEntry> tags_;
  uint16_t counter_ = 0;  // as this process last read or wrote it
  uint32_t freeHead_ = kNoPage;
  uint32_t endOffset_ = kPageSize;
  bool headerChanged_ = false;
  index::WriteMarks marks_;
  uint32_t markPlace_ = write_mark::kPlace;  // file offset of the marks' block; 0: none
};

}  // namespace mxe::nzr
