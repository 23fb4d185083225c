// Loading a tag and moving its position: descents from the root, steps
// along the leaf level, relative positions and key numbers.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "cdx/index/cdx_tag.h"
#include "core/index/index_error.h"
#include "core/index/leaf_position.h"
#include "os/endian.h"

namespace mxe::cdx {

using index::IndexError;

CdxTag::CdxTag(CdxIndexFile& file, uint32_t headerOffset, uint8_t fill, index::Collation collation)
    : TagBase(file.name(), headerOffset, fill, collation, file.pages(), kPageSize, index::kIndexPageReadError),
      file_(file) {
  std::array<uint8_t, kPageSize> header, pool;
  if (headerOffset % kPageSize != 0 || !file.pages().readPage(headerOffset, header) ||
      !file.pages().readPage(headerOffset + kPageSize, pool))
    throw IndexError(index::kIndexPageReadError,
                     name_ + ": tag header at offset " + std::to_string(headerOffset) + " cannot be read");
  header_ = decodeTagHeader(header, pool, name_, headerOffset);
  currentKey_.assign(header_.keyLength, fill_);
  emptyRootLayout_ = buildLayout(header_.keyLength, 0);
}

void CdxTag::setFillByte(uint8_t fill) {
  fill_ = fill;
  currentKey_.assign(header_.keyLength, fill_);
}

void CdxTag::reloadRoot() {
  std::array<uint8_t, kPageSize> header{};
  if (!file_.pages().readPage(headerOffset_, header))
    throw IndexError(index::kIndexPageReadError,
                     name_ + ": tag header at offset " + std::to_string(headerOffset_) + " cannot be read");
  const uint32_t root = os::load_le32(&header[tag_header::kRoot]);
  if (root == 0 || root % kPageSize != 0 || os::load_le16(&header[tag_header::kKeyLength]) != header_.keyLength)
    throw IndexError(index::kIndexFormatError,
                     name_ + ": the tag at offset " + std::to_string(headerOffset_) + " was redefined");
  header_.root = root;
}

std::span<const uint8_t> CdxTag::readPage(uint32_t offset, uint64_t* stamp) {
  if (offset == 0 || offset % kPageSize != 0 || !file_.holdsBlock(offset))
    throw IndexError(index::kIndexFormatError, name_ + ": node offset " + std::to_string(offset) +
                                                   " lies outside the file");
  // A page this tag has not changed is the file's own: where the file keeps
  // it in memory it is read there, without a copy into the tag's cache
  // (a page missed is read into the file's memory first).
  if (index::IdxPage* cached = cache_.find(offset)) {
    cached->inUse = true;
    if (stamp) *stamp = cached->stamp;
    return cached->bytes;
  }
  const index::StampedPage resident = file_.pages().stampedPage(offset, kPageSize);
  if (resident.bytes) {
    // A descent reads a few scattered entries of each node: asking for all
    // of its lines at once keeps them from arriving one after another.
    for (size_t line = 0; line < kPageSize; line += 64) __builtin_prefetch(resident.bytes + line);
    if (stamp) *stamp = resident.stamp;
    return {resident.bytes, kPageSize};
  }
  const index::IdxPage& page = cache_.getPage(offset, false);
  if (stamp) *stamp = page.stamp;
  return page.bytes;
}

int CdxTag::compareKeys(const uint8_t* entryKey, std::span<const uint8_t> key) const {
  return collation_(entryKey, key.data(), key.size());
}

void CdxTag::unposition() {
  level_ = -1;
  currentRecord_ = 0;
}

bool CdxTag::loadLeaf(uint32_t offset) {
  uint64_t stamp = 0;
  const auto page = readPage(offset, &stamp);
  return loadLeaf(offset, page, stamp);
}

bool CdxTag::loadLeaf(uint32_t offset, std::span<const uint8_t> page, uint64_t stamp) {
  if (!(nodeAttributes(page) & node::kLeafBit))
    throw IndexError(index::kIndexFormatError, name_ + " (node at " + std::to_string(offset) + "): not a leaf");
  bool kept = false;
  leaf_ = &leaves_.load(offset, stamp, page, header_.keyLength, fill_, name_, kept);
  leafOffset_ = offset;
  auto& entry = stack_.level(level_);
  entry.pageOffset = int32_t(offset);
  entry.keyCount = int16_t(leaf_->count());
  return kept;
}

void CdxTag::setCurrent(size_t index) {
  auto& entry = stack_.level(level_);
  entry.keyIndex = int16_t(index);
  entry.keyCount = int16_t(leaf_->count());
  currentRecord_ = leaf_->record(index);
  std::memcpy(currentKey_.data(), leaf_->key(index), header_.keyLength);
}

int CdxTag::compareEntry(const uint8_t* entryKey, uint32_t entryRecord, std::span<const uint8_t> key,
                         uint32_t record, bool useRecord) const {
  int c = collation_.compare == nullptr ? compareKeyBytes(entryKey, key.data(), key.size()) : compareKeys(entryKey, key);
  if (c == 0 && useRecord) c = entryRecord < record ? -1 : (entryRecord > record ? 1 : 0);
  return c;
}

// findInLeaf() for a leaf whose keys are decoded already: a binary search.
size_t CdxTag::searchDecodedLeaf(std::span<const uint8_t> key, uint32_t record, bool useRecord) {
  size_t low = 0, high = leaf_->count();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (compareEntry(leaf_->key(mid), useRecord ? leaf_->record(mid) : 0, key, record, useRecord) < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

// The first entry of the loaded leaf not below key (and record); count when
// none is. In byte order a key that takes over more bytes from the one before
// it than that one shared with the search key is below it as well, and any
// other key needs comparing only after the bytes both share with it.
size_t CdxTag::findInLeaf(std::span<const uint8_t> key, uint32_t record, bool useRecord) {
  const bool byteOrder = collation_.compare == nullptr;
  size_t shared = 0;          // bytes the previous entry shares with key
  bool previousBelow = false;  // the previous entry's bytes are below key
  size_t i = 0;
  for (; i < leaf_->count(); ++i) {
    const uint8_t* entry = leaf_->key(i);
    int c;
    if (byteOrder) {
      size_t from = 0;
      if (previousBelow) {
        const size_t d = leaf_->duplicate(i);
        if (d > shared) continue;
        from = d;
      }
      const size_t at = firstDifference(entry, key.data(), from, key.size());
      c = at == key.size() ? 0 : (entry[at] < key[at] ? -1 : 1);
      shared = at;
      previousBelow = c < 0;
    } else {
      c = compareKeys(entry, key);
    }
    if (c == 0 && useRecord) c = leaf_->record(i) < record ? -1 : (leaf_->record(i) > record ? 1 : 0);
    if (c >= 0) break;
  }
  return i;
}

// Descends from the root to a leaf: edge < 0 along first entries, edge > 0
// along last entries, edge 0 towards the first entry not below key (and
// record). Leaves the leaf level's index on that entry (count when none in
// the leaf is) without making it current.
void CdxTag::descend(std::span<const uint8_t> key, uint32_t record, bool useRecord, int edge) {
  cache_.clearInUse();
  level_ = -1;
  currentRecord_ = 0;
  leafMoves_ = 0;
  uint32_t offset = header_.root;
  for (int lvl = 0;; ++lvl) {
    if (lvl > kMaxDepth) throw IndexError(index::kIndexFormatError, name_ + ": tree deeper than possible");
    uint64_t stamp = 0;
    auto page = readPage(offset, &stamp);
    if (nodeAttributes(page) & node::kLeafBit) {
      level_ = lvl;
      const bool kept = loadLeaf(offset, page, stamp);
      size_t i = 0;
      if (edge > 0) {
        i = leaf_->count() ? leaf_->count() - 1 : 0;
      } else if (edge == 0) {
        // A leaf met before is decoded whole once and then searched by
        // halves; one met for the first time is decoded only as far as the
        // search goes.
        if (kept) leaf_->decodeAll();
        i = kept ? searchDecodedLeaf(key, record, useRecord) : findInLeaf(key, record, useRecord);
      }
      stack_.level(lvl).keyIndex = int16_t(i);
      return;
    }
    InteriorView view(page, header_.keyLength, name_, offset);
    if (view.count() == 0) throw IndexError(index::kIndexFormatError, name_ + ": empty interior node");
    size_t i;
    if (edge < 0) {
      i = 0;
    } else if (edge > 0) {
      i = view.count() - 1;
    } else {
      size_t low = 0, high = view.count();
      while (low < high) {
        size_t mid = (low + high) / 2;
        if (compareEntry(view.key(mid), useRecord ? view.record(mid) : 0, key, record, useRecord) < 0)
          low = mid + 1;
        else
          high = mid;
      }
      i = std::min(low, view.count() - 1);
    }
    auto& entry = stack_.level(lvl);
    entry.pageOffset = int32_t(offset);
    entry.keyIndex = int16_t(i);
    entry.keyCount = int16_t(view.count());
    offset = view.child(i);
  }
}

// Moves the leaf level to the next leaf in `direction` that holds keys, the
// parent levels following; false at either end of the tag.
void CdxTag::brokenSiblings(uint32_t offset, const char* how) {
  unposition();
  throw IndexError(index::kIndexFormatError,
                   name_ + " (node at " + std::to_string(offset) + "): the leaves' sibling links " + how);
}

bool CdxTag::moveLeaf(int direction) {
  do {
    // The decoded leaf holds what is needed; pages off the path may go.
    cache_.clearInUse();
    const uint32_t from = leafOffset_;
    uint32_t next = direction > 0 ? leaf_->right() : leaf_->left();
    if (next == kNoSibling) {
      // The last leaf of the tag is the last child on every level of its
      // path: a parent with children still ahead says the link that ends
      // here is broken, and the keys behind it would be passed over.
      for (int lvl = level_ - 1; lvl >= 0; --lvl) {
        const auto& e = stack_.level(lvl);
        if (direction > 0 ? e.keyIndex + 1 < e.keyCount : e.keyIndex > 0)
          brokenSiblings(from, "end before the tree does");
      }
      return false;
    }
    if (direction != lastDirection_) {
      lastDirection_ = direction;
      leafMoves_ = 0;
    }
    // A leaf reached again would hand out its keys again: a sibling must
    // point back to the leaf it was reached from, and the whole walk can
    // enter no more leaves than the file has blocks.
    if (next == from || ++leafMoves_ > file_.endOfFile() / kPageSize) brokenSiblings(from, "revisit a leaf");
    loadLeaf(next);
    if ((direction > 0 ? leaf_->left() : leaf_->right()) != from) brokenSiblings(next, "revisit a leaf");
    for (int lvl = level_ - 1; lvl >= 0; --lvl) {
      auto& e = stack_.level(lvl);
      if (direction > 0 && e.keyIndex + 1 < e.keyCount) {
        ++e.keyIndex;
        break;
      }
      if (direction < 0 && e.keyIndex > 0) {
        --e.keyIndex;
        break;
      }
      auto page = readPage(uint32_t(e.pageOffset));
      uint32_t sibling = os::load_le32(&page[direction > 0 ? node::kRight : node::kLeft]);
      if (sibling == kNoSibling) break;
      auto siblingPage = readPage(sibling);
      int16_t count = int16_t(os::load_le16(&siblingPage[node::kKeyCount]));
      e.pageOffset = int32_t(sibling);
      e.keyCount = count;
      e.keyIndex = int16_t(direction > 0 ? 0 : std::max<int16_t>(count - 1, 0));
    }
  } while (leaf_->count() == 0);
  return true;
}

bool CdxTag::empty() {
  const auto root = readPage(header_.root);
  return (nodeAttributes(root) & node::kLeafBit) && os::load_le16(&root[node::kKeyCount]) == 0;
}

uint32_t CdxTag::goTop() {
  descend({}, 0, false, -1);
  if (leaf_->count() == 0 && !moveLeaf(1)) {
    unposition();
    return 0;
  }
  setCurrent(0);
  return currentRecord_;
}

uint32_t CdxTag::goBottom() {
  descend({}, 0, false, 1);
  if (leaf_->count() == 0 && !moveLeaf(-1)) {
    unposition();
    return 0;
  }
  setCurrent(leaf_->count() - 1);
  return currentRecord_;
}

SeekResult CdxTag::seek(std::span<const uint8_t> key, bool soft) {
  if (key.size() > header_.keyLength) key = key.first(header_.keyLength);
  descend(key, 0, false, 0);
  size_t i = size_t(stack_.level(level_).keyIndex);
  if (i >= leaf_->count()) {
    if (!moveLeaf(1)) {
      unposition();
      return SeekResult::NotFound;
    }
    i = 0;
  }
  setCurrent(i);
  if (compareKeys(leaf_->key(i), key) == 0) return SeekResult::Found;
  if (soft) return SeekResult::Following;
  unposition();
  return SeekResult::NotFound;
}

bool CdxTag::seekRecord(std::span<const uint8_t> key, uint32_t record) {
  if (key.size() != header_.keyLength) return false;
  descend(key, record, true, 0);
  size_t i = size_t(stack_.level(level_).keyIndex);
  if (i >= leaf_->count()) {
    if (!moveLeaf(1)) i = SIZE_MAX;
    else i = 0;
  }
  if (i != SIZE_MAX) {
    setCurrent(i);
    if (currentRecord_ == record && compareKeys(leaf_->key(i), key) == 0) return true;
  }
  // Files of other writers need not keep equal keys in record order: walk them.
  if (seek(key, false) != SeekResult::Found) return false;
  while (currentRecord_ != record) {
    if (skip(1) == 0 || compareKeys(currentKey_.data(), key) != 0) {
      unposition();
      return false;
    }
  }
  return true;
}

uint32_t CdxTag::skip(int32_t n) {
  if (!positioned() || n == 0) return 0;
  int64_t index = stack_.level(level_).keyIndex;
  int64_t steps = n;
  while (true) {
    int64_t count = int64_t(leaf_->count());
    int64_t target = index + steps;
    if (target >= 0 && target < count) {
      setCurrent(size_t(target));
      return currentRecord_;
    }
    if (steps > 0) {
      steps -= count - index;
      if (!moveLeaf(1)) break;
      index = 0;
    } else {
      steps += index + 1;
      if (!moveLeaf(-1)) break;
      index = int64_t(leaf_->count()) - 1;
    }
  }
  unposition();
  return 0;
}

bool CdxTag::findRecordKey(uint32_t record) {
  if (positioned() && currentRecord_ == record) return true;
  if (goTop() == 0) return false;
  while (currentRecord_ != record)
    if (skip(1) == 0) return false;
  return true;
}

double CdxTag::relativePosition() {
  if (!positioned()) return 0.5;
  // The leaf counts its keys from 1 here: the second of four keys lies at
  // 0.625. Its last key ends the leaf's share, where the next leaf's begins.
  const auto& leaf = stack_.level(level_);
  double p = index::leafKeyShare(size_t(leaf.keyIndex) + 1, size_t(leaf.keyCount), false);
  for (int lvl = level_ - 1; lvl >= 0; --lvl) {
    const auto& e = stack_.level(lvl);
    p = e.keyCount > 0 ? (e.keyIndex + p) / e.keyCount : 0.0;
  }
  return std::clamp(p, 0.0, 1.0);
}

uint32_t CdxTag::goRelative(double p) {
  p = std::clamp(std::isnan(p) ? 0.0 : p, 0.0, 1.0);
  cache_.clearInUse();
  unposition();
  leafMoves_ = 0;
  uint32_t offset = header_.root;
  for (int lvl = 0; lvl <= kMaxDepth; ++lvl) {
    auto page = readPage(offset);
    size_t count = os::load_le16(&page[node::kKeyCount]);
    if (nodeAttributes(page) & node::kLeafBit) {
      level_ = lvl;
      loadLeaf(offset);
      if (leaf_->count() == 0) {
        unposition();
        return 0;
      }
      // The key whose share lies nearest, so that the position a key
      // reports leads back to it; a share at the leaf's very start is the
      // previous leaf's last key, whose share ends where this leaf's begins.
      const size_t key = index::leafKeyNearest(p, leaf_->count(), leaf_->left() != kNoSibling, false);
      if (key == 0) {
        setCurrent(0);
        if (const uint32_t record = skip(-1)) return record;
        return goTop();
      }
      setCurrent(key - 1);
      return currentRecord_;
    }
    InteriorView view(page, header_.keyLength, name_, offset);
    if (count == 0) throw IndexError(index::kIndexFormatError, name_ + ": empty interior node");
    double x = count * p;
    size_t i = std::min(size_t(x), count - 1);
    p = std::clamp(x - double(i), 0.0, 1.0);
    auto& e = stack_.level(lvl);
    e.pageOffset = int32_t(offset);
    e.keyIndex = int16_t(i);
    e.keyCount = int16_t(count);
    offset = view.child(i);
  }
  throw IndexError(index::kIndexFormatError, name_ + ": tree deeper than possible");
}

uint32_t CdxTag::keyNumber() {
  if (!positioned()) return 0;
  uint64_t n = uint64_t(stack_.level(level_).keyIndex) + 1;
  uint32_t offset = leaf_->left();
  uint64_t guard = file_.endOfFile() / kPageSize + 1;
  while (offset != kNoSibling && guard-- > 0) {
    auto page = readPage(offset);
    n += os::load_le16(&page[node::kKeyCount]);
    offset = os::load_le32(&page[node::kLeft]);
  }
  return uint32_t(n);
}

bool CdxTag::flush(bool release) {
  // Pages let go of take what was decoded from them along.
  if (release) leaves_.forget();
  return cache_.flush(release);
}

}  // namespace mxe::cdx
