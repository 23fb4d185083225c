// Builds a tag's tree bottom-up from keys that arrive in ascending order
// (from the external sort): leaves are filled left to right with compressed
// keys and written once, each level keeping one open node in memory, so no
// node is read back. The first node goes to the offset given, the others
// to pages the file holds unreferenced (CdxIndexFile::takePage), else at
// the end of the file.
#pragma once

#include <cstdint>
#include <vector>

#include "cdx/index/cdx_index_file.h"
#include "cdx/index/cdx_node_codec.h"
#include "core/index/collation.h"

namespace mxe::cdx {

class TagBuilder {
 public:
  // `maxRecord` (the table's record count) sets the record width of every
  // leaf; `unique` drops a key equal to the one before it.
  TagBuilder(CdxIndexFile& file, uint32_t firstNode, uint16_t keyLength, uint8_t fill, uint32_t maxRecord,
             bool unique, index::Collation collation = {});

  // Adds the next key (keyLength bytes, not below the previous one). Throws
  // IndexError(4900) for a record number beyond `maxRecord`'s width, 2500
  // when a node cannot be written.
  void add(const uint8_t* key, uint32_t record);
  // Writes the open nodes and returns the root's offset; the file's end
  // moves past the last node.
  uint32_t finish();
  uint64_t keysAdded() const { return keys_; }

 private:
  struct Level {
    std::vector<uint8_t> page;
    uint32_t offset = 0;
    uint32_t left = kNoSibling;
    size_t count = 0;
    bool hadNode = false;  // an earlier node of this level was written
  };

  uint32_t allocate();
  void startLeaf(uint32_t offset, uint32_t left);
  void closeLeaf(uint32_t right);
  void pushEntry(size_t level, const uint8_t* key, uint32_t record, uint32_t child);
  void writeInterior(Level& level, uint32_t right, bool root);
  void write(uint32_t offset, const std::vector<uint8_t>& page);

  CdxIndexFile& file_;
  uint32_t next_;  // where the first node goes; 0 once it is taken
  uint16_t keyLength_;
  uint8_t fill_;
  bool unique_;
  index::Collation collation_;
  LeafLayout layout_;
  size_t capacity_;

  std::vector<uint8_t> leaf_;
  uint32_t leafOffset_ = 0;
  uint32_t leafLeft_ = kNoSibling;
  size_t leafCount_ = 0;
  size_t entryPos_ = 0;
  size_t keyEnd_ = 0;
  bool leafHadNode_ = false;
  std::vector<uint8_t> previous_;
  uint32_t previousRecord_ = 0;
  size_t previousTrailing_ = 0;
  std::vector<Level> levels_;  // interior levels; levels_[0] is the level above the leaves
  uint64_t keys_ = 0;
};

// The most bytes a compound file's tag built from `keys` keys of
// `keyLength` bytes takes: its header, its expressions and every node, with
// leaves that compress nothing. The room a build beside other tags makes.
uint64_t builtTagBytes(uint64_t keys, uint16_t keyLength, uint32_t maxRecord);

// Sets the root offset in the tag header at `headerOffset`, and the number of
// keys that passed the FOR condition when the tag has one. Throws
// IndexError(2200 / 2500).
void setTagRoot(CdxIndexFile& file, uint32_t headerOffset, uint32_t root, uint32_t forKeyCount = 0);

}  // namespace mxe::cdx
