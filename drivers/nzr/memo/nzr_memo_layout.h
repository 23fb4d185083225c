// Byte layout of the NZR driver's memo files, both little-endian.
//
// DBT: a 24-byte header (next free block, a 0x1A mark, the file's base
// name, 0x0102 and the block size 512); each memo starts on a 512-byte block
// and ends with a 0x1A byte; freed space is never reused. The record's
// field holds the first block in decimal digits.
//
// ZMT: a 512-byte header (end block, block size, "ZorMemo", the number of
// free runs and up to 82 runs of 16-bit count and 32-bit first block); a
// memo has no terminator. The record's 10-byte field holds the memo's type,
// length and first block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mxe::nzr::memo {

// Writers hold this byte of the memo file while they take blocks and write.
inline constexpr uint64_t kMemoLockOffset = 1073741824;  // 2^30

namespace dbt {
inline constexpr uint32_t kBlockSize = 512;
inline constexpr size_t kHeaderSize = 24;
inline constexpr size_t kNextFree = 0;
inline constexpr size_t kAppendMark = 4;  // 0x1A after every append
inline constexpr size_t kBaseName = 8;
inline constexpr size_t kBaseNameSize = 10;
inline constexpr size_t kVersion = 18;
inline constexpr uint16_t kVersionValue = 0x0102;
inline constexpr size_t kBlockSizeField = 20;
inline constexpr uint8_t kEndMark = 0x1A;
// A block whose first two bytes are FF FF belongs to another memo format.
inline constexpr uint8_t kForeignMark = 0xFF;
inline constexpr size_t kReadPiece = 4096;
}  // namespace dbt

namespace zmt {
inline constexpr size_t kHeaderSize = 512;
inline constexpr size_t kEndBlock = 0;
inline constexpr size_t kBlockSizeField = 4;
inline constexpr size_t kSignature = 8;
inline constexpr char kSignatureText[8] = "ZorMemo";
inline constexpr size_t kRunCount = 18;
inline constexpr size_t kRuns = 20;
inline constexpr size_t kRunSize = 6;  // 16-bit count, 32-bit first block
inline constexpr size_t kMaxRuns = 82;
inline constexpr uint32_t kMaxRunBlocks = 0xFFFF;
// The block size setting is 16 bits wide.
inline constexpr uint32_t kMaxBlockSize = 0xFFFF;
// The field in the record.
inline constexpr size_t kFieldSize = 10;
inline constexpr size_t kFieldType = 0;
inline constexpr size_t kFieldLength = 2;
inline constexpr size_t kFieldBlock = 6;
inline constexpr uint16_t kTypeText = 1;
inline constexpr uint16_t kTypePicture = 7;
inline constexpr uint16_t kTypeBinary = 8;
inline constexpr uint16_t kBlankType = 0x2020;
inline constexpr uint32_t kBlankBlock = 0x20202020;
// Bytes written at the start of the rest of a free run that a memo took part of.
inline constexpr size_t kRunStartMark = 8;
}  // namespace zmt

}  // namespace mxe::nzr::memo
