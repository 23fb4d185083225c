// One tag of an NZR index file: its header, its position in the tree, and
// the operations on the tree.
//
// The tree is a B-tree: each key lives exactly once, in a leaf or in an
// interior page, and in key order the keys of child 0 come first, then key
// 1, the keys of child 1, key 2, and so on. Keys are kept ascending whatever
// the tag's direction (a descending order reads the tree backwards); among
// equal keys this code keeps ascending record numbers.
//
// Position: the page stack holds the path from the root (level 0). On an
// interior level the key index is the child gone down into (0..n), or the
// key the tag stands on (1..n) when that level is the current one and the
// position is on an interior key; on the leaf level it is the entry from 0.
//
// Changes are staged: every page a key change needs is read and checked
// before the first one is changed, and the changed pages go into the tag's
// page cache only when all of them are ready, so a page that cannot be read
// or is damaged leaves the tree as it was. Pages taken off or put on the
// free-page chain are written to the file at once, so no other tag of the
// file finds a stale copy of its own.
//
// Errors: every operation throws index::IndexError: 2100 when a page cannot
// be read, 800 when a page or the header is damaged, 2500 when a page cannot
// be written, 4750 for a key that cannot be stored.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/index/collation.h"
#include "core/index/page_cache.h"
#include "core/index/page_stack.h"
#include "core/index/tag_base.h"
#include "nzr/index/nzr_index_file.h"
#include "nzr/index/nzr_page.h"
#include "nzr/index/nzr_tag_header.h"

namespace mxe::nzr {

enum class SeekResult {
  Found,      // positioned on the first key that starts with the sought one
  Following,  // soft seek: positioned on the first key above it
  NotFound,   // no such key (exact) or none at or above it (soft); not positioned
};

class NzrTag : private index::TagBase {
 public:
  // Loads the header at `headerOffset`. Throws IndexError(800) when the page
  // is no tag header. `fill` is the pad byte of the key type (blank for
  // character and logical keys, 0 for numbers and dates).
  NzrTag(NzrIndexFile& file, uint32_t headerOffset, uint8_t fill, index::Collation collation = {});
  NzrTag(const NzrTag&) = delete;
  NzrTag& operator=(const NzrTag&) = delete;

  const TagHeader& header() const { return header_; }
  uint32_t headerOffset() const { return headerOffset_; }
  uint32_t root() const { return header_.root; }
  size_t keyLength() const { return header_.keyLength; }
  uint8_t fillByte() const { return fill_; }
  // Takes the pad byte of the key type once the order's key is probed.
  void setFillByte(uint8_t fill);
  NzrIndexFile& file() { return file_; }
  // Reads the header again after another process changed the file: the tag
  // may have a new tree. Throws IndexError(800) when its key length changed.
  void reloadHeader();

  // --- Position ------------------------------------------------------------
  // True when the root is a leaf without keys; reads the root alone.
  bool empty();
  // First / last key; its record number, 0 when the tag is empty.
  uint32_t goTop();
  uint32_t goBottom();
  // Seeks `key`, which may be shorter than the key length (compared over its
  // own length). Exact: the first key starting with it. Soft: the first key
  // not below it.
  SeekResult seek(std::span<const uint8_t> key, bool soft);
  // Positions on the entry of exactly this key (full length) and record.
  bool seekRecord(std::span<const uint8_t> key, uint32_t record);
  // Moves n keys (negative: backwards); the record reached, 0 when the walk
  // ran off either end (the tag is then not positioned), and for n = 0.
  uint32_t skip(int32_t n);
  // Positions on the key of `record` by walking the tag; false when it has none.
  bool findRecordKey(uint32_t record);

  bool positioned() const { return level_ >= 0; }
  uint32_t currentRecord() const { return currentRecord_; }
  std::span<const uint8_t> currentKey() const { return currentKey_; }
  void unposition();

