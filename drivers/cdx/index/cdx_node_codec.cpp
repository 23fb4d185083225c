/*
 * Encodes and decodes the 512-byte nodes of a compact index tree. Interior nodes hold full keys,
 * each followed by a big-endian record number and child offset. In a leaf, entries that pack a
 * record, a duplicate count and a trailing count grow up from the entries start, while the stored
 * key bytes grow down from the page end. decodeNodeInto and checkNode send leaves through
 * LeafDecoder, whose load checks the header and whose decodeThrough rebuilds keys in order on
 * demand. pack sets the compression for both leafBytesUsed and encodeNode, so measuring and
 * writing agree, while insertIntoLeaf edits an encoded leaf without re-encoding it.
 */
#include "cdx/index/cdx_node_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/index/index_error.h"
#include "os/endian.h"

namespace mxe::cdx {

using index::IndexError;

namespace {

// Bits needed to hold `value`: a key length of 10 needs 4 bits and 255 needs 8.
uint8_t bitsOf(uint64_t value) { return uint8_t(std::bit_width(value)); }

// Every format failure in this file ends here, as IndexError(kIndexFormatError) with the file name
// and node offset in its message.
[[noreturn]] void damaged(std::string_view where, uint64_t offset, const std::string& what) {
  throw IndexError(index::kIndexFormatError,
                   std::string(where) + " (node at " + std::to_string(offset) + "): " + what);
}

// duplicate + trailing + stored always equals the key length: leading bytes taken from the
// previous key, trailing fill bytes left out, and bytes written to the page.
struct Packed {
  size_t duplicate;
  size_t trailing;
  size_t stored;
};

// How key i is stored after key i-1 (previous trailing count `previousTrailing`).
Packed pack(const CdxNode& leaf, size_t i, size_t previousTrailing, uint8_t fill) {
  size_t kl = leaf.keyLength;
  const uint8_t* key = leaf.key(i);
  // The trailing count is capped at what its field can hold, so a long run of fill beyond the mask
  // is partly stored as bytes.
  size_t t = std::min<size_t>(trailingFill(key, kl, fill), leaf.layout.trailingMask());
  size_t d = 0;
  if (i > 0) {
    d = firstDifference(leaf.key(i - 1), key, 0, kl);
    // The duplicate count is capped so that it never overlaps this key's trailing fill, never
    // reaches into the previous key's trailing fill and fits its field. For example, with key
    // length 10, t 2 and a previous trailing count of 3, d is at most 7.
    d = std::min({d, kl - t, kl - previousTrailing, size_t(leaf.layout.duplicateMask())});
  }
  return {d, t, kl - d - t};
}

}  // namespace

// Example: key length 10 and maxRecord 1000 give 4-bit counts and 10 record bits, raised to 12,
// then grown to 16 so that 16+4+4 = 24 bits make 3 bytes.
LeafLayout buildLayout(size_t keyLength, uint32_t maxRecord) {
  LeafLayout layout;
  layout.duplicateBits = layout.trailingBits = bitsOf(keyLength);
  uint8_t recordBits = std::max<uint8_t>(bitsOf(maxRecord), 12);
  while ((recordBits + 2 * layout.duplicateBits) % 8 != 0) ++recordBits;
  layout.recordBits = recordBits;
  layout.bytesPerEntry = uint8_t((recordBits + 2 * layout.duplicateBits) / 8);
  return layout;
}

// Aggregate order is recordBits, duplicateBits, trailingBits, bytesPerEntry.
LeafLayout directoryLayout() { return LeafLayout{16, 4, 4, 3}; }

// Example: 16 record bits and record 70000 (above 65535) give 24 bits and one more byte per entry.
// A layout that already holds the record is returned unchanged.
LeafLayout widenedFor(LeafLayout layout, uint32_t record) {
  // Whole bytes keep the three widths a multiple of 8.
  while (layout.recordBits < 32 && record > layout.recordMask()) {
    layout.recordBits = uint8_t(layout.recordBits + 8);
    layout.bytesPerEntry += 1;
  }
  return layout;
}

// `at` is an entry index, not a byte offset. `child` is ignored for leaves, whose children vector
// stays empty.
void CdxNode::insert(size_t at, const uint8_t* key, uint32_t record, uint32_t child) {
  keys.insert(keys.begin() + ptrdiff_t(at * keyLength), key, key + keyLength);
  records.insert(records.begin() + ptrdiff_t(at), record);
  if (!isLeaf()) children.insert(children.begin() + ptrdiff_t(at), child);
}

void CdxNode::erase(size_t at) {
  keys.erase(keys.begin() + ptrdiff_t(at * keyLength), keys.begin() + ptrdiff_t((at + 1) * keyLength));
  records.erase(records.begin() + ptrdiff_t(at));
  if (!isLeaf()) children.erase(children.begin() + ptrdiff_t(at));
}

void CdxNode::setEntry(size_t at, const uint8_t* key, uint32_t record) {
  std::memcpy(keys.data() + at * keyLength, key, keyLength);
  records[at] = record;
}

// Appends first, then truncates this node, so `to` keeps its own entries ahead of the moved ones.
void CdxNode::moveTail(size_t from, CdxNode& to) {
  to.keys.insert(to.keys.end(), keys.begin() + ptrdiff_t(from * keyLength), keys.end());
  to.records.insert(to.records.end(), records.begin() + ptrdiff_t(from), records.end());
  if (!isLeaf()) to.children.insert(to.children.end(), children.begin() + ptrdiff_t(from), children.end());
  keys.resize(from * keyLength);
  records.resize(from);
  if (!isLeaf()) children.resize(from);
}


CdxNode decodeNode(std::span<const uint8_t> page, size_t keyLength, uint8_t fill, std::string_view where,
                   uint64_t offset) {
  CdxNode n;
  decodeNodeInto(n, page, keyLength, fill, where, offset);
  return n;
}

// Buffers of `n` are resized, not reallocated, so a node decoded repeatedly into the same object
// reuses its capacity.
void decodeNodeInto(CdxNode& n, std::span<const uint8_t> page, size_t keyLength, uint8_t fill,
                    std::string_view where, uint64_t offset) {
  if (page.size() != kPageSize) damaged(where, offset, "node is not one page");
  n.keyLength = keyLength;
  n.children.clear();
  n.attributes = os::load_le16(&page[node::kAttributes]);
  // Only the leaf and root bits may be set; any other attribute value is refused.
  if (n.attributes > 3) damaged(where, offset, "node attributes " + std::to_string(n.attributes));
  size_t count = os::load_le16(&page[node::kKeyCount]);
  n.left = os::load_le32(&page[node::kLeft]);
  n.right = os::load_le32(&page[node::kRight]);
  n.keys.resize(count * keyLength);
  n.records.resize(count);

  if (!n.isLeaf()) {
    // The view refuses a count too large for the page, and child() refuses each child offset that
    // is zero or not a multiple of the page size.
    InteriorView view(page, keyLength, where, offset);
    n.children.resize(count);
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(n.keys.data() + i * keyLength, view.key(i), keyLength);
      n.records[i] = view.record(i);
      n.children[i] = view.child(i);
    }
    return;
  }

