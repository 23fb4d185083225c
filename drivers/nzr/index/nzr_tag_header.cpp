/*
 * Converts a tag's header page to and from TagHeader: decodeTagHeader reads each field from its
 * fixed tag_header offset and rejects bad key lengths and roots, while encodeTagHeader zeroes the
 * page and writes the same fields back. The two text helpers keep the key and FOR texts within
 * kTextSize bytes.
 */
#include "nzr/index/nzr_tag_header.h"

#include <algorithm>
#include <cstring>

#include "core/index/index_error.h"
#include "nzr/index/nzr_layout.h"
#include "os/endian.h"

namespace mxe::nzr {

namespace {

// Reads up to kTextSize bytes and stops at the first zero byte, so a field filled to its end needs
// no terminator.
std::string textAt(std::span<const uint8_t> page, size_t offset) {
  const char* p = reinterpret_cast<const char*>(page.data() + offset);
  return std::string(p, strnlen(p, tag_header::kTextSize));
}

void storeText(std::span<uint8_t> page, size_t offset, const std::string& text) {
  // Copies at most kTextSize - 1 bytes, so on a page zeroed beforehand each text keeps a zero byte
  // after it.
  std::memcpy(page.data() + offset, text.data(), std::min(text.size(), tag_header::kTextSize - 1));
}

}  // namespace

std::optional<TagHeader> decodeTagHeader(std::span<const uint8_t> page, const std::string& file, uint32_t offset) {
  // Every kSignature bit must be set in the signature byte; other bits there do not matter.
  if (page.size() < kPageSize || (page[tag_header::kSignature] & kSignature) != kSignature) return std::nullopt;
  TagHeader header;
  header.flags = page[tag_header::kFlags];
  header.root = os::load_le32(&page[tag_header::kRoot]);
  header.keyType = os::load_le16(&page[tag_header::kKeyType]);
  header.keyLength = os::load_le16(&page[tag_header::kKeyLength]);
  header.unique = os::load_le16(&page[tag_header::kUnique]);
  header.descending = os::load_le16(&page[tag_header::kDescending]);
  header.keyText = textAt(page, tag_header::kKeyText);
  header.forText = textAt(page, tag_header::kForText);
  const std::string where = file + ": tag header at offset " + std::to_string(offset);
  if (header.keyLength == 0 || header.keyLength > kMaxKeyLength)
    throw index::IndexError(index::kIndexFormatError, where + ": key length " + std::to_string(header.keyLength));
  // The root must be page-aligned and past the file's first page; for example, 1024 and 2048 pass,
  // while 0 and 1500 throw.
  if (header.root < kPageSize || header.root % kPageSize != 0)
    throw index::IndexError(index::kIndexFormatError, where + ": root " + std::to_string(header.root));
  return header;
}

void encodeTagHeader(std::span<uint8_t> page, const TagHeader& header) {
  // Zeroing first clears every byte not written below and gives the texts their terminators.
  std::fill(page.begin(), page.end(), 0);
  page[tag_header::kSignature] = kSignature;
  page[tag_header::kFlags] = header.flags;
  os::store_le32(&page[tag_header::kRoot], header.root);
  os::store_le16(&page[tag_header::kKeyType], header.keyType);
  os::store_le16(&page[tag_header::kKeyLength], header.keyLength);
  os::store_le16(&page[tag_header::kUnique], header.unique);
  os::store_le16(&page[tag_header::kDescending], header.descending);
  storeText(page, tag_header::kKeyText, header.keyText);
  storeText(page, tag_header::kForText, header.forText);
}

}  // namespace mxe::nzr
