// One tag of a compact index file: its header, its position (the page stack
// from the root to the current key), and the operations on its tree.
//
// Keys are kept in ascending order whatever the tag's direction; a
// descending order reads the tree backwards (its caller asks for the last
// key first). Among equal keys this code keeps entries in record-number
// order, so a key and record pair names one entry.
//
// Changed nodes stay in the tag's page cache until flush(): the owner writes
// them before it closes the tag or releases the index lock, and empties the
// cache (flush(true)) when CdxIndexFile::refreshAfterLock reports another
// writer's change. The page stack's leaf level counts keys from 0.
//
// Errors: every operation throws index::IndexError: 2200 when a node cannot
// be read, 800 when a node or the header is damaged, 2500 when a page cannot
// be written. A key change that throws has changed nothing (its node changes
// are collected first and applied only when every read has succeeded).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "cdx/index/cdx_header.h"
#include "cdx/index/cdx_index_file.h"
#include "cdx/index/cdx_leaf_memo.h"
#include "cdx/index/cdx_node_codec.h"
#include "core/index/collation.h"
#include "core/index/page_cache.h"
#include "core/index/page_stack.h"
#include "core/index/tag_base.h"

namespace mxe::cdx {

enum class SeekResult {
  Found,      // positioned on the first key equal to the sought one
  Following,  // soft seek: positioned on the first key above it
  NotFound,   // no key equal (exact) or none at or above it (soft); not positioned
};

class CdxTag : private index::TagBase {
 public:
  // Loads the header at `headerOffset` and its pool. `fill` is the pad byte of
  // the key type (blank for character and logical keys, 0 for numbers and dates).
  CdxTag(CdxIndexFile& file, uint32_t headerOffset, uint8_t fill, index::Collation collation = {});
  CdxTag(const CdxTag&) = delete;
  CdxTag& operator=(const CdxTag&) = delete;

  const TagHeader& header() const { return header_; }
  // Reads the root offset from the header again: another process may have
  // given the tag a new tree. Throws IndexError(800) when the tag's key
  // length changed meanwhile (the tag was redefined), 2200 when the header
  // cannot be read.
  void reloadRoot();
  uint32_t headerOffset() const { return headerOffset_; }
  uint32_t root() const { return header_.root; }
  size_t keyLength() const { return header_.keyLength; }
  uint8_t fillByte() const { return fill_; }
  // Gives the tag the pad byte of its key type, learnt from the key
  // expression its header holds; before the tag is first used.
  void setFillByte(uint8_t fill);
  CdxIndexFile& file() { return file_; }

  // --- Position ------------------------------------------------------------
  // True when the root is a leaf without keys; reads the root alone (a tree
  // whose leaves all lost their keys is not told empty).
  bool empty();
  // First / last key of the tree; record number, 0 when the tag is empty.
  uint32_t goTop();
  uint32_t goBottom();
  // Seeks `key`, which may be shorter than the key length (a partial key
  // compared over its own length). Exact: the first equal key. Soft: the
  // first key not below it.
  SeekResult seek(std::span<const uint8_t> key, bool soft);
  // Positions on the entry of exactly this key (full length) and record.
  bool seekRecord(std::span<const uint8_t> key, uint32_t record);
  // Moves n keys forward (n > 0) or back; the record number reached, 0 when
  // the walk ran off either end (the tag is then not positioned), and for n = 0.
  uint32_t skip(int32_t n);
  // Positions on the key of `record` by walking the tag; false when it has none.
  bool findRecordKey(uint32_t record);

  bool positioned() const { return level_ >= 0; }
  uint32_t currentRecord() const { return currentRecord_; }
  std::span<const uint8_t> currentKey() const { return currentKey_; }
  void unposition();

  // Where the current key lies in the tree, 0..1 in ascending key order
  // whatever the tag's direction (its order turns it round): each level's
  // share of the path, the leaf's keys counted from 1
  // (core/index/leaf_position.h); 0.5 when not positioned.
  double relativePosition();
  // Positions on the key whose relative position lies nearest to p (clamped
  // to 0..1, in ascending key order), so that a key's own position leads
  // back to it; its record number, 0 when the tag is empty.
  uint32_t goRelative(double p);
  // Ordinal from 1 of the current key in ascending tree order; 0 when not positioned.
  uint32_t keyNumber();
  // Keys in the tag. Leaves the tag on its last key.
  uint32_t keyCount() { return goBottom() != 0 ? keyNumber() : 0; }

  // --- Changes --------------------------------------------------------------
  // Adds key and record. False (nothing changed) when the tag is unique and
  // already holds an equal key. Leaves the tag unpositioned.
  bool addKey(std::span<const uint8_t> key, uint32_t record);
  // Removes the entry of key and record; false when there is none.
  bool deleteKey(std::span<const uint8_t> key, uint32_t record);

  // Writes every dirty page; with `release` the page cache is emptied. False
  // when a write failed (the page stays dirty).
  bool flush(bool release);
  index::PageCache& pages() { return cache_; }
  index::PageStack& pageStack() { return stack_; }
  int currentLevel() const { return level_; }