  LeafDecoder leaf;
  leaf.load(page, keyLength, fill, where, offset);
  n.layout = leaf.layout();
  // Asking for the last key first decodes every entry and runs the check against the free bytes
  // field, so a damaged leaf throws before any key is copied into `n`.
  if (count > 0) leaf.key(count - 1);
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(n.keys.data() + i * keyLength, leaf.key(i), keyLength);
    n.records[i] = leaf.record(i);
  }
}

void checkNode(std::span<const uint8_t> page, size_t keyLength, uint8_t fill, std::string_view where,
               uint64_t offset) {
  if (page.size() != kPageSize) damaged(where, offset, "node is not one page");
  const uint16_t attributes = os::load_le16(&page[node::kAttributes]);
  if (attributes > 3) damaged(where, offset, "node attributes " + std::to_string(attributes));
  if (attributes & node::kLeafBit) {
    CdxNode ignored;
    decodeNodeInto(ignored, page, keyLength, fill, where, offset);
    return;
  }
  InteriorView view(page, keyLength, where, offset);
  // The children are read only so that child() checks each offset.
  for (size_t i = 0; i < view.count(); ++i) view.child(i);
}

void LeafDecoder::load(std::span<const uint8_t> page, size_t keyLength, uint8_t fill, std::string_view where,
                       uint64_t offset) {
  if (page.size() != kPageSize) damaged(where, offset, "node is not one page");
  // The 16 extra bytes let the 16-byte piece copies in decodeThrough read past the last stored key
  // byte without leaving the buffer.
  page_.resize(kPageSize + 16);  // padding for the piece copies
  std::memcpy(page_.data(), page.data(), kPageSize);
  keyLength_ = keyLength;
  fill_ = fill;
  where_ = where;
  offset_ = offset;
  attributes_ = os::load_le16(&page[node::kAttributes]);
  if (attributes_ > 3) damaged(where, offset, "node attributes " + std::to_string(attributes_));
  count_ = os::load_le16(&page[node::kKeyCount]);
  left_ = os::load_le32(&page[node::kLeft]);
  right_ = os::load_le32(&page[node::kRight]);
  LeafLayout& l = layout_;
  l.recordBits = page[leaf::kRecordBits];
  l.duplicateBits = page[leaf::kDuplicateBits];
  l.trailingBits = page[leaf::kTrailingBits];
  l.bytesPerEntry = page[leaf::kBytesPerEntry];
  size_t bits = size_t(l.recordBits) + l.duplicateBits + l.trailingBits;
  // Example: widths 16, 4 and 4 give 24 bits, so bytesPerEntry must be 3, and 16 % 8 + 4 + 4 = 8
  // is within 16.
  if (l.recordBits == 0 || l.recordBits > 40 || l.duplicateBits == 0 || l.duplicateBits > 8 ||
      l.trailingBits == 0 || l.trailingBits > 8 || bits % 8 != 0 || l.bytesPerEntry != bits / 8 ||
      l.recordBits % 8 + l.duplicateBits + l.trailingBits > 16)
    damaged(where, offset, "leaf bit widths");
  // The entries alone must fit the leaf's room before the key bytes are considered.
  if (count_ * l.bytesPerEntry > leaf::kRoom) damaged(where, offset, "leaf key count " + std::to_string(count_));
  // The entries, the stored key bytes and the free bytes fill the leaf's
  // room exactly: what the free bytes leave for the keys must be what keys
  // of that count can store, and (once every key is decoded) what they do
  // store. A count that another field does not back is refused so, rather
  // than read as a leaf of fewer or more keys.
  const size_t free = os::load_le16(&page[leaf::kFreeBytes]);
  // Example: 10 entries of 3 bytes leave 458 of the 488 bytes. With 400 free, the keys must store
  // 58 bytes, which may not exceed 10 × keyLength.
  const size_t room = leaf::kRoom - count_ * l.bytesPerEntry;
  if (free > room || room - free > count_ * keyLength)
    damaged(where, offset, std::to_string(count_) + " keys with " + std::to_string(free) + " free bytes");
  keyBytes_ = room - free;
  // Padding absorbs the piece writes that run past the last key.
  keys_.resize(count_ * keyLength + 16);  // padding for the piece copies
  records_.resize(count_);
  duplicates_.resize(count_);
  decoded_ = 0;
  // Stored key bytes are consumed downward from the page end, so decoding restarts at kPageSize.
  keyEnd_ = kPageSize;
}

