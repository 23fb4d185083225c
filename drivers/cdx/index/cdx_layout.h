// Byte layout of compact index files: 512-byte blocks, a tag header and its
// expression pool per tag, and nodes of a B+ tree whose leaves compress
// their keys. Little-endian, except the change counter at file offset 8 and
// the record number and child offset of interior entries (big-endian).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/index/write_marks.h"

namespace mxe::cdx {

inline constexpr size_t kPageSize = 512;
inline constexpr uint32_t kNoSibling = 0xFFFFFFFF;
// Deeper than any tree of 2^32 keys can be: a deeper descent follows a cycle.
inline constexpr int kMaxDepth = 40;
inline constexpr size_t kMaxKeyLength = 240;
inline constexpr size_t kDirectoryKeyLength = 10;

// Tag header fields.
namespace tag_header {
inline constexpr size_t kRoot = 0;
inline constexpr size_t kFreeList = 4;
inline constexpr size_t kChangeCounter = 8;  // big-endian; only the copy at file offset 8 counts
inline constexpr size_t kKeyLength = 12;
inline constexpr size_t kOptions = 14;
inline constexpr size_t kForKeyCount = 490;
inline constexpr size_t kDescending = 502;
inline constexpr size_t kForTextOffset = 504;
inline constexpr size_t kForTextLength = 506;
inline constexpr size_t kKeyTextOffset = 508;
inline constexpr size_t kKeyTextLength = 510;
}  // namespace tag_header

// Where a file keeps its marks of key writes under way (a block of
// core/index/write_marks.h): in bytes of the first block that the layout
// leaves zero, at their end, well away from the start, where other programs
// keep their own header lengths and signatures. When another program's bytes
// are there, in the end of the second block: the tag directory's expression
// pool, which is empty, or a single tag's pool past its texts.
namespace write_mark {
inline constexpr size_t kFirstPlace = tag_header::kForKeyCount - index::kMarkBlockSize;  // 350, up to byte 490
inline constexpr size_t kSecondPlace = 2 * kPageSize - index::kMarkBlockSize;           // 884, the pool's end
}  // namespace write_mark

// Options byte of a tag header.
namespace tag_option {
inline constexpr uint8_t kUnique = 0x01;
inline constexpr uint8_t kCustomKeyText = 0x02;
inline constexpr uint8_t kCustom = 0x04;
inline constexpr uint8_t kHasFor = 0x08;
inline constexpr uint8_t kCompact = 0x20;
inline constexpr uint8_t kCompoundTag = 0x40;
inline constexpr uint8_t kDirectory = 0x80;
}  // namespace tag_option

// Every node.
namespace node {
inline constexpr size_t kAttributes = 0;  // bit 0 root, bit 1 leaf
inline constexpr size_t kKeyCount = 2;
inline constexpr size_t kLeft = 4;
inline constexpr size_t kRight = 8;
inline constexpr uint16_t kRootBit = 1;
inline constexpr uint16_t kLeafBit = 2;
}  // namespace node

// Leaf nodes.
namespace leaf {
inline constexpr size_t kFreeBytes = 12;
inline constexpr size_t kRecordMask = 14;
inline constexpr size_t kDuplicateMask = 18;
inline constexpr size_t kTrailingMask = 19;
inline constexpr size_t kRecordBits = 20;
inline constexpr size_t kDuplicateBits = 21;
inline constexpr size_t kTrailingBits = 22;
inline constexpr size_t kBytesPerEntry = 23;
inline constexpr size_t kEntries = 24;
inline constexpr size_t kRoom = kPageSize - kEntries;  // 488
}  // namespace leaf

// Interior nodes: entries of key, record number (BE) and child offset (BE).
namespace interior {
inline constexpr size_t kEntries = 12;
// Entries per node when keys are inserted one by one, and when a tag is built.
inline constexpr size_t capacity(size_t keyLength) { return 500 / (keyLength + 8); }
inline constexpr size_t buildCapacity(size_t keyLength) { return 497 / (keyLength + 8); }
}  // namespace interior

}  // namespace mxe::cdx
