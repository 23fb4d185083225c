// Byte layout of FPT memo files, written once as named offsets. Every
// integer of the file is big-endian except the length inside the content
// header of a picture or BLOB, which is little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mxe::cdx::fpt {

// File header: next free block and block size, then zero bytes to 512.
inline constexpr size_t kFileHeaderSize = 512;
inline constexpr size_t kNextFreeOffset = 0;
inline constexpr size_t kBlockSizeOffset = 4;
inline constexpr size_t kFileHeaderFields = 8;  // the part of the header that is ever rewritten
// The block size stands in the header's bytes 6-7 (bytes 4-5 are 0).
inline constexpr uint32_t kMaxBlockSize = 65535;

// Memo header at the start of a memo's first block: type, stored length.
inline constexpr size_t kMemoHeaderSize = 8;
inline constexpr size_t kMemoTypeOffset = 0;
inline constexpr size_t kMemoLengthOffset = 4;
inline constexpr uint32_t kMemoTypeData = 1;  // written for text, pictures and BLOBs with their header
// Binary data written without a content header, FoxPro's type of binary
// memos: nothing else tells it from a text, which a table key scrambles.
inline constexpr uint32_t kMemoTypeBinary = 0;

// Content header of a picture or BLOB: the first 16 data bytes.
inline constexpr size_t kContentHeaderSize = 16;
inline constexpr size_t kSignatureSize = 8;
inline constexpr size_t kContentLengthOffset = 12;
inline constexpr std::string_view kPictureSignature = "@ZORPIC@";
inline constexpr std::string_view kBlobSignature = "@R_BLOB@";
inline constexpr uint8_t kContentMarks[4] = {0x00, 0x1A, 0x0B, 0x0C};  // bytes 8-11

// A picture's own bytes are a bitmap file; the clipboard takes it without
// its 14-byte file header.
inline constexpr size_t kBitmapFileHeaderSize = 14;

// Writers hold this byte of the memo file while they take blocks and write.
inline constexpr uint64_t kMemoLockOffset = 0x40000000;
inline constexpr uint64_t kMemoLockLength = 1;

// Memo fields of version 0x30 tables hold the block as 4 binary bytes;
// four blanks mean no memo.
inline constexpr uint32_t kBlankBinaryPointer = 0x20202020;

// What a memo holds, numbered as the kind tests report them.
enum class MemoKind : int { None = 0, Blob = 1, Text = 2, Picture = 3 };

// The first free block of a new file with this block size (at least 1).
constexpr uint32_t firstFreeBlock(uint32_t blockSize) {
  return blockSize <= kFileHeaderSize ? uint32_t(kFileHeaderSize / blockSize) : 1;
}

using ContentHeader = std::array<uint8_t, kContentHeaderSize>;

// The 16-byte header put before a picture (MemoKind::Picture) or any other
// binary data (MemoKind::Blob) of `length` bytes.
ContentHeader makeContentHeader(MemoKind kind, uint32_t length);

// Reads a content header from the first `available` data bytes of a memo:
// Picture or Blob with its length when all 16 bytes are there, the signature
// is followed by its zero byte and bytes 10 and 11 are 11 and 12; nothing
// otherwise.
struct ParsedContentHeader {
  MemoKind kind;
  uint32_t length;
};
std::optional<ParsedContentHeader> parseContentHeader(const uint8_t* bytes, size_t available);

// True when the first min(available, 8) bytes begin either signature, so the
// data is not plain text (it is a picture, a BLOB or a damaged header).
bool startsLikeContentHeader(const uint8_t* bytes, size_t available);

}  // namespace mxe::cdx::fpt
