// The tag header block and its expression pool: what a tag's root, key
// length, options and expression texts are, checked on the way in and
// refused on the way out when they do not fit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cdx/index/cdx_layout.h"

namespace mxe::cdx {

struct TagHeader {
  uint32_t root = 0;
  uint16_t keyLength = 0;
  uint8_t options = tag_option::kCompact;
  bool descending = false;
  uint32_t forKeyCount = 0;
  uint32_t changeCounter = 0;  // meaningful only in the block at file offset 0
  std::string keyText;         // stored upper-cased by the caller
  std::string forText;         // empty: no FOR condition

  bool unique() const { return options & tag_option::kUnique; }
  bool isDirectory() const { return options & tag_option::kDirectory; }
};

// Longest key or FOR text (the order keeps them in 256-byte buffers).
inline constexpr size_t kMaxExpressionText = 255;

// Reads a header and its pool. Throws IndexError(800) naming `where` when the
// key length is 0 or above 240, the compact bit is missing, or the texts lie
// outside the pool or are not terminated.
TagHeader decodeTagHeader(std::span<const uint8_t, kPageSize> header, std::span<const uint8_t, kPageSize> pool,
                          const std::string& where);
// The same for the header at `headerOffset` of `file`, which a report names.
TagHeader decodeTagHeader(std::span<const uint8_t, kPageSize> header, std::span<const uint8_t, kPageSize> pool,
                          std::string_view file, uint32_t headerOffset);

// Writes a header and its pool (both zero-filled first). The options get the
// FOR bit when there is a FOR text. Refuses with IndexError(6500) a key or FOR
// text longer than 255 bytes or two texts that together do not fit the pool,
// and with IndexError(4800) a key length of 0 or above 240; nothing is
// written then.
void encodeTagHeader(const TagHeader& tag, std::span<uint8_t, kPageSize> header, std::span<uint8_t, kPageSize> pool);

// The change counter of a file's first block (big-endian at offset 8).
uint32_t loadChangeCounter(std::span<const uint8_t, kPageSize> firstBlock);
void storeChangeCounter(std::span<uint8_t, kPageSize> firstBlock, uint32_t counter);

}  // namespace mxe::cdx
