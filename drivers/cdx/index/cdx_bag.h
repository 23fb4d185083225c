// Creating compact index files and keeping the tag directory of a compound
// file: a directory is itself a tag (header at offset 0, key length 10) whose
// keys are the tag names, upper case and blank-padded, and whose record
// numbers are the offsets of the tags' headers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cdx/index/cdx_index_file.h"
#include "cdx/index/cdx_tag.h"

namespace mxe::cdx {

struct TagDefinition {
  uint16_t keyLength = 0;
  std::string keyText;       // stored as given (the caller upper-cases it)
  std::string forText;       // empty: no FOR condition
  bool unique = false;
  bool descending = false;
  uint8_t customOptions = 0; // tag_option::kCustom and kCustomKeyText, when the tag is custom
  uint32_t forKeyCount = 0;
  uint32_t maxRecord = 0;    // the table's record count: sets the new root leaf's record width
};

struct TagEntry {
  std::string name;
  uint32_t headerOffset = 0;
};

// The directory key of a tag name: at most 10 characters, upper case, blank-padded.
std::string directoryKey(std::string_view name);

// Where a compound file's first tag header lies: behind the directory's
// header, pool and root leaf.
inline constexpr uint32_t kFirstTagOffset = 3 * kPageSize;

// Writes the header and expression pool of a tag at `headerOffset` and an
// empty root leaf at `rootOffset` (0: right after them, at headerOffset +
// 1024). Refuses texts that do not fit the header (IndexError 6500) before
// writing anything; 2500 when a block cannot be written.
void writeNewTag(CdxIndexFile& file, uint32_t headerOffset, const TagDefinition& tag, bool compound,
                 uint32_t rootOffset = 0);

// Makes an empty file a single-tag (IDX) file holding one empty tag.
void createSingleTagFile(CdxIndexFile& file, const TagDefinition& tag);

// What the first block of an opened index file says it is: true for a
// compound file (a tag directory at offset 0), false for a single-tag file.
// Throws IndexError(800) when it is no compact index at all, 2200 when the
// block cannot be read.
bool isCompoundFile(CdxIndexFile& file);

class CdxBag {
 public:
  // Makes a file a compound file with an empty directory (the change counter
  // of a file that has one is kept).
  static void createCompound(CdxIndexFile& file);

  // Opens the directory of a compound file. Throws IndexError(800) when the
  // block at offset 0 is not a tag directory, 2200 when it cannot be read.
  explicit CdxBag(CdxIndexFile& file);

  // The tags in the order of their header offsets (the order of creation).
  std::vector<TagEntry> tags();
  // The header offset of the tag with that name (compared upper case).
  std::optional<uint32_t> findTag(std::string_view name);
  // Adds a tag with an empty tree at the end of the file and enters it in the
  // directory; returns its header offset. Refuses an empty name (8100) and a
  // name already in use (4750); nothing is written then.
  uint32_t addTag(std::string_view name, const TagDefinition& tag);
  // A directory entry as the directory holds it: the key bytes (the name,
  // blank-padded, as its writer stored it) and the tag's header offset.
  struct Entry {
    std::string key;
    uint32_t headerOffset = 0;
  };
  // Every entry, in key order.
  std::vector<Entry> entries();
  // The directory's entries with the tag `name` at `headerOffset` in place
  // of any of that name (none: taken out).
  std::vector<Entry> entriesWith(std::string_view name, std::optional<uint32_t> headerOffset);
  // The one write that makes the directory hold `entries` (in any order):
  // where the directory is one leaf that takes them all, that leaf's page;
  // otherwise a new directory tree, written here to pages nothing in the
  // file references (CdxIndexFile::takePage), and the first block, the
  // directory's header, with its root. Until that write the directory's
  // readers see it as it was. Throws IndexError(2200, 800) when the
  // directory cannot be read, 2500 when a page of the new tree cannot be
  // written.
  struct LinkPage {
    uint32_t offset = 0;
    std::array<uint8_t, kPageSize> bytes{};
  };
  LinkPage directoryLink(const std::vector<Entry>& entries);
  // Starts the file over: a new empty directory and nothing behind it (the
  // file is cut at kFirstTagOffset and its released nodes are forgotten).
  // For a file nobody else has open.
  void restart();
  // True when the directory holds no tag. A caller deletes the file only
  // then: tags that are not open are still in it otherwise.
  bool empty();

  CdxTag& directory() { return *directory_; }
  // Writes the directory's dirty pages (release: and empties its cache).
  bool flush(bool release) { return directory_->flush(release); }

 private:
  CdxIndexFile& file_;
  std::unique_ptr<CdxTag> directory_;
};

}  // namespace mxe::cdx
