// Adding and removing keys: entries moved inside a leaf, full leaves
// redistributed over two or three pages with a neighbour, interior pages
// split, the root grown in place (it keeps its offset), emptied pages put on
// the free-page chain and the keys around them inserted again.
//
// A change works on staged copies of the pages it touches (see nzr_tag.h);
// its path follows the page stack's conventions of the format: on an
// interior level the child gone down into (0..n), on the leaf level the
// entry from 1 before which a key goes, with its byte position.
#include <algorithm>
#include <cstring>
#include <map>

#include "core/index/index_error.h"
#include "nzr/index/nzr_entry_codec.h"
#include "nzr/index/nzr_tag.h"
#include "os/endian.h"

namespace mxe::nzr {

using index::IndexError;

struct NzrTag::Change {
  struct Level {
    uint32_t offset;
    int keyIndex;
  };
  std::map<uint32_t, std::vector<uint8_t>> staged;
  std::vector<uint32_t> freed;  // pages put on the chain, in order
  uint32_t freeHead = kNoPage;
  uint32_t endOffset = 0;
  std::vector<Level> path;
  int level = -1;
  size_t bytePos = 0;     // leaf level: where the entry at the key index starts
  size_t duplicate = 0;   // bytes the key to add shares with the entry before it in its leaf
  unsigned entryWidth = 2;  // record-number width of the leaf entry being added
};

namespace {

using Page = std::vector<uint8_t>;

// One leaf entry of a run of entries, decoded.
struct RunEntry {
  size_t position;
  size_t length;
  std::vector<uint8_t> key;
  uint32_t record;
};

uint16_t countOf(const Page& page) { return os::load_le16(&page[page::kKeyCount]); }
void setCount(Page& page, size_t count) { os::store_le16(&page[page::kKeyCount], uint16_t(count)); }
void setUsed(Page& page, size_t used) { os::store_le16(&page[page::kUsed], uint16_t(used)); }

uint8_t* interiorEntry(Page& page, size_t keyLength, size_t i) { return page.data() + interiorEntryOffset(keyLength, i); }

// Entry bytes of the width wanted (2-byte entries widened to 3).
std::vector<uint8_t> inWidth(std::span<const uint8_t> entries, unsigned from, unsigned to, const std::string& file,
                             uint32_t offset) {
  if (from == to || entries.empty()) return {entries.begin(), entries.end()};
  std::vector<uint8_t> wide = widenEntries(entries);
  if (wide.empty()) damagedPage(file, offset, "entries cannot be widened");
  return wide;
}

// Decodes a run of entries of one width, the first compressed against `preceding`.
std::vector<RunEntry> decodeRun(const std::vector<uint8_t>& run, unsigned width, size_t keyLength, uint8_t fill,
                                const std::vector<uint8_t>& preceding, const std::string& file, uint32_t offset) {
  std::vector<RunEntry> entries;
  std::vector<uint8_t> key = preceding;
  for (size_t at = 0; at < run.size();) {
    if (!expandEntry(key.data(), run.data() + at, run.size() - at, keyLength, width, fill))
      damagedPage(file, offset, "entry cannot be decoded while splitting");
    const size_t length = entryLength(run.data() + at, width);
    entries.push_back({at, length, key, entryRecord(run.data() + at, width)});
    at += length;
  }
  return entries;
}

// The entries from `first` that make up a part of about `target` bytes: the
// entry that reaches the target belongs to it when the part still fits a
// leaf. At least one entry, and at least one entry left after it.
size_t splitPoint(const std::vector<RunEntry>& entries, size_t first, size_t target) {
  size_t sum = 0;
  size_t i = first;
  for (; i < entries.size(); ++i) {
    sum += entries[i].length;
    if (sum >= target) {
      if (sum <= page::kLeafSpace) ++i;
      break;
    }
  }
  i = std::max(i, first + 1);
  return std::min(i, entries.size() - 1) - first;
}

// The bytes of `count` entries of the run from entry `first`.
size_t partBytes(const std::vector<RunEntry>& entries, size_t runSize, size_t first, size_t count) {
  const size_t to = first + count < entries.size() ? entries[first + count].position : runSize;
  return to - entries[first].position;
}

bool partFits(const std::vector<RunEntry>& entries, size_t runSize, size_t first, size_t count) {
  return count > 0 && first + count <= entries.size() && partBytes(entries, runSize, first, count) <= page::kLeafSpace;
}

// How the run is cut: `firstCount` entries, a separator, `secondCount`
// entries, (with three pages) a separator and the rest.
struct SplitPlan {
  size_t firstCount;
  size_t secondCount;
  bool threePages;
};

// The cut the byte targets give; when long keys leave a part of it too big
// for a page, the most even cut whose parts all fit (one page more if need be).
SplitPlan planSplit(const std::vector<RunEntry>& entries, size_t runSize, size_t keyLength) {
  const size_t n = entries.size();
  const bool threePages = runSize >= 2 * page::kLeafSpace - keyLength;
  SplitPlan plan{splitPoint(entries, 0, threePages ? runSize / 3 : runSize / 2), 0, threePages};
  const size_t restStart = plan.firstCount + 1;
  if (!threePages) {
    if (partFits(entries, runSize, 0, plan.firstCount) && partFits(entries, runSize, restStart, n - restStart))
      return plan;
  } else {
    plan.secondCount = splitPoint(entries, restStart, (runSize - entries[restStart].position) / 2);
    const size_t lastStart = restStart + plan.secondCount + 1;
    if (partFits(entries, runSize, 0, plan.firstCount) && partFits(entries, runSize, restStart, plan.secondCount) &&
        partFits(entries, runSize, lastStart, n - lastStart))
      return plan;
  }
  size_t best = SIZE_MAX;
  SplitPlan chosen{0, 0, false};
  for (size_t i = 1; i + 1 < n; ++i) {
    if (!partFits(entries, runSize, 0, i)) break;
    const size_t left = partBytes(entries, runSize, 0, i);
    if (partFits(entries, runSize, i + 1, n - i - 1)) {
      const size_t right = partBytes(entries, runSize, i + 1, n - i - 1);
      const size_t spread = left > right ? left - right : right - left;
      if (spread < best) {
        best = spread;
        chosen = {i, 0, false};
      }
    }
  }
  if (chosen.firstCount > 0) return chosen;
  for (size_t i = 1; i + 3 < n && partFits(entries, runSize, 0, i); ++i) {
    for (size_t j = 1; i + 1 + j + 1 < n && partFits(entries, runSize, i + 1, j); ++j) {
      const size_t lastStart = i + 1 + j + 1;
      if (!partFits(entries, runSize, lastStart, n - lastStart)) continue;
      const size_t largest = std::max({partBytes(entries, runSize, 0, i), partBytes(entries, runSize, i + 1, j),
                                       partBytes(entries, runSize, lastStart, n - lastStart)});
      if (largest < best) {
        best = largest;
        chosen = {i, j, true};
      }
    }
  }
  // No cut fits (cannot happen with keys of at most 250 bytes): writing the
  // leaf refuses the change.
  return chosen.firstCount > 0 ? chosen : plan;
}

// Writes `count` entries of the run from entry `first` as a whole leaf page.
void writeLeaf(Page& page, const std::vector<uint8_t>& run, const std::vector<RunEntry>& entries, size_t first,
               size_t count, unsigned width, const std::string& file, uint32_t offset) {
  const size_t from = entries[first].position;
  const size_t to = first + count < entries.size() ? entries[first + count].position : run.size();
  if (to - from > page::kLeafSpace) damagedPage(file, offset, "a split part does not fit a page");
  std::fill(page.begin(), page.end(), 0);
  page[page::kFlags] = page::kLeaf;
  page[page::kWidth] = uint8_t(width);
  setCount(page, count);
  setUsed(page, page::kLeafEntries + (to - from));
  std::memcpy(page.data() + page::kLeafEntries, run.data() + from, to - from);
}

std::vector<uint8_t> makeInteriorEntry(size_t keyLength, uint32_t child, uint32_t record, const uint8_t* key) {
  std::vector<uint8_t> entry(interiorEntrySize(keyLength));
  os::store_le32(entry.data(), child);
  os::store_le32(entry.data() + 4, record);
  std::memcpy(entry.data() + 8, key, keyLength);
  return entry;
}

}  // namespace

// ---- staging -----------------------------------------------------------------

std::vector<uint8_t>& NzrTag::stagedPage(Change& tx, uint32_t offset) {
  auto it = tx.staged.find(offset);
  if (it != tx.staged.end()) return it->second;
  auto page = readPage(offset);
  return tx.staged.emplace(offset, Page(page.begin(), page.end())).first->second;
}

// A page off the free-page chain (zeroed), else a new one at the end offset.
uint32_t NzrTag::allocPage(Change& tx) {
  while (tx.freeHead != kNoPage) {
    const uint32_t offset = tx.freeHead;
    Page bytes(kPageSize);
    auto freedHere = std::find(tx.freed.begin(), tx.freed.end(), offset);
    bool readable;
    if (freedHere != tx.freed.end()) {
      bytes = tx.staged[offset];
      tx.freed.erase(freedHere);
      readable = true;
    } else {
      readable = uint64_t(offset) + kPageSize <= tx.endOffset && !tx.staged.count(offset) &&
                 file_.pages().readPage(offset, bytes);
    }
    if (!readable) {
      // A chain that leads nowhere is dropped; the page comes from the end instead.
      tx.freeHead = kNoPage;
      break;
    }
    const uint32_t next = os::load_le32(&bytes[page::kFreeNext]);
    tx.freeHead = next >= kPageSize && next % kPageSize == 0 ? next : kNoPage;
    tx.staged[offset].assign(kPageSize, 0);
    return offset;
  }
  const uint32_t offset = tx.endOffset;
  if (uint64_t(offset) + kPageSize > 0xFFFFFC00ull) throw IndexError(index::kKeyInsertError, name_ + ": file full");
  tx.endOffset += kPageSize;
  tx.staged[offset].assign(kPageSize, 0);
  return offset;
}

// Bytes 6 to 9 of a freed page hold the chain's previous head.
void NzrTag::freePage(Change& tx, uint32_t offset) {
  Page& bytes = stagedPage(tx, offset);
  os::store_le32(&bytes[page::kFreeNext], tx.freeHead);
  tx.freeHead = offset;
  tx.freed.push_back(offset);
}

template <class Body>
void NzrTag::change(Body&& body) {
  Change tx;
  tx.freeHead = file_.freeHead();
  tx.endOffset = file_.endOffset();
  try {
    body(tx);
  } catch (...) {
    unposition();
    throw;
  }
  // Everything is read and checked: only now does the tree change.
  unposition();
  cache_.clearInUse();
  for (uint32_t offset : tx.freed) cache_.drop(offset);
  for (auto& [offset, bytes] : tx.staged)
    if (std::find(tx.freed.begin(), tx.freed.end(), offset) == tx.freed.end()) cache_.storePage(offset, bytes);
  file_.setFreeHead(tx.freeHead);
  file_.setEndOffset(tx.endOffset);
  // A freed page goes to the file at once: another tag of the file may take
  // it next and reads its chain link there.
  for (uint32_t offset : tx.freed)
    if (!file_.pages().writePage(offset, tx.staged[offset])) {
      cache_.storePage(offset, tx.staged[offset]);
      throw index::pageWriteError(file_.pages(), name_ + ": freed page at offset " + std::to_string(offset));
    }
}

// The key before the subtree the path enters at `level`, read through the staged pages.
void NzrTag::stagedPreceding(Change& tx, int level, std::vector<uint8_t>& out, bool& any) {
  out.assign(header_.keyLength, 0);
  any = false;
  for (int d = level - 1; d >= 0; --d) {
    const Change::Level& lv = tx.path[size_t(d)];
    if (lv.keyIndex <= 0) continue;
    Page& page = stagedPage(tx, lv.offset);
    InteriorView view(page, header_.keyLength, name_, lv.offset);
    if (size_t(lv.keyIndex) > view.count()) damagedPage(name_, lv.offset, "path beyond its keys");
    std::memcpy(out.data(), view.key(size_t(lv.keyIndex)), header_.keyLength);
    any = true;
    return;
  }
}

// ---- insertion ---------------------------------------------------------------

// The path to where key and record go (before the first entry not below
// them); returns through tx.level and tx.bytePos, and the duplicate count the
// new entry takes (the bytes it shares with the entry before it in its leaf,
// 0 at the start of a leaf).
void NzrTag::insertionPath(Change& tx, std::span<const uint8_t> key, uint32_t record) {
  tx.path.clear();
  uint32_t offset = header_.root;
  for (int level = 0;; ++level) {
    if (level > 32) damagedPage(name_, offset, "tree deeper than possible");
    Page& page = stagedPage(tx, offset);
    auto below = [&](const uint8_t* entryKey, uint32_t entryRecord) {
      const int c = compare(entryKey, key);
      return c < 0 || (c == 0 && entryRecord < record);
    };
    if (isLeaf(page)) {
      tx.path.push_back({offset, 0});
      std::vector<uint8_t> preceding;
      bool any = false;
      stagedPreceding(tx, level, preceding, any);
      DecodedLeaf leaf;
      leaf.decode(page, header_.keyLength, fill_, any ? preceding.data() : nullptr, name_, offset);
      size_t i = 0;
      while (i < leaf.count() && below(leaf.key(i), leaf.record(i))) ++i;
      tx.path.back().keyIndex = int(i) + 1;
      tx.level = level;
      tx.bytePos = leaf.position(i);
      // At the start of a leaf the new entry shares nothing: it needs no key before it.
      tx.duplicate = i > 0 ? sharedPrefix(leaf.key(i - 1), key.data(), header_.keyLength) : 0;
      return;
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
    tx.path.push_back({offset, int(low - 1)});
    const uint32_t child = view.child(low - 1);
    checkChild(child, offset);
    offset = child;
  }
}

// Adds key and record at the position tx.level / tx.bytePos names.
void NzrTag::addAtPosition(Change& tx, const uint8_t* key, uint32_t record) {
  const uint32_t leafOffset = tx.path[size_t(tx.level)].offset;
  Page& page = stagedPage(tx, leafOffset);
  tx.entryWidth = std::max(newWidth_, leafShape(page, name_, leafOffset).width);
  std::vector<uint8_t> entry(kMaxEntryLength);
  entry.resize(encodeEntry(entry.data(), key, header_.keyLength, tx.duplicate, record, tx.entryWidth, fill_));
  insertEntry(tx, std::move(entry));
}

// A leaf of 2-byte record numbers that a 3-byte entry of `entrySize` bytes
// comes into takes 3-byte entries in place where they and the new one fit
// it: a split is for a leaf without room, and one of long keys may hold
// too few entries to be split at all (a leaf of one key under a page that
// lost its other children). tx.bytePos follows the entries before it.
void NzrTag::widenInPlace(Change& tx, Page& page, uint32_t offset, unsigned entryWidth, size_t entrySize) {
  const LeafShape shape = leafShape(page, name_, offset);
  // An empty root takes the width of what comes in the insertion loop.
  if (shape.width >= entryWidth || shape.count == 0) return;
  if (tx.bytePos < page::kLeafEntries || tx.bytePos > shape.used) damagedPage(name_, offset, "entry position");
  size_t before = 0;
  for (size_t at = page::kLeafEntries; at < tx.bytePos; ++before) {
    const size_t length = entryLength(page.data() + at, shape.width);
    if (length == 0 || at + length > tx.bytePos) damagedPage(name_, offset, "entry position");
    at += length;
  }
  if (shape.used + shape.count + entrySize > kPageSize) return;
  const std::vector<uint8_t> wide =
      inWidth({page.data() + page::kLeafEntries, shape.used - page::kLeafEntries}, shape.width, entryWidth, name_, offset);
  std::fill(page.begin() + ptrdiff_t(page::kLeafEntries), page.end(), 0);
  std::memcpy(page.data() + page::kLeafEntries, wide.data(), wide.size());
  page[page::kWidth] = uint8_t(entryWidth);
  setUsed(page, page::kLeafEntries + wide.size());
  tx.bytePos += before;
}

// The insertion loop: the entry goes into the page at tx.level; a page
// without room makes room by redistribution or a split, and the entry that
// must go one level up travels on.
void NzrTag::insertEntry(Change& tx, std::vector<uint8_t> entry) {
  const size_t keyLength = header_.keyLength;
  const size_t entrySize = interiorEntrySize(keyLength);
  for (;;) {
    Change::Level& lv = tx.path[size_t(tx.level)];
    Page& page = stagedPage(tx, lv.offset);
    if (isLeaf(page)) {
      const unsigned entryWidth = tx.entryWidth;
      widenInPlace(tx, page, lv.offset, entryWidth, entry.size());
      const LeafShape shape = leafShape(page, name_, lv.offset);
      if (kPageSize - shape.used >= entry.size() && shape.width == entryWidth) {
        if (tx.bytePos < page::kLeafEntries || tx.bytePos > shape.used) damagedPage(name_, lv.offset, "entry position");
        std::memmove(page.data() + tx.bytePos + entry.size(), page.data() + tx.bytePos, shape.used - tx.bytePos);
        std::memcpy(page.data() + tx.bytePos, entry.data(), entry.size());
        setUsed(page, shape.used + entry.size());
        setCount(page, shape.count + 1);
        return;
      }
      if (tx.level == 0) {
        if (shape.count == 0) {
          // An empty root takes the width of what comes.
          page[page::kWidth] = uint8_t(entryWidth);
          setUsed(page, page::kLeafEntries);
          tx.bytePos = page::kLeafEntries;
          continue;
        }
        // The root keeps its offset: its contents move to a new leaf below it.
        const uint32_t moved = allocPage(tx);
        Page& below = tx.staged[moved];
        Page& root = stagedPage(tx, header_.root);
        below = root;
        below[page::kFlags] = page::kLeaf;
        std::fill(root.begin(), root.end(), 0);
        root[page::kFlags] = page::kRoot;
        root[page::kWidth] = page::kInteriorWidth;
        os::store_le32(&root[page::kChild0], moved);
        tx.path.insert(tx.path.begin() + 1, Change::Level{moved, tx.path[0].keyIndex});
        tx.path[0] = {header_.root, 0};
        tx.level = 1;
        continue;
      }
      if (!splitLeaf(tx, entry)) return;
      --tx.level;
      continue;
    }
    InteriorView view(page, keyLength, name_, lv.offset);
    const size_t n = view.count();
    const size_t k = size_t(lv.keyIndex);
    if (k < 1 || k > n + 1) damagedPage(name_, lv.offset, "insertion slot outside the page");
    if ((n + 1) * entrySize <= page::kInteriorSpace) {
      uint8_t* slot = interiorEntry(page, keyLength, k);
      std::memmove(slot + entrySize, slot, (n + 1 - k) * entrySize);
      std::memcpy(slot, entry.data(), entrySize);
      setCount(page, n + 1);
      return;
    }
    splitInterior(tx, entry);
  }
}

// Makes room in the full leaf at tx.level by spreading its entries, the new
// one among them, and one neighbour's over two pages, or over three when two
// cannot hold them. True when a third page came: `entry` then holds the
// interior entry for it, to be inserted into the parent at its key index.
bool NzrTag::splitLeaf(Change& tx, std::vector<uint8_t>& entry) {
  const size_t keyLength = header_.keyLength;
  const int level = tx.level;
  const uint32_t fullOffset = tx.path[size_t(level)].offset;
  const uint32_t parentOffset = tx.path[size_t(level) - 1].offset;
  Change::Level& parentLevel = tx.path[size_t(level) - 1];
  const int t = parentLevel.keyIndex;

  const Page full = stagedPage(tx, fullOffset);
  const LeafShape fullShape = leafShape(full, name_, fullOffset);
  if (tx.bytePos < page::kLeafEntries || tx.bytePos > fullShape.used) damagedPage(name_, fullOffset, "entry position");
  const unsigned entryWidth = tx.entryWidth;
  Page& parent = stagedPage(tx, parentOffset);
  InteriorView parentView(parent, keyLength, name_, parentOffset);
  const size_t parentCount = parentView.count();
  if (t < 0 || size_t(t) > parentCount) damagedPage(name_, parentOffset, "path beyond its keys");

  enum class Neighbour { Left, None, Right } side;
  if (size_t(t) == parentCount && parentCount > 0)
    side = Neighbour::Left;
  else if (parentCount == 0)
    side = Neighbour::None;
  else
    side = Neighbour::Right;
  const uint32_t neighbourOffset = side == Neighbour::Left    ? parentView.child(size_t(t) - 1)
                                   : side == Neighbour::Right ? parentView.child(size_t(t) + 1)
                                                              : 0;
  Page neighbour;
  LeafShape neighbourShape{fullShape.width, 0, page::kLeafEntries};
  if (side != Neighbour::None) {
    checkChild(neighbourOffset, parentOffset);
    neighbour = stagedPage(tx, neighbourOffset);
    neighbourShape = leafShape(neighbour, name_, neighbourOffset);
  }
  const unsigned width = std::max({newWidth_, entryWidth, fullShape.width, neighbourShape.width});

  // The full leaf's entries with the new one in place, in the run's width.
  std::vector<uint8_t> fullEntries =
      inWidth({full.data() + page::kLeafEntries, tx.bytePos - page::kLeafEntries}, fullShape.width, width, name_, fullOffset);
  const std::vector<uint8_t> newEntry = inWidth(entry, entryWidth, width, name_, fullOffset);
  fullEntries.insert(fullEntries.end(), newEntry.begin(), newEntry.end());
  const std::vector<uint8_t> after =
      inWidth({full.data() + tx.bytePos, fullShape.used - tx.bytePos}, fullShape.width, width, name_, fullOffset);
  fullEntries.insert(fullEntries.end(), after.begin(), after.end());

  // The key before the left page of the run.
  std::vector<uint8_t> leftPreceding;
  bool any = false;
  if (side == Neighbour::Left && t - 1 > 0) {
    leftPreceding.assign(parentView.key(size_t(t) - 1), parentView.key(size_t(t) - 1) + keyLength);
  } else if (side == Neighbour::Left) {
    stagedPreceding(tx, level - 1, leftPreceding, any);
  } else {
    stagedPreceding(tx, level, leftPreceding, any);
  }

  // The run: left page's entries, the separator between the two pages as a
  // leaf entry, right page's entries.
  std::vector<uint8_t> run;
  uint32_t leftOffset, rightOffset = 0;
  size_t separatorIndex;
  auto separatorEntry = [&](size_t index, const std::vector<uint8_t>& leftEntries) {
    const auto left = decodeRun(leftEntries, width, keyLength, fill_, leftPreceding, name_, fullOffset);
    const uint8_t* lastKey = left.empty() ? leftPreceding.data() : left.back().key.data();
    const uint8_t* key = parentView.key(index);
    std::vector<uint8_t> bytes(kMaxEntryLength);
    bytes.resize(encodeEntry(bytes.data(), key, keyLength, sharedPrefix(lastKey, key, keyLength),
                             parentView.record(index), width, fill_));
    return bytes;
  };
  if (side == Neighbour::Left) {
    run = inWidth({neighbour.data() + page::kLeafEntries, neighbourShape.used - page::kLeafEntries},
                  neighbourShape.width, width, name_, neighbourOffset);
    const std::vector<uint8_t> separator = separatorEntry(size_t(t), run);
    run.insert(run.end(), separator.begin(), separator.end());
    run.insert(run.end(), fullEntries.begin(), fullEntries.end());
    leftOffset = neighbourOffset;
    rightOffset = fullOffset;
    separatorIndex = size_t(t);
  } else if (side == Neighbour::Right) {
    run = fullEntries;
    const std::vector<uint8_t> separator = separatorEntry(size_t(t) + 1, run);
    run.insert(run.end(), separator.begin(), separator.end());
    const std::vector<uint8_t> right =
        inWidth({neighbour.data() + page::kLeafEntries, neighbourShape.used - page::kLeafEntries},
                neighbourShape.width, width, name_, neighbourOffset);
    run.insert(run.end(), right.begin(), right.end());
    leftOffset = fullOffset;
    rightOffset = neighbourOffset;
    separatorIndex = size_t(t) + 1;
    parentLevel.keyIndex = t + 1;
  } else {
    run = fullEntries;
    leftOffset = fullOffset;
    separatorIndex = 1;
  }

  const auto entries = decodeRun(run, width, keyLength, fill_, leftPreceding, name_, fullOffset);
  if (entries.size() < 3) damagedPage(name_, fullOffset, "too few entries to split");
  const SplitPlan plan = planSplit(entries, run.size(), keyLength);
  const bool threePages = plan.threePages;
  const size_t firstCount = plan.firstCount;
  const RunEntry& first = entries[firstCount];
  if (side == Neighbour::None) rightOffset = allocPage(tx);
  writeLeaf(tx.staged[leftOffset] = Page(kPageSize), run, entries, 0, firstCount, width, name_, leftOffset);

  // The first separator replaces the parent's entry between the two pages.
  Page& parentPage = stagedPage(tx, parentOffset);
  if (side == Neighbour::None) {
    setCount(parentPage, 1);
    parentLevel.keyIndex = 1;
    os::store_le32(interiorEntry(parentPage, keyLength, 1), rightOffset);
  }
  uint8_t* slot = interiorEntry(parentPage, keyLength, separatorIndex);
  os::store_le32(slot + 4, first.record);
  std::memcpy(slot + 8, first.key.data(), keyLength);

  const size_t restStart = firstCount + 1;
  if (!threePages) {
    writeLeaf(tx.staged[rightOffset] = Page(kPageSize), run, entries, restStart, entries.size() - restStart, width,
              name_, rightOffset);
    return false;
  }
  const size_t secondCount = plan.secondCount;
  writeLeaf(tx.staged[rightOffset] = Page(kPageSize), run, entries, restStart, secondCount, width, name_, rightOffset);
  const RunEntry& second = entries[restStart + secondCount];
  const size_t lastStart = restStart + secondCount + 1;
  const uint32_t thirdOffset = allocPage(tx);
  writeLeaf(tx.staged[thirdOffset] = Page(kPageSize), run, entries, lastStart, entries.size() - lastStart, width,
            name_, thirdOffset);
  entry = makeInteriorEntry(keyLength, thirdOffset, second.record, second.key.data());
  ++parentLevel.keyIndex;
  return true;
}

// Splits the full interior page at tx.level around its middle entry, the
// new one among them; the middle entry travels up with the new right page
// as its child. A root keeps its offset and gains a level below it.
void NzrTag::splitInterior(Change& tx, std::vector<uint8_t>& entry) {
  const size_t keyLength = header_.keyLength;
  const size_t entrySize = interiorEntrySize(keyLength);
  const uint32_t offset = tx.path[size_t(tx.level)].offset;
  Page& page = stagedPage(tx, offset);
  const size_t n = InteriorView(page, keyLength, name_, offset).count();
  const size_t k = size_t(tx.path[size_t(tx.level)].keyIndex);
  // The n + 1 entries in order, the new one at slot k.
  std::vector<uint8_t> work(page.begin() + ptrdiff_t(page::kInteriorEntries),
                            page.begin() + ptrdiff_t(page::kInteriorEntries + n * entrySize));
  work.insert(work.begin() + ptrdiff_t((k - 1) * entrySize), entry.begin(), entry.end());
  const size_t half = n / 2;
  uint32_t leftOffset = offset;
  const uint32_t child0 = os::load_le32(&page[page::kChild0]);
  if (tx.level == 0) {
    const uint32_t below = allocPage(tx);
    Page& root = stagedPage(tx, offset);
    std::fill(root.begin(), root.end(), 0);
    root[page::kFlags] = page::kRoot;
    root[page::kWidth] = page::kInteriorWidth;
    os::store_le32(&root[page::kChild0], below);
    tx.path.insert(tx.path.begin() + 1, Change::Level{below, tx.path[0].keyIndex});
    tx.path[0] = {offset, 0};
    tx.level = 1;
    leftOffset = below;
  }
  Page& left = stagedPage(tx, leftOffset);
  const uint8_t flags = tx.level == 0 ? left[page::kFlags] : uint8_t(0);
  const uint8_t widthByte = leftOffset == offset ? left[page::kWidth] : uint8_t(0);
  std::fill(left.begin(), left.end(), 0);
  left[page::kFlags] = flags & ~page::kLeaf;
  left[page::kWidth] = widthByte;
  os::store_le32(&left[page::kChild0], child0);
  std::memcpy(&left[page::kInteriorEntries], work.data(), half * entrySize);
  setCount(left, half);

  entry.assign(work.begin() + ptrdiff_t(half * entrySize), work.begin() + ptrdiff_t((half + 1) * entrySize));
  const uint32_t rightOffset = allocPage(tx);
  Page& right = tx.staged[rightOffset];
  os::store_le32(&right[page::kChild0], os::load_le32(entry.data()));
  os::store_le32(entry.data(), rightOffset);
  std::memcpy(&right[page::kInteriorEntries], work.data() + (half + 1) * entrySize, (n - half) * entrySize);
  setCount(right, n - half);

  --tx.level;
  if (tx.level < 0) throw IndexError(index::kKeyInsertError, name_ + ": split ran past the root");
  ++tx.path[size_t(tx.level)].keyIndex;
}

bool NzrTag::addKey(std::span<const uint8_t> key, uint32_t record, uint32_t tableRecords) {
  if (record == 0 || record > kMaxRecord)
    throw IndexError(index::kKeyInsertError,
                     name_ + ": record " + std::to_string(record) + " does not fit the index's record numbers");
  std::vector<uint8_t> full(header_.keyLength, fill_);
  std::memcpy(full.data(), key.data(), std::min(key.size(), full.size()));
  if (header_.unique && seek(full, false) == SeekResult::Found) {
    unposition();
    return false;
  }
  newWidth_ = std::max(tableRecords, record) > kMaxTwoByteRecord ? 3 : 2;
  change([&](Change& tx) {
    insertionPath(tx, full, record);
    addAtPosition(tx, full.data(), record);
  });
  return true;
}

// ---- deletion -----------------------------------------------------------------

// Removes the entry at tx.bytePos of the leaf at `level`; an entry after it
// that took bytes from it is coded again against the entry before. True when
// the page is empty now: a root is left for the caller, another page freed.
bool NzrTag::removeLeafEntry(Change& tx, int level, std::vector<uint8_t>* copy) {
  const uint32_t offset = tx.path[size_t(level)].offset;
  Page& page = stagedPage(tx, offset);
  std::vector<uint8_t> preceding;
  bool any = false;
  stagedPreceding(tx, level, preceding, any);
  DecodedLeaf leaf;
  leaf.decode(page, header_.keyLength, fill_, any ? preceding.data() : nullptr, name_, offset);
  const int index = tx.path[size_t(level)].keyIndex - 1;
  if (index < 0 || size_t(index) >= leaf.count() || leaf.position(size_t(index)) != tx.bytePos)
    damagedPage(name_, offset, "no entry where the key was found");
  const size_t i = size_t(index);
  const unsigned width = leaf.width();
  const size_t at = leaf.position(i);
  const size_t length = leaf.position(i + 1) - at;
  const size_t duplicate = entryDuplicate(page.data() + at, width, header_.keyLength);
  if (copy) copy->assign(page.begin() + ptrdiff_t(at), page.begin() + ptrdiff_t(at + length));
  size_t used = leaf.used();
  if (i + 1 < leaf.count()) {
    const size_t nextAt = at + length;
    const size_t nextLength = leaf.position(i + 2) - nextAt;
    const size_t nextDuplicate = entryDuplicate(page.data() + nextAt, width, header_.keyLength);
    if (nextDuplicate > duplicate) {
      // It took more from the removed entry than the entry before can give.
      std::vector<uint8_t> recoded(kMaxEntryLength);
      recoded.resize(encodeEntry(recoded.data(), leaf.key(i + 1), header_.keyLength, duplicate, leaf.record(i + 1),
                                 width, fill_));
      std::vector<uint8_t> tail(page.begin() + ptrdiff_t(nextAt + nextLength), page.begin() + ptrdiff_t(used));
      if (at + recoded.size() + tail.size() > kPageSize) damagedPage(name_, offset, "entry cannot be coded again");
      std::memcpy(page.data() + at, recoded.data(), recoded.size());
      if (!tail.empty()) std::memcpy(page.data() + at + recoded.size(), tail.data(), tail.size());
      used = at + recoded.size() + tail.size();
    } else {
      std::memmove(page.data() + at, page.data() + nextAt, used - nextAt);
      used -= length;
    }
  } else if (leaf.count() == 1) {
    if (offset != header_.root) freePage(tx, offset);
    return true;
  } else {
    used -= length;
  }
  std::fill(page.begin() + ptrdiff_t(used), page.begin() + ptrdiff_t(leaf.used()), 0);
  setUsed(page, used);
  setCount(page, leaf.count() - 1);
  return false;
}

// Puts key and record first into the leftmost leaf under `pageOffset` (at
// path level `level`), with a duplicate count of 0: it precedes every key there.
void NzrTag::reinsertLeftmost(Change& tx, uint32_t pageOffset, int level, const uint8_t* key, uint32_t record) {
  tx.path.resize(size_t(level));
  uint32_t offset = pageOffset;
  for (int d = level;; ++d) {
    if (d > 32) damagedPage(name_, offset, "tree deeper than possible");
    Page& page = stagedPage(tx, offset);
    tx.path.push_back({offset, 0});
    if (isLeaf(page)) {
      tx.path.back().keyIndex = 1;
      tx.level = d;
      tx.bytePos = page::kLeafEntries;
      break;
    }
    const uint32_t child = InteriorView(page, header_.keyLength, name_, offset).child(0);
    checkChild(child, offset);
    offset = child;
  }
  const Page& leafPage = stagedPage(tx, tx.path[size_t(tx.level)].offset);
  tx.entryWidth = std::max(newWidth_, leafShape(leafPage, name_, tx.path[size_t(tx.level)].offset).width);
  std::vector<uint8_t> entry(kMaxEntryLength);
  entry.resize(encodeEntry(entry.data(), key, header_.keyLength, 0, record, tx.entryWidth, fill_));
  insertEntry(tx, std::move(entry));
}

// Removes the key the path stands on (tx.level: a leaf entry at tx.bytePos,
// or an interior entry at its key index).
void NzrTag::deleteAt(Change& tx, uint32_t /*tableRecords*/) {
  const size_t keyLength = header_.keyLength;
  const size_t entrySize = interiorEntrySize(keyLength);
  int level = tx.level;
  Page& start = stagedPage(tx, tx.path[size_t(level)].offset);
  auto removeInterior = [&](Page& page, size_t k, std::vector<uint8_t>& key, uint32_t& record, uint32_t& child) {
    const size_t n = countOf(page);
    uint8_t* slot = interiorEntry(page, keyLength, k);
    child = os::load_le32(slot);
    record = os::load_le32(slot + 4);
    key.assign(slot + 8, slot + 8 + keyLength);
    std::memmove(slot, slot + entrySize, (n - k) * entrySize);
    std::memset(interiorEntry(page, keyLength, n), 0, entrySize);
    setCount(page, n - 1);
  };

  if (isLeaf(start)) {
    if (!removeLeafEntry(tx, level, nullptr)) return;
    if (level == 0) {
      Page& root = stagedPage(tx, header_.root);
      std::fill(root.begin() + ptrdiff_t(page::kLeafEntries), root.end(), 0);
      setCount(root, 0);
      setUsed(root, page::kLeafEntries);
      return;
    }
    for (;;) {
      --level;
      const uint32_t offset = tx.path[size_t(level)].offset;
      Page& page = stagedPage(tx, offset);
      const size_t n = InteriorView(page, keyLength, name_, offset).count();
      if (n == 0) {
        if (level == 0) {
          std::fill(page.begin(), page.end(), 0);
          page[page::kFlags] = page::kRoot | page::kLeaf;
          page[page::kWidth] = uint8_t(newWidth_);
          setUsed(page, page::kLeafEntries);
          return;
        }
        freePage(tx, offset);
        continue;
      }
      const size_t k = size_t(tx.path[size_t(level)].keyIndex);
      std::vector<uint8_t> key;
      uint32_t record = 0, child = 0;
      if (k >= 1) {
        // The freed page was child k: its separator goes back in through the tree.
        removeInterior(page, k, key, record, child);
        insertionPath(tx, key, record);
        addAtPosition(tx, key.data(), record);
      } else {
        // The freed page was child 0: child 1 takes its place, and key 1
        // goes first into it.
        const uint32_t oldChild1 = InteriorView(page, keyLength, name_, offset).child(1);
        removeInterior(page, 1, key, record, child);
        os::store_le32(&page[page::kChild0], oldChild1);
        checkChild(oldChild1, offset);
        reinsertLeftmost(tx, oldChild1, level + 1, key.data(), record);
      }
      return;
    }
  }

  // The key lives in an interior page: its in-order successor, the first
  // key of the leftmost leaf of the subtree after it, takes its place.
  const int w = level;
  const uint32_t wOffset = tx.path[size_t(w)].offset;
  const size_t k = size_t(tx.path[size_t(w)].keyIndex);
  {
    InteriorView view(start, keyLength, name_, wOffset);
    if (k < 1 || k > view.count()) damagedPage(name_, wOffset, "no key where the key was found");
  }
  uint32_t offset = InteriorView(start, keyLength, name_, wOffset).child(k);
  checkChild(offset, wOffset);
  tx.path.resize(size_t(w) + 1);
  for (int d = w + 1;; ++d) {
    if (d > 32) damagedPage(name_, offset, "tree deeper than possible");
    Page& page = stagedPage(tx, offset);
    tx.path.push_back({offset, 0});
    if (isLeaf(page)) {
      tx.path.back().keyIndex = 1;
      level = d;
      break;
    }
    const uint32_t child = InteriorView(page, keyLength, name_, offset).child(0);
    checkChild(child, offset);
    offset = child;
  }
  tx.bytePos = page::kLeafEntries;
  const unsigned leafWidth = leafShape(stagedPage(tx, tx.path[size_t(level)].offset), name_, offset).width;
  std::vector<uint8_t> successor;
  const bool emptied = removeLeafEntry(tx, level, &successor);
  // The successor was coded against the key it replaces.
  auto replaceWithSuccessor = [&] {
    Page& page = stagedPage(tx, wOffset);
    uint8_t* slot = interiorEntry(page, keyLength, k);
    if (!expandEntry(slot + 8, successor.data(), successor.size(), keyLength, leafWidth, fill_))
      damagedPage(name_, tx.path[size_t(level)].offset, "successor entry damaged");
    os::store_le32(slot + 4, entryRecord(successor.data(), leafWidth));
  };
  if (!emptied) {
    replaceWithSuccessor();
    return;
  }
  for (int d = level - 1; d > w; --d) {
    const uint32_t at = tx.path[size_t(d)].offset;
    Page& page = stagedPage(tx, at);
    if (InteriorView(page, keyLength, name_, at).count() == 0) {
      freePage(tx, at);
      continue;
    }
    // A page between still has keys: its child 1 takes the place of the
    // emptied child 0, and its key 1 goes first into it.
    const uint32_t oldChild1 = InteriorView(page, keyLength, name_, at).child(1);
    checkChild(oldChild1, at);
    std::vector<uint8_t> key;
    uint32_t record = 0, child = 0;
    removeInterior(page, 1, key, record, child);
    os::store_le32(&page[page::kChild0], oldChild1);
    replaceWithSuccessor();
    reinsertLeftmost(tx, oldChild1, d + 1, key.data(), record);
    return;
  }
  // Everything below the key emptied: the key goes, and its successor comes
  // back in through the tree.
  std::vector<uint8_t> key;
  uint32_t record = 0, child = 0;
  removeInterior(stagedPage(tx, wOffset), k, key, record, child);
  if (!expandEntry(key.data(), successor.data(), successor.size(), keyLength, leafWidth, fill_))
    damagedPage(name_, wOffset, "successor entry damaged");
  const uint32_t successorRecord = entryRecord(successor.data(), leafWidth);
  insertionPath(tx, key, successorRecord);
  addAtPosition(tx, key.data(), successorRecord);
}

bool NzrTag::deleteKey(std::span<const uint8_t> key, uint32_t record, uint32_t tableRecords) {
  std::vector<uint8_t> full(header_.keyLength, fill_);
  std::memcpy(full.data(), key.data(), std::min(key.size(), full.size()));
  if (!seekRecord(full, record)) return false;
  newWidth_ = tableRecords > kMaxTwoByteRecord ? 3 : 2;
  change([&](Change& tx) {
    // The path of the position just found, in the change's conventions.
    for (int d = 0; d <= level_; ++d) {
      const index::StackEntry& entry = stack_.level(d);
      tx.path.push_back({uint32_t(entry.pageOffset), entry.keyIndex});
    }
    tx.level = level_;
    if (!onInterior_) {
      tx.path.back().keyIndex = stack_.level(level_).keyIndex + 1;
      tx.bytePos = leaf_.position(size_t(stack_.level(level_).keyIndex));
    }
    deleteAt(tx, tableRecords);
  });
  return true;
}

}  // namespace mxe::nzr
