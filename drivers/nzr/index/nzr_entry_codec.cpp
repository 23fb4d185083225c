/*
 * Encodes and decodes leaf entries of NZR index pages. encodeEntry writes the record number, a
 * length byte and, unless the whole key repeats the key before it, a duplicate count and a tail.
 * The tail is either the raw rest of the key or a shorter coding where 0xFF starts a run (0xFF,
 * count, byte) or an escaped literal 0xFF (0xFF, 1). expandEntry tells the two apart by length
 * alone.
 */
#include "nzr/index/nzr_entry_codec.h"

#include <algorithm>
#include <cstring>

#include "os/endian.h"

namespace mxe::nzr {

namespace {
// Run counts are at least kRunMinimum, so a count of 1 after the escape can only mean a literal
// 0xFF.
constexpr uint8_t kEscape = 0xFF;
// A run is coded once three equal bytes start it and a fourth byte is still to come.
constexpr size_t kRunMinimum = 3;
constexpr size_t kRunLookahead = 4;
}  // namespace

size_t encodeEntry(uint8_t* out, const uint8_t* key, size_t keyLength, size_t duplicate, uint32_t record,
                   unsigned width, uint8_t fill) {
  const size_t d = std::min(duplicate, keyLength);
  out[0] = uint8_t(record);
  out[1] = uint8_t(record >> 8);
  if (width == 3) out[2] = uint8_t(record >> 16);
  // A full duplicate has no count byte: its length byte, width + 1, alone marks it.
  if (d == keyLength) {
    out[width] = uint8_t(width + 1);
    return width + 1;
  }
  // Trailing fill goes, but never the byte at d: a tail keeps one byte.
  const size_t end = keyLength - std::min(index::trailingFill(key, keyLength, fill), keyLength - d - 1);
  const size_t limit = keyLength - d;  // a coded tail must be shorter than the raw rest
  uint8_t* tail = out + width + 2;
  size_t coded = 0;
  // With keyLength 10, d 2, five 'x' bytes and then three fill bytes: end is 7 and limit is 8. The
  // tail is FF 5 'x', three bytes, and decoding writes fill into the last three.
  for (size_t at = d; at < end && coded < limit;) {
    const uint8_t c = key[at];
    if (end - at >= kRunLookahead && key[at + 1] == c && key[at + 2] == c) {
      size_t run = kRunMinimum;
      while (at + run < end && key[at + run] == c) ++run;
      // Bytes are stored only while they fit limit, but coded keeps counting so the check below
      // sees the overflow.
      if (coded + 3 <= limit) {
        tail[coded] = kEscape;
        tail[coded + 1] = uint8_t(run);
        tail[coded + 2] = c;
      }
      coded += 3;
      at += run;
    } else if (c == kEscape) {
      if (coded + 2 <= limit) {
        tail[coded] = kEscape;
        tail[coded + 1] = 1;
      }
      coded += 2;
      ++at;
    } else {
      if (coded < limit) tail[coded] = c;
      ++coded;
      ++at;
    }
  }
  // A coding no shorter than the raw rest gives way to the raw bytes. expandEntry then sees d +
  // tail length == keyLength and copies them as they are.
  if (coded >= limit) {
    std::memcpy(tail, key + d, limit);
    coded = limit;
  }
  out[width + 1] = uint8_t(d);
  const size_t length = width + 2 + coded;
  out[width] = uint8_t(length);
  return length;
}

uint32_t entryRecord(const uint8_t* entry, unsigned width) {
  const uint32_t low = os::load_le16(entry);
  return width == 3 ? low | (uint32_t(entry[2]) << 16) : low;
}

size_t entryDuplicate(const uint8_t* entry, unsigned width, size_t keyLength) {
  return entry[width] == width + 1 ? keyLength : entry[width + 1];
}

bool expandEntry(uint8_t* key, const uint8_t* entry, size_t available, size_t keyLength, unsigned width,
                 uint8_t fill) {
  if (available < width + 1) return false;
  const size_t length = entry[width];
  if (length < width + 1 || length > available) return false;
  // Length width + 1 is a full duplicate, so the key before it stands unchanged.
  if (length == width + 1) return true;
  if (length < width + 2) return false;
  const size_t d = entry[width + 1];
  const size_t tailLength = length - width - 2;
  if (d > keyLength) return false;
  const uint8_t* tail = entry + width + 2;
  if (d + tailLength == keyLength) {
    std::memcpy(key + d, tail, tailLength);
    return true;
  }
  size_t at = d;
  for (size_t i = 0; i < tailLength;) {
    if (tail[i] != kEscape) {
      if (at >= keyLength) return false;
      key[at++] = tail[i++];
      continue;
    }
    if (i + 1 >= tailLength) return false;
    const size_t count = tail[i + 1];
    if (count == 1) {
      if (at >= keyLength) return false;
      key[at++] = kEscape;
      i += 2;
      continue;
    }
    if (i + 2 >= tailLength || count > keyLength - at) return false;
    std::memset(key + at, tail[i + 2], count);
    at += count;
    i += 3;
  }
  std::memset(key + at, fill, keyLength - at);
  return true;
}

std::vector<uint8_t> widenEntries(std::span<const uint8_t> entries) {
  std::vector<uint8_t> out;
  out.reserve(entries.size() + entries.size() / 3 + 1);
  for (size_t at = 0; at < entries.size();) {
    if (entries.size() - at < 3) return {};
    const size_t length = entries[at + 2];
    // A length under 3 would never advance `at`. The widened entry grows by one byte and must
    // still fit kMaxEntryLength.
    if (length < 3 || length > entries.size() - at || length + 1 > kMaxEntryLength) return {};
    out.push_back(entries[at]);
    out.push_back(entries[at + 1]);
    out.push_back(0);
    out.push_back(uint8_t(length + 1));
    out.insert(out.end(), entries.begin() + ptrdiff_t(at + 3), entries.begin() + ptrdiff_t(at + length));
    at += length;
  }
  return out;
}

}  // namespace mxe::nzr