 private:
  struct PathLevel {
    uint32_t offset;
    size_t index;
    CdxNode node;
    bool loaded = false;  // node decoded (levels above are decoded when a change reaches them)
  };
  struct Transaction;

  // Navigation helpers.
  // The node at `offset`; `stamp`, when given, receives the stamp of its
  // bytes (core/index/page_file.h), 0 when they have none.
  std::span<const uint8_t> readPage(uint32_t offset, uint64_t* stamp = nullptr);
  size_t findInLeaf(std::span<const uint8_t> key, uint32_t record, bool useRecord);
  size_t searchDecodedLeaf(std::span<const uint8_t> key, uint32_t record, bool useRecord);
  // The sign of entry's key against `key` over key's length, record numbers
  // breaking a tie when `useRecord`.
  int compareEntry(const uint8_t* entryKey, uint32_t entryRecord, std::span<const uint8_t> key, uint32_t record,
                   bool useRecord) const;
  int compareKeys(const uint8_t* entryKey, std::span<const uint8_t> key) const;
  // Makes the leaf at `offset` current; true when it was decoded before.
  bool loadLeaf(uint32_t offset);
  bool loadLeaf(uint32_t offset, std::span<const uint8_t> page, uint64_t stamp);  // `page`: the bytes at offset
  void setCurrent(size_t index);
  void descend(std::span<const uint8_t> key, uint32_t record, bool useRecord, int edge);
  bool moveLeaf(int direction);
  // Unpositions the tag and throws IndexError(800): the sibling links at `offset` are damaged (`how`).
  [[noreturn]] void brokenSiblings(uint32_t offset, const char* how);

  // Change helpers (cdx_tag_update.cpp).
  using KeyBuffer = std::array<uint8_t, kMaxKeyLength>;
  // `key` padded with the fill byte to the key length, in `buffer`.
  std::span<const uint8_t> fullKey(std::span<const uint8_t> key, KeyBuffer& buffer) const;
  std::vector<uint8_t> rawPage(Transaction& tx, uint32_t offset);
  CdxNode readNode(Transaction& tx, uint32_t offset);
  void stage(Transaction& tx, uint32_t offset, CdxNode& node);
  uint32_t allocNode(Transaction& tx);
  void releaseNode(Transaction& tx, uint32_t offset);
  // Sets the left or right link (node::kLeft, node::kRight) of the node at
  // `offset`, which must be a leaf when `leaf` is set and an interior node otherwise.
  void relink(Transaction& tx, uint32_t offset, size_t link, uint32_t to, bool leaf);
  void unlink(Transaction& tx, const CdxNode& node);
  // `splitChild`: the root's entry whose child split; `overLeaves`: the
  // root's children are leaves.
  void finishRoot(Transaction& tx, CdxNode& root, size_t splitChild, bool overLeaves);
  template <class Change>
  void change(Change&& body);
  std::vector<PathLevel> pathFromPosition(Transaction& tx);
  void load(Transaction& tx, PathLevel& level);
  void propagate(Transaction& tx, std::vector<PathLevel>& path, size_t level);
  // `interiorSplit`: where an interior node splits, 0 for its middle.
  std::vector<CdxNode> splitNode(const CdxNode& node, size_t interiorSplit = 0) const;

  // Two-entry interior nodes (cdx_tag_balance.cpp).
  // True for an interior node of two-entry capacity that holds three.
  bool holdsOneTooMany(const CdxNode& node) const;
  // The interior node at `offset`; throws IndexError(800) when it is a leaf.
  CdxNode readInterior(Transaction& tx, uint32_t offset);
  // Moves an end entry of the node at `level` into a neighbour under the same
  // parent that holds one entry, updating the parent's entry of a left
  // neighbour; false when neither neighbour has room.
  bool shiftToSibling(Transaction& tx, std::vector<PathLevel>& path, size_t level);
  // Where a node that holds one too many splits: 1 or 2, the entries before it
  // going to the left half. `splitChild`: the entry whose child split;
  // `overLeaves`: its children are leaves.
  size_t splitOfThree(Transaction& tx, const CdxNode& node, size_t splitChild, bool overLeaves);
  // `used`: the leafBytesUsed() of a leaf node at `level` (unused for interior nodes).
  bool mergeWithNeighbour(Transaction& tx, std::vector<PathLevel>& path, size_t level, size_t used);

  CdxIndexFile& file_;
  TagHeader header_;
  LeafMemo leaves_;         // leaves decoded before, while their pages stay as they were
  LeafDecoder noLeaf_;      // the current leaf until one is loaded
  LeafDecoder* leaf_ = &noLeaf_;  // the leaf of the current position, held by leaves_
  uint32_t leafOffset_ = 0;
  uint32_t currentRecord_ = 0;
  // Leaves entered in one direction since the last descent or turn: more
  // than the file has blocks means the sibling links form a cycle.
  uint64_t leafMoves_ = 0;
  int lastDirection_ = 0;
  std::vector<uint8_t> currentKey_;
  LeafLayout emptyRootLayout_;
};

}  // namespace mxe::cdx
