// The header page of an NZR tag: flags, root page, key type and length,
// unique and descending words, and the key and FOR expression texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mxe::nzr {

struct TagHeader {
  uint8_t flags = 0;        // tag_flag bits
  uint32_t root = 0;
  uint16_t keyType = 1024;  // 1024 character, 128 logical, 8 numeric, 32 date
  uint16_t keyLength = 0;
  uint16_t unique = 0;
  uint16_t descending = 0;
  std::string keyText;
  std::string forText;
};

// The header in `page`; nothing when the page lacks the signature bits (not
// a tag header). Throws IndexError(800) naming `file` for a key length of 0
// or above 250, or a root that is no page.
std::optional<TagHeader> decodeTagHeader(std::span<const uint8_t> page, const std::string& file, uint32_t offset);

// Writes the header page (1024 bytes, zeroed first); texts are cut to 255 bytes.
void encodeTagHeader(std::span<uint8_t> page, const TagHeader& header);

}  // namespace mxe::nzr