  // Where the current key lies, 0..1 in ascending key order whatever the
  // tag's direction (its order turns it round): each level's share of the
  // path, the leaf's keys counted from 1 (core/index/leaf_position.h); 0.5
  // when not positioned.
  double relativePosition();
  // Positions on the key whose relative position lies nearest to p (clamped
  // to 0..1, in ascending key order), so that a key's own position leads
  // back to it; its record number, 0 when the tag is empty.
  uint32_t goRelative(double p);
  // Ordinal from 1 of the current key in ascending order; 0 when not positioned.
  uint32_t keyNumber();
  // The number of keys (pages hold no subtree counts: every page is visited).
  uint32_t keyCount();

  // --- Changes --------------------------------------------------------------
  // Adds key and record. `tableRecords` (the table's record count, a record
  // being appended included) decides the record-number width of the leaves
  // written. False, nothing changed, when the tag is unique and holds an
  // equal key. Throws IndexError(4750) for a record number above 16,777,215.
  bool addKey(std::span<const uint8_t> key, uint32_t record, uint32_t tableRecords);
  // Removes the entry of key and record; false when there is none.
  bool deleteKey(std::span<const uint8_t> key, uint32_t record, uint32_t tableRecords);

  // Writes every changed page; with `release` the cache is emptied. False
  // when a write failed (the page stays changed).
  bool flush(bool release);
  index::PageCache& pages() { return cache_; }

 private:
  struct Change;

  // Navigation (nzr_tag_navigation.cpp).
  std::span<const uint8_t> readPage(uint32_t offset);
  void checkChild(uint32_t child, uint32_t parent) const;
  int compare(const uint8_t* entryKey, std::span<const uint8_t> key) const;
  void precedingKey(int level, std::vector<uint8_t>& out, bool& any);
  // Makes the leaf at `offset` the path's leaf at `level`; with `lazy` its
  // entries are decoded only as they are asked for.
  void loadLeaf(int level, uint32_t offset, std::span<const uint8_t> page, bool lazy = false);
  void standOnLeaf(size_t index);
  void standOnInterior(int level, size_t key);
  void descendEdge(uint32_t offset, int level, bool last);
  uint32_t settleForward();
  uint32_t settleBackward();
  uint32_t next();
  uint32_t previous();
  bool lowerBound(std::span<const uint8_t> key, const uint32_t* record);
  uint64_t subtreeKeys(uint32_t offset, int depth);
  void neighboursOfPath(int level, bool& keyBefore, bool& keyAfter);

  // Changes (nzr_tag_update.cpp).
  template <class Body>
  void change(Body&& body);
  std::vector<uint8_t>& stagedPage(Change& tx, uint32_t offset);
  uint32_t allocPage(Change& tx);
  void freePage(Change& tx, uint32_t offset);
  void insertionPath(Change& tx, std::span<const uint8_t> key, uint32_t record);
  void widenInPlace(Change& tx, std::vector<uint8_t>& page, uint32_t offset, unsigned entryWidth, size_t entrySize);
  void insertEntry(Change& tx, std::vector<uint8_t> entry);
  bool splitLeaf(Change& tx, std::vector<uint8_t>& entry);
  void splitInterior(Change& tx, std::vector<uint8_t>& entry);
  void stagedPreceding(Change& tx, int level, std::vector<uint8_t>& out, bool& any);
  bool removeLeafEntry(Change& tx, int level, std::vector<uint8_t>* copy);
  void deleteAt(Change& tx, uint32_t tableRecords);
  void reinsertLeftmost(Change& tx, uint32_t page, int level, const uint8_t* key, uint32_t record);
  void addAtPosition(Change& tx, const uint8_t* key, uint32_t record);

  NzrIndexFile& file_;
  TagHeader header_;
  bool onInterior_ = false;
  DecodedLeaf leaf_;  // the leaf of the current path, when the path reaches one
  std::vector<uint8_t> preceding_;  // the key before that leaf's first entry, while it is loaded
  uint32_t leafOffset_ = 0;
  bool leafLoaded_ = false;
  uint32_t currentRecord_ = 0;
  std::vector<uint8_t> currentKey_;
  unsigned newWidth_ = 2;  // record-number width of the change under way
};

}  // namespace mxe::nzr