// Keys are rebuilt in order: each starts as a copy of the one before it.
// Everything the loop needs is held in locals: the byte stores would
// otherwise make the compiler reload every member on each pass.
void LeafDecoder::decodeThrough(size_t last) {
  const LeafLayout l = layout_;
  const size_t keyLength = keyLength_, count = count_;
  const uint8_t fill = fill_;
  const uint8_t* page = page_.data();
  uint8_t* keys = keys_.data();
  uint32_t* records = records_.data();
  uint8_t* duplicates = duplicates_.data();
  const size_t entriesEnd = leaf::kEntries + count * l.bytesPerEntry;
  // Example: 3 bytes per entry give mask 0xFFFFFF, which drops the bytes of the next entry that
  // the 8-byte load picks up.
  const uint64_t entryMask = l.bytesPerEntry >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * l.bytesPerEntry)) - 1;
  const uint32_t recordMask = l.recordMask();
  const unsigned duplicateShift = l.recordBits, trailingShift = l.recordBits + l.duplicateBits;
  const uint64_t duplicateMask = l.duplicateMask(), trailingMask = l.trailingMask();
  uint8_t fillWord[16];
  std::memset(fillWord, fill, 16);
  size_t keyEnd = keyEnd_;
  size_t i = decoded_;
  for (; i <= last && i < count; ++i) {
    size_t at = leaf::kEntries + i * l.bytesPerEntry;
    uint64_t v;
    // The word load is used only while eight bytes remain in the page; entries nearer the end are
    // assembled byte by byte.
    if (at + 8 <= kPageSize) {
      v = os::load_le64(page + at) & entryMask;
    } else {
      v = 0;
      for (size_t b = 0; b < l.bytesPerEntry; ++b) v |= uint64_t(page[at + b]) << (8 * b);
    }
    records[i] = uint32_t(v) & recordMask;
    size_t d = (v >> duplicateShift) & duplicateMask;
    size_t t = (v >> trailingShift) & trailingMask;
    // The first key has no predecessor, so any duplicate count on it is damage.
    if (d + t > keyLength || (i == 0 && d != 0)) {
      // Progress is saved before throwing: keys before i stay valid, and asking again resumes at
      // entry i and throws again.
      keyEnd_ = keyEnd;
      decoded_ = i;
      damaged(where_, offset_, "leaf entry " + std::to_string(i) + " counts");
    }
    duplicates[i] = uint8_t(d);
    size_t stored = keyLength - d - t;
    // The stored bytes of a key may not cross down into the entry area.
    if (keyEnd - entriesEnd < stored) {
      keyEnd_ = keyEnd;
      decoded_ = i;
      damaged(where_, offset_, "leaf keys overlap their entries");
    }
    keyEnd -= stored;
    // Whole 16-byte pieces: each step may run past its piece, and the next
    // step (or the following key) writes over the excess; both buffers are
    // padded for the last one. Keys shorter than a piece make the piece
    // taken over from the previous key overlap the current one: memmove.
    uint8_t* current = keys + i * keyLength;
    // For the first key this points before the buffer, but d is 0 then, so nothing is read through
    // it.
    const uint8_t* previous = current - keyLength;
    // Example: key length 10 and d 7 take one 16-byte memmove from the previous key, whose bytes
    // 10 to 15 are this key's first six bytes.
    for (size_t k = 0; k < d; k += 16) std::memmove(current + k, previous + k, 16);
    // The last piece may write past this key's stored part; the fill loop or the next key
    // overwrites that excess.
    for (size_t k = 0; k < stored; k += 16) std::memcpy(current + d + k, page + keyEnd + k, 16);
    for (size_t k = d + stored; k < keyLength; k += 16) std::memcpy(current + k, fillWord, 16);
  }
  // The total of stored bytes can be checked only once the last entry is read, against what the
  // free bytes field left for the keys.
  if (i == count && kPageSize - keyEnd != keyBytes_) {
    // Decoding starts over if asked again, and fails again.
    keyEnd_ = kPageSize;
    decoded_ = 0;
    damaged(where_, offset_, "leaf keys do not take the bytes its free bytes leave them");
  }
  keyEnd_ = keyEnd;
  decoded_ = i;
}

