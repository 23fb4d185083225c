// Byte layout of NZR index files: 1024-byte pages, page 0 with the header
// block and the tag directory, one header page per tag, and B-tree pages
// whose keys live once each, in a leaf (compressed against the key before
// it) or in an interior page (in full). All integers little-endian; page
// references are file offsets, 0xFFFFFFFF meaning none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/index/write_marks.h"

namespace mxe::nzr {

inline constexpr size_t kPageSize = 1024;
inline constexpr uint32_t kNoPage = 0xFFFFFFFF;
inline constexpr uint8_t kSignature = 0x69;
// Deeper than any tree of 2^24 keys can be: a deeper descent follows a cycle.
inline constexpr int kMaxDepth = 32;
inline constexpr size_t kMaxKeyLength = 250;
inline constexpr size_t kMaxTagName = 10;
// Record numbers a leaf entry can hold: 2 bytes, or 3 once the table passes 65,535 records.
inline constexpr uint32_t kMaxTwoByteRecord = 0xFFFF;
inline constexpr uint32_t kMaxRecord = 0xFFFFFF;

// Page 0.
namespace file_header {
inline constexpr size_t kSignature = 0;
inline constexpr size_t kTagCount = 2;
inline constexpr size_t kChangeCounter = 4;  // the header block: counter, free-page head, end offset
inline constexpr size_t kFreeHead = 6;
inline constexpr size_t kEndOffset = 10;
inline constexpr size_t kBlockSize = 10;
inline constexpr size_t kDirectory = 14;
inline constexpr size_t kEntrySize = 16;
inline constexpr size_t kEntryName = 0;  // 11 bytes, zero-terminated
inline constexpr size_t kEntryHeader = 12;
// 14 + 63 x 16 = 1022: a 64th entry would run past the page.
inline constexpr size_t kMaxTags = 63;
}  // namespace file_header

// Where a file keeps its marks of key writes under way (a block of
// core/index/write_marks.h): at the end of page 0, in bytes the directory
// leaves zero, while it does; beside a directory that reaches them, at the
// end of the first tag's header page, which the layout leaves zero as well.
namespace write_mark {
inline constexpr size_t kPlace = kPageSize - index::kMarkBlockSize;  // 884 in either page
// Whether page 0 keeps them beside a directory of `tags` entries (54 at most).
inline constexpr bool inPageZero(size_t tags) {
  return file_header::kDirectory + tags * file_header::kEntrySize <= kPlace;
}
}  // namespace write_mark

// A tag's header page.
namespace tag_header {
inline constexpr size_t kSignature = 0;
inline constexpr size_t kFlags = 1;
inline constexpr size_t kRoot = 2;
inline constexpr size_t kKeyType = 6;
inline constexpr size_t kKeyLength = 8;
inline constexpr size_t kUnique = 10;
inline constexpr size_t kDescending = 12;
inline constexpr size_t kKeyText = 14;
inline constexpr size_t kForText = 270;
inline constexpr size_t kTextSize = 256;
}  // namespace tag_header

// Tag flags (byte 1 of the tag header).
namespace tag_flag {
inline constexpr uint8_t kKeyText = 0x02;  // the key expression starts "ZRCHAR(": keys are stored texts
inline constexpr uint8_t kCustom = 0x04;   // keys added and removed only on request
}  // namespace tag_flag

// Tree pages.
namespace page {
inline constexpr size_t kFlags = 0;
inline constexpr size_t kWidth = 1;
inline constexpr size_t kKeyCount = 2;
inline constexpr size_t kUsed = 4;          // leaf: first byte after the last entry
inline constexpr size_t kLeafEntries = 6;
inline constexpr size_t kChild0 = 4;        // interior
inline constexpr size_t kInteriorEntries = 8;
inline constexpr size_t kFreeNext = 6;      // a free page: the next page of the chain
inline constexpr uint8_t kRoot = 0x01;
inline constexpr uint8_t kLeaf = 0x02;
// Interior pages are filled while (n + 1) x (key length + 8) <= 1015.
inline constexpr size_t kInteriorSpace = 1015;
inline constexpr size_t kLeafSpace = kPageSize - kLeafEntries;
// The interior width byte: 4 in a root that grew and in the builder's first level.
inline constexpr uint8_t kInteriorWidth = 4;
}  // namespace page

inline constexpr size_t interiorEntrySize(size_t keyLength) { return keyLength + 8; }
inline constexpr size_t interiorCapacity(size_t keyLength) { return page::kInteriorSpace / interiorEntrySize(keyLength); }
inline constexpr size_t interiorEntryOffset(size_t keyLength, size_t i) {  // entry i from 1
  return page::kInteriorEntries + (i - 1) * interiorEntrySize(keyLength);
}

}  // namespace mxe::nzr
