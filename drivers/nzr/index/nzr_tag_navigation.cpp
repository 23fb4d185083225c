// Loading a tag and moving its position: descents from the root, steps in
// key order through leaves and interior keys, relative positions and key
// numbers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/index/index_error.h"
#include "core/index/leaf_position.h"
#include "nzr/index/nzr_tag.h"

namespace mxe::nzr {

using index::IndexError;

NzrTag::NzrTag(NzrIndexFile& file, uint32_t headerOffset, uint8_t fill, index::Collation collation)
    : TagBase(file.name(), headerOffset, fill, collation, file.pages(), kPageSize, index::kFileReadError),
      file_(file) {
  reloadHeader();
}

void NzrTag::reloadHeader() {
  std::array<uint8_t, kPageSize> page{};
  const std::string where = name_ + ": tag header at offset " + std::to_string(headerOffset_);
  if (headerOffset_ < kPageSize || headerOffset_ % kPageSize != 0 || !file_.pages().readPage(headerOffset_, page))
    throw IndexError(index::kFileReadError, where + " cannot be read");
  auto header = decodeTagHeader(page, name_, headerOffset_);
  if (!header) throw IndexError(index::kIndexFormatError, where + " is no tag header");
  if (header_.keyLength != 0 && header->keyLength != header_.keyLength)
    throw IndexError(index::kIndexFormatError, where + " was redefined");
  header_ = std::move(*header);
  currentKey_.assign(header_.keyLength, fill_);
  unposition();
}

void NzrTag::setFillByte(uint8_t fill) {
  fill_ = fill;
  currentKey_.assign(header_.keyLength, fill_);
}

void NzrTag::unposition() {
  level_ = -1;
  onInterior_ = false;
  leafLoaded_ = false;
  currentRecord_ = 0;
}

std::span<const uint8_t> NzrTag::readPage(uint32_t offset) {
  if (offset < kPageSize || offset % kPageSize != 0 || uint64_t(offset) + kPageSize > file_.endOffset())
    damagedPage(name_, offset, "lies outside the file");
  // A page this tag has not changed is the file's own: where the file keeps
  // it in memory it is read there, without a copy into the tag's cache.
  if (!cache_.find(offset))
    if (const uint8_t* resident = file_.pages().residentPage(offset, kPageSize)) return {resident, kPageSize};
  return cache_.getPage(offset, false).bytes;
}

void NzrTag::checkChild(uint32_t child, uint32_t parent) const {
  if (child < kPageSize || child % kPageSize != 0 || uint64_t(child) + kPageSize > file_.endOffset() ||
      child == parent)
    damagedPage(name_, parent, "child " + std::to_string(child) + " lies outside the file");
}

int NzrTag::compare(const uint8_t* entryKey, std::span<const uint8_t> key) const {
  return collation_(entryKey, key.data(), key.size());
}

// The key before the first entry of the subtree the path enters at `level`:
// the nearest interior key to its left. `any` is false for the first leaf of
// the tag, which has none.
void NzrTag::precedingKey(int level, std::vector<uint8_t>& out, bool& any) {
  out.assign(header_.keyLength, 0);
  any = false;
  for (int d = level - 1; d >= 0; --d) {
    const index::StackEntry& entry = stack_.level(d);
    if (entry.keyIndex <= 0) continue;
    InteriorView view(readPage(uint32_t(entry.pageOffset)), header_.keyLength, name_, uint32_t(entry.pageOffset));
    if (size_t(entry.keyIndex) > view.count()) damagedPage(name_, uint32_t(entry.pageOffset), "path beyond its keys");
    std::memcpy(out.data(), view.key(size_t(entry.keyIndex)), header_.keyLength);
    any = true;
    return;
  }
}

void NzrTag::loadLeaf(int level, uint32_t offset, std::span<const uint8_t> page, bool lazy) {
  bool any = false;
  precedingKey(level, preceding_, any);
  if (lazy)
    leaf_.open(page, header_.keyLength, fill_, any ? preceding_.data() : nullptr, name_, offset);
  else
    leaf_.decode(page, header_.keyLength, fill_, any ? preceding_.data() : nullptr, name_, offset);
  index::StackEntry& entry = stack_.level(level);
  entry.pageOffset = int32_t(offset);
  entry.keyIndex = 0;
  entry.keyCount = int16_t(leaf_.count());
  leafOffset_ = offset;
  leafLoaded_ = true;
  level_ = level;
  onInterior_ = false;
}

void NzrTag::standOnLeaf(size_t index) {
  stack_.level(level_).keyIndex = int16_t(index);
  onInterior_ = false;
  currentRecord_ = leaf_.record(index);
  std::memcpy(currentKey_.data(), leaf_.key(index), header_.keyLength);
}

void NzrTag::standOnInterior(int level, size_t key) {
  index::StackEntry& entry = stack_.level(level);
  InteriorView view(readPage(uint32_t(entry.pageOffset)), header_.keyLength, name_, uint32_t(entry.pageOffset));
  if (key == 0 || key > view.count()) damagedPage(name_, uint32_t(entry.pageOffset), "path beyond its keys");
  entry.keyIndex = int16_t(key);
  level_ = level;
  onInterior_ = true;
  leafLoaded_ = false;
  currentRecord_ = view.record(key);
  std::memcpy(currentKey_.data(), view.key(key), header_.keyLength);
}

// Goes down from the page at `offset` (path level `level`) along first or
// last children to a leaf, leaving the leaf's index on its first or last entry.
void NzrTag::descendEdge(uint32_t offset, int level, bool last) {
  for (;; ++level) {
    if (level > kMaxDepth) damagedPage(name_, offset, "tree deeper than possible");
    auto page = readPage(offset);
    if (isLeaf(page)) {
      loadLeaf(level, offset, page);
      stack_.level(level).keyIndex = int16_t(last ? int(leaf_.count()) - 1 : 0);
      return;
    }
    InteriorView view(page, header_.keyLength, name_, offset);
    const size_t i = last ? view.count() : 0;
    index::StackEntry& entry = stack_.level(level);
    entry.pageOffset = int32_t(offset);
    entry.keyIndex = int16_t(i);
    entry.keyCount = int16_t(view.count());
    const uint32_t child = view.child(i);
    checkChild(child, offset);
    offset = child;
  }
}

// Stands on the leaf entry the leaf level's index names, or, past the
// leaf's last entry, on the next interior key up the path.
uint32_t NzrTag::settleForward() {
  const int16_t i = stack_.level(level_).keyIndex;
  if (i >= 0 && size_t(i) < leaf_.count()) {
    standOnLeaf(size_t(i));
    return currentRecord_;
  }
  for (int d = level_ - 1; d >= 0; --d) {
    const index::StackEntry& entry = stack_.level(d);
    if (entry.keyIndex < entry.keyCount) {
      standOnInterior(d, size_t(entry.keyIndex) + 1);
      return currentRecord_;
    }
  }
  unposition();
  return 0;
}

// The same backwards: before the leaf's first entry, the interior key to the left.
uint32_t NzrTag::settleBackward() {
  const int16_t i = stack_.level(level_).keyIndex;
  if (i >= 0 && size_t(i) < leaf_.count()) {
    standOnLeaf(size_t(i));
    return currentRecord_;
  }
  for (int d = level_ - 1; d >= 0; --d) {
    const index::StackEntry& entry = stack_.level(d);
    if (entry.keyIndex > 0) {
      standOnInterior(d, size_t(entry.keyIndex));
      return currentRecord_;
    }
  }
  unposition();
  return 0;
}

uint32_t NzrTag::next() {
  cache_.clearInUse();
  if (onInterior_) {
    const index::StackEntry entry = stack_.level(level_);
    InteriorView view(readPage(uint32_t(entry.pageOffset)), header_.keyLength, name_, uint32_t(entry.pageOffset));
    const uint32_t child = view.child(size_t(entry.keyIndex));
    checkChild(child, uint32_t(entry.pageOffset));
    descendEdge(child, level_ + 1, false);
    return settleForward();
  }
  if (!leafLoaded_) return 0;
  stack_.level(level_).keyIndex = int16_t(stack_.level(level_).keyIndex + 1);
  return settleForward();
}

uint32_t NzrTag::previous() {
  cache_.clearInUse();
  if (onInterior_) {
    index::StackEntry& entry = stack_.level(level_);
    InteriorView view(readPage(uint32_t(entry.pageOffset)), header_.keyLength, name_, uint32_t(entry.pageOffset));
    entry.keyIndex = int16_t(entry.keyIndex - 1);
    const uint32_t child = view.child(size_t(entry.keyIndex));
    checkChild(child, uint32_t(entry.pageOffset));
    descendEdge(child, level_ + 1, true);
    return settleBackward();
  }
  if (!leafLoaded_) return 0;
  stack_.level(level_).keyIndex = int16_t(stack_.level(level_).keyIndex - 1);
  return settleBackward();
}

bool NzrTag::empty() {
  const auto root = readPage(header_.root);
  return isLeaf(root) && keyCountOf(root) == 0;
}

uint32_t NzrTag::goTop() {
  cache_.clearInUse();
  unposition();
  descendEdge(header_.root, 0, false);
  return settleForward();
}

uint32_t NzrTag::goBottom() {
  cache_.clearInUse();
  unposition();
  descendEdge(header_.root, 0, true);
  return settleBackward();
}

// Positions on the first key not below `key` (and `record` among equal
// keys, when given); false when every key is below it.
bool NzrTag::lowerBound(std::span<const uint8_t> key, const uint32_t* record) {
  cache_.clearInUse();
  unposition();
  auto below = [&](const uint8_t* entryKey, uint32_t entryRecord) {
    const int c = compare(entryKey, key);
    return c < 0 || (c == 0 && record && entryRecord < *record);
  };
  int candidate = -1;  // deepest level whose next key is the answer when its subtree has none
  uint32_t offset = header_.root;
  for (int level = 0;; ++level) {
    if (level > kMaxDepth) damagedPage(name_, offset, "tree deeper than possible");
    auto page = readPage(offset);
    if (isLeaf(page)) {
      size_t low = 0;
      if (!record && !collation_.compare) {
        // A seek by key alone in byte order: the leaf is scanned on its
        // duplicate counts and decoded later only if the order moves on.
        loadLeaf(level, offset, page, true);
        uint32_t found = 0;
        low = leaf_.scanNotBelow(key, currentKey_.data(), found);
        if (low < leaf_.count()) {
          stack_.level(level_).keyIndex = int16_t(low);
          onInterior_ = false;
          currentRecord_ = found;
          return true;
        }
      } else {
        loadLeaf(level, offset, page);
        size_t high = leaf_.count();
        while (low < high) {
          const size_t mid = (low + high) / 2;
          if (below(leaf_.key(mid), leaf_.record(mid)))
            low = mid + 1;
          else
            high = mid;
        }
        if (low < leaf_.count()) {
          standOnLeaf(low);
          return true;
        }
      }
      if (candidate < 0) {
        unposition();
        return false;
      }
      standOnInterior(candidate, size_t(stack_.level(candidate).keyIndex) + 1);
      return true;
    }
    InteriorView view(page, header_.keyLength, name_, offset);
    size_t low = 1, high = view.count() + 1;
    while (low < high) {
      const size_t mid = (low + high) / 2;
      if (below(view.key(mid), view.record(mid)))
        low = mid + 1;
      else
        high = mid;
    }
    index::StackEntry& entry = stack_.level(level);
    entry.pageOffset = int32_t(offset);
    entry.keyIndex = int16_t(low - 1);
    entry.keyCount = int16_t(view.count());
    if (low <= view.count()) candidate = level;
    const uint32_t child = view.child(low - 1);
    checkChild(child, offset);
    offset = child;
  }
}

SeekResult NzrTag::seek(std::span<const uint8_t> key, bool soft) {
  key = key.first(std::min(key.size(), size_t(header_.keyLength)));
  if (!lowerBound(key, nullptr)) return SeekResult::NotFound;
  if (compare(currentKey_.data(), key) == 0) return SeekResult::Found;
  if (soft) return SeekResult::Following;
  unposition();
  return SeekResult::NotFound;
}

bool NzrTag::seekRecord(std::span<const uint8_t> key, uint32_t record) {
  key = key.first(std::min(key.size(), size_t(header_.keyLength)));
  if (lowerBound(key, &record) && currentRecord_ == record && compare(currentKey_.data(), key) == 0) return true;
  // Another program may have left equal keys out of record order: walk them.
  if (!lowerBound(key, nullptr)) return false;
  while (compare(currentKey_.data(), key) == 0) {
    if (currentRecord_ == record) return true;
    if (next() == 0) return false;
  }
  unposition();
  return false;
}

uint32_t NzrTag::skip(int32_t n) {
  if (!positioned() || n == 0) return 0;
  for (; n > 0; --n)
    if (next() == 0) return 0;
  for (; n < 0; ++n)
    if (previous() == 0) return 0;
  return currentRecord_;
}

bool NzrTag::findRecordKey(uint32_t record) {
  if (positioned() && currentRecord_ == record) return true;
  uint32_t r = goTop();
  while (r != 0 && r != record) r = next();
  return r != 0;
}

// Whether the path at `level` has keys before or after the subtree it
// enters: interior keys to the left or right of the way down.
void NzrTag::neighboursOfPath(int level, bool& keyBefore, bool& keyAfter) {
  keyBefore = keyAfter = false;
  for (int d = 0; d < level; ++d) {
    const index::StackEntry& entry = stack_.level(d);
    keyBefore = keyBefore || entry.keyIndex > 0;
    keyAfter = keyAfter || entry.keyIndex < entry.keyCount;
  }
}

double NzrTag::relativePosition() {
  if (!positioned()) return 0.5;
  double x;
  if (onInterior_) {
    // An interior key lies where the shares of the children on its two sides meet.
    const index::StackEntry& entry = stack_.level(level_);
    x = double(entry.keyIndex) / double(entry.keyCount + 1);
  } else {
    // The leaf counts its keys from 1: the second of four keys lies at
    // 0.625. Its last key stays short of the leaf's end when an interior key
    // follows the leaf there.
    bool keyBefore = false, keyAfter = false;
    neighboursOfPath(level_, keyBefore, keyAfter);
    x = index::leafKeyShare(size_t(stack_.level(level_).keyIndex) + 1, leaf_.count(), keyAfter);
  }
  // An interior page of n keys gives each of its n + 1 children an equal share.
  for (int d = level_ - 1; d >= 0; --d) {
    const index::StackEntry& entry = stack_.level(d);
    x = (double(entry.keyIndex) + x) / double(entry.keyCount + 1);
  }
  return std::clamp(x, 0.0, 1.0);
}

uint32_t NzrTag::goRelative(double p) {
  p = std::clamp(std::isnan(p) ? 0.0 : p, 0.0, 1.0);
  cache_.clearInUse();
  unposition();
  uint32_t offset = header_.root;
  for (int level = 0;; ++level) {
    if (level > kMaxDepth) damagedPage(name_, offset, "tree deeper than possible");
    auto page = readPage(offset);
    if (isLeaf(page)) {
      loadLeaf(level, offset, page);
      // The key whose share lies nearest, so that the position a key reports
      // leads back to it; at the leaf's very start or end the interior key
      // before or after it.
      bool keyBefore = false, keyAfter = false;
      neighboursOfPath(level, keyBefore, keyAfter);
      const size_t key = index::leafKeyNearest(p, leaf_.count(), keyBefore, keyAfter);
      stack_.level(level).keyIndex = int16_t(int(key) - 1);
      return key == 0 ? settleBackward() : settleForward();
    }
    InteriorView view(page, header_.keyLength, name_, offset);
    const double v = p * double(view.count() + 1);
    const size_t i = std::min(size_t(v), view.count());
    p = std::clamp(v - double(i), 0.0, 1.0);
    index::StackEntry& entry = stack_.level(level);
    entry.pageOffset = int32_t(offset);
    entry.keyIndex = int16_t(i);
    entry.keyCount = int16_t(view.count());
    const uint32_t child = view.child(i);
    checkChild(child, offset);
    offset = child;
  }
}

uint64_t NzrTag::subtreeKeys(uint32_t offset, int depth) {
  if (depth > kMaxDepth) damagedPage(name_, offset, "tree deeper than possible");
  cache_.clearInUse();
  auto page = readPage(offset);
  if (isLeaf(page)) return leafShape(page, name_, offset).count;
  InteriorView view(page, header_.keyLength, name_, offset);
  const size_t n = view.count();
  std::vector<uint32_t> children(n + 1);
  for (size_t i = 0; i <= n; ++i) {
    children[i] = view.child(i);
    checkChild(children[i], offset);
  }
  uint64_t keys = n;
  for (uint32_t child : children) keys += subtreeKeys(child, depth + 1);
  return keys;
}

uint32_t NzrTag::keyNumber() {
  if (!positioned()) return 0;
  uint64_t before = 0;
  auto leftOf = [&](int level, size_t children) {
    const index::StackEntry entry = stack_.level(level);
    std::vector<uint32_t> offsets;
    {
      InteriorView view(readPage(uint32_t(entry.pageOffset)), header_.keyLength, name_, uint32_t(entry.pageOffset));
      for (size_t c = 0; c < children; ++c) offsets.push_back(view.child(c));
    }
    for (uint32_t child : offsets) {
      checkChild(child, uint32_t(entry.pageOffset));
      before += subtreeKeys(child, level + 1);
    }
  };
  if (onInterior_) {
    const size_t key = size_t(stack_.level(level_).keyIndex);
    before += key - 1;
    leftOf(level_, key);
  } else {
    before += size_t(stack_.level(level_).keyIndex);
  }
  for (int d = level_ - 1; d >= 0; --d) {
    const size_t child = size_t(stack_.level(d).keyIndex);
    before += child;
    leftOf(d, child);
  }
  return uint32_t(std::min<uint64_t>(before + 1, UINT32_MAX));
}

uint32_t NzrTag::keyCount() { return uint32_t(std::min<uint64_t>(subtreeKeys(header_.root, 0), UINT32_MAX)); }

bool NzrTag::flush(bool release) { return cache_.flush(release); }

}  // namespace mxe::nzr