// Measured under the leaf's current layout; the cost of widening for large records is added by
// leafFits.
size_t leafBytesUsed(const CdxNode& leaf, uint8_t fill) {
  size_t used = leaf.count() * leaf.layout.bytesPerEntry;
  size_t previousTrailing = 0;
  for (size_t i = 0; i < leaf.count(); ++i) {
    Packed p = pack(leaf, i, previousTrailing, fill);
    used += p.stored;
    previousTrailing = p.trailing;
  }
  return used;
}

bool nodeFits(const CdxNode& node, uint8_t fill) {
  if (!node.isLeaf()) return node.count() <= interior::capacity(node.keyLength);
  return leafFits(node, leafBytesUsed(node, fill));
}

// Example: a 3-byte layout whose largest record is 70000 widens to 4 bytes, so 100 entries need
// 100 more bytes.
bool leafFits(const CdxNode& leaf, size_t used) {
  uint32_t maxRecord = leaf.records.empty() ? 0 : *std::max_element(leaf.records.begin(), leaf.records.end());
  size_t extra = widenedFor(leaf.layout, maxRecord).bytesPerEntry - leaf.layout.bytesPerEntry;
  return used + extra * leaf.count() <= leaf::kRoom;
}

bool encodeNode(CdxNode& n, std::span<uint8_t> page, uint8_t fill) {
  // Zeroing first leaves the free gap and any unused header bytes at zero.
  std::fill(page.begin(), page.end(), 0);
  os::store_le16(&page[node::kAttributes], n.attributes);
  os::store_le16(&page[node::kKeyCount], uint16_t(n.count()));
  os::store_le32(&page[node::kLeft], n.left);
  os::store_le32(&page[node::kRight], n.right);
  size_t kl = n.keyLength;
  if (!n.isLeaf()) {
    // For interior nodes the limit comes from page geometry: entries of key length plus 8 bytes
    // after interior::kEntries.
    if (n.count() > (kPageSize - interior::kEntries) / (kl + 8)) return false;
    for (size_t i = 0; i < n.count(); ++i) {
      uint8_t* e = &page[interior::kEntries + i * (kl + 8)];
      std::memcpy(e, n.key(i), kl);
      os::store_be32(e + kl, n.records[i]);
      os::store_be32(e + kl + 4, n.children[i]);
    }
    return true;
  }
  // The widened layout is written back into `n`, which is why encodeLeafIfFits restores it on
  // failure.
  for (uint32_t r : n.records) n.layout = widenedFor(n.layout, r);
  const LeafLayout& l = n.layout;
  size_t entryPos = leaf::kEntries;
  size_t keyEnd = kPageSize;
  size_t previousTrailing = 0;
  for (size_t i = 0; i < n.count(); ++i) {
    Packed p = pack(n, i, previousTrailing, fill);
    // Failure here leaves the page partly written.
    if (keyEnd < entryPos + l.bytesPerEntry + p.stored) return false;
    uint64_t v = uint64_t(n.records[i] & l.recordMask()) | (uint64_t(p.duplicate) << l.recordBits) |
                 (uint64_t(p.trailing) << (l.recordBits + l.duplicateBits));
    for (size_t b = 0; b < l.bytesPerEntry; ++b) page[entryPos + b] = uint8_t(v >> (8 * b));
    entryPos += l.bytesPerEntry;
    keyEnd -= p.stored;
    std::memcpy(&page[keyEnd], n.key(i) + p.duplicate, p.stored);
    previousTrailing = p.trailing;
  }
  os::store_le16(&page[leaf::kFreeBytes], uint16_t(keyEnd - entryPos));
  // The masks are stored alongside the widths; load reads only the widths.
  os::store_le32(&page[leaf::kRecordMask], l.recordMask());
  page[leaf::kDuplicateMask] = l.duplicateMask();
  page[leaf::kTrailingMask] = l.trailingMask();
  page[leaf::kRecordBits] = l.recordBits;
  page[leaf::kDuplicateBits] = l.duplicateBits;
  page[leaf::kTrailingBits] = l.trailingBits;
  page[leaf::kBytesPerEntry] = l.bytesPerEntry;
  return true;
}

bool encodeLeafIfFits(CdxNode& leaf, std::span<uint8_t> page, uint8_t fill, size_t& used) {
  const LeafLayout before = leaf.layout;
  if (!encodeNode(leaf, page, fill)) {
    leaf.layout = before;
    return false;
  }
  // What is free after the entries of the widened layout, counted back to the
  // leaf's own layout.
  const size_t widenedBy = size_t(leaf.layout.bytesPerEntry - before.bytesPerEntry) * leaf.count();
  // Example: widening from 3 to 4 bytes with 100 entries sets widenedBy to 100, so `used` equals
  // leafBytesUsed under the leaf's layout before widening.
  used = leaf::kRoom - os::load_le16(&page[leaf::kFreeBytes]) - widenedBy;
  return true;
}

bool insertIntoLeaf(LeafDecoder& leaf, size_t at, const uint8_t* key, uint32_t record, uint8_t fill,
                    std::span<uint8_t, kPageSize> page) {
  const LeafLayout l = leaf.layout();
  const size_t count = leaf.count(), bpe = l.bytesPerEntry;
  // A successor key must exist at `at`, so an insert never becomes the last key. The record must
  // fit the current layout because no widening happens here.
  if (at >= count || record > l.recordMask()) return false;
  const size_t kl = leaf.keyLength();
  const uint8_t* next = leaf.key(at);  // decodes (and checks) every entry up to `at`
  const uint8_t* before = at > 0 ? leaf.key(at - 1) : nullptr;
  // All edits are made on the copy in `page`; the decoder's own page is left as it was.
  std::memcpy(page.data(), leaf.page().data(), kPageSize);
  uint8_t* p = page.data();
  const uint64_t entryMask = bpe >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * bpe)) - 1;
  // Every entry is read on each insert: a word at a time where the page
  // reaches eight bytes past the entry's start.
  auto entry = [&](size_t i) {
    const size_t at = leaf::kEntries + i * bpe;
    if (at + 8 <= kPageSize) return os::load_le64(p + at) & entryMask;
    uint64_t v = 0;
    for (size_t b = 0; b < bpe; ++b) v |= uint64_t(p[at + b]) << (8 * b);
    return v & entryMask;
  };
  auto trailingOf = [&](uint64_t v) { return size_t(v >> (l.recordBits + l.duplicateBits)) & l.trailingMask(); };
  auto duplicateOf = [&](uint64_t v) { return size_t(v >> l.recordBits) & l.duplicateMask(); };
  // Where the stored bytes of entry `at` end, and of the last entry.
  size_t top = kPageSize, keyEnd = kPageSize;
  // Walks every entry: `top` becomes the lower end of the bytes stored by keys before `at` (the
  // end of entry `at`'s bytes), and `keyEnd` the lower end of all stored bytes.
  for (size_t i = 0; i < count; ++i) {
    const uint64_t v = entry(i);
    const size_t d = duplicateOf(v), t = trailingOf(v);
    if (d + t > kl) damaged(leaf.where(), leaf.offset(), "leaf entry " + std::to_string(i) + " counts");
    if (i == at) top = keyEnd;
    keyEnd -= kl - d - t;
  }
  const size_t entriesEnd = leaf::kEntries + count * bpe;
  if (keyEnd < entriesEnd) damaged(leaf.where(), leaf.offset(), "leaf keys overlap their entries");
  const uint64_t nextEntry = entry(at);
  const size_t beforeTrailing = at > 0 ? trailingOf(entry(at - 1)) : 0;
  const size_t nextTrailing = trailingOf(nextEntry);
  const size_t nextStoredOld = kl - duplicateOf(nextEntry) - nextTrailing;

  // The new key is packed after its predecessor with the same caps that pack uses.
  const size_t t = std::min<size_t>(trailingFill(key, kl, fill), l.trailingMask());
  size_t d = 0;
  if (before) d = std::min({firstDifference(before, key, 0, kl), kl - t, kl - beforeTrailing, size_t(l.duplicateMask())});
  const size_t stored = kl - d - t;
  // The old key at `at` is repacked after the new key, whose trailing count now plays the role of
  // the previous trailing count.
  const size_t nextD =
      std::min({firstDifference(key, next, 0, kl), kl - nextTrailing, kl - t, size_t(l.duplicateMask())});
  const size_t nextStored = kl - nextD - nextTrailing;

  // The keys behind `next` move by what the two packed keys add up to.
  const ptrdiff_t grow = ptrdiff_t(stored + nextStored) - ptrdiff_t(nextStoredOld);
  const ptrdiff_t freeAfter = ptrdiff_t(keyEnd) - ptrdiff_t(entriesEnd) - ptrdiff_t(bpe) - grow;
  // Also refused when the leaf would use less than a quarter of its room, for example under 122 of
  // 488 bytes.
  if (freeAfter < 0 || size_t(leaf::kRoom - size_t(freeAfter)) * 4 < leaf::kRoom) return false;
  // The old key at `at` stored its bytes just below `top`, so the keys after it end at this point.
  const size_t restEnd = top - nextStoredOld;  // the keys behind `next` lie in [keyEnd, restEnd)
  const size_t newKeyEnd = size_t(ptrdiff_t(keyEnd) - grow);
  std::memmove(p + newKeyEnd, p + keyEnd, restEnd - keyEnd);
  // Entries from `at` onward move up one slot, which frees slot `at` for the new entry.
  std::memmove(p + leaf::kEntries + (at + 1) * bpe, p + leaf::kEntries + at * bpe, (count - at) * bpe);
  auto putEntry = [&](size_t i, uint32_t r, size_t dup, size_t trail) {
    const uint64_t v = uint64_t(r & l.recordMask()) | (uint64_t(dup) << l.recordBits) |
                       (uint64_t(trail) << (l.recordBits + l.duplicateBits));
    for (size_t b = 0; b < bpe; ++b) p[leaf::kEntries + i * bpe + b] = uint8_t(v >> (8 * b));
  };
  putEntry(at, record, d, t);
  putEntry(at + 1, uint32_t(nextEntry) & l.recordMask(), nextD, nextTrailing);
  // The new key's bytes go right below `top`, and the repacked next key's bytes go below them,
  // ending exactly at `restEnd` minus grow.
  std::memcpy(p + top - stored, key + d, stored);
  std::memcpy(p + top - stored - nextStored, next + nextD, nextStored);
  const size_t newEntriesEnd = entriesEnd + bpe;
  // The gap between the entries and the keys is zeroed, as encodeNode leaves it.
  std::memset(p + newEntriesEnd, 0, newKeyEnd - newEntriesEnd);
  os::store_le16(p + node::kKeyCount, uint16_t(count + 1));
  os::store_le16(p + leaf::kFreeBytes, uint16_t(newKeyEnd - newEntriesEnd));
  return true;
}

// Both throw through damaged() with the view's file name and node offset, and never return.
void InteriorView::refuseCount() const { damaged(where_, offset_, "interior key count " + std::to_string(count_)); }
void InteriorView::refuseChild(uint32_t child) const { damaged(where_, offset_, "child offset " + std::to_string(child)); }

}  // namespace mxe::cdx
