/*
 * Turns a tag's header block and its expression pool into a TagHeader and back. Decoding reads the
 * little-endian fields and the big-endian change counter. It then refuses a bad key length, a
 * missing compact bit or a bad root offset. For a tag that is not a directory, it takes the key
 * text from the pool's start and the FOR text from its stored offset. Encoding checks every limit
 * before it fills anything, so a refused tag leaves both buffers as they were.
 */
#include "cdx/index/cdx_header.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/index/index_error.h"
#include "os/endian.h"

namespace mxe::cdx {

using index::IndexError;
namespace th = tag_header;

namespace {
constexpr int32_t kExpressionLengthError = 6500;  // "Xbase expression error: length"

// Names the header in an error report; made only when one is thrown, since
// every tag an open loads passes through here.
struct HeaderPlace {
  std::string_view where;
  std::optional<uint32_t> offset;
  std::string text() const {
    std::string out(where);
    // Only the overload given a file and offset sets `offset`; the other names just `where`.
    if (offset) out += " (tag header at " + std::to_string(*offset) + ")";
    return out;
  }
};

// Reads a zero-terminated text from `offset` on. A text that runs to the pool's end without a zero
// is refused rather than cut off.
std::string poolText(std::span<const uint8_t, kPageSize> pool, size_t offset, const HeaderPlace& place) {
  if (offset >= kPageSize)
    throw IndexError(index::kIndexFormatError, place.text() + ": expression text outside its pool");
  const uint8_t* begin = pool.data() + offset;
  const uint8_t* end = std::find(begin, pool.data() + kPageSize, uint8_t(0));
  if (end == pool.data() + kPageSize)
    throw IndexError(index::kIndexFormatError, place.text() + ": expression text without its end");
  return std::string(begin, end);
}

TagHeader decodeHeaderAt(std::span<const uint8_t, kPageSize> header, std::span<const uint8_t, kPageSize> pool,
                         const HeaderPlace& place) {
  TagHeader tag;
  tag.root = os::load_le32(&header[th::kRoot]);
  tag.keyLength = os::load_le16(&header[th::kKeyLength]);
  tag.options = header[th::kOptions];
  tag.descending = os::load_le16(&header[th::kDescending]) != 0;
  tag.forKeyCount = os::load_le32(&header[th::kForKeyCount]);
  tag.changeCounter = os::load_be32(&header[th::kChangeCounter]);
  // Accepted key lengths are 1 to 240.
  if (tag.keyLength == 0 || tag.keyLength > kMaxKeyLength)
    throw IndexError(index::kIndexFormatError, place.text() + ": key length " + std::to_string(tag.keyLength));
  if (!(tag.options & tag_option::kCompact))
    throw IndexError(index::kIndexFormatError, place.text() + ": not a compact index");
  // The root must be a nonzero multiple of 512: 1536 passes, 1537 does not.
  if (tag.root == 0 || tag.root % kPageSize != 0)
    throw IndexError(index::kIndexFormatError, place.text() + ": root offset " + std::to_string(tag.root));
  if (!tag.isDirectory()) {
    tag.keyText = poolText(pool, 0, place);
    uint16_t forLength = os::load_le16(&header[th::kForTextLength]);
    uint16_t forOffset = os::load_le16(&header[th::kForTextOffset]);
    // A FOR length of 1 or less, an offset outside the pool, or an empty first byte leaves forText
    // empty instead of throwing.
    if (forLength > 1 && forOffset < kPageSize && pool[forOffset] != 0) tag.forText = poolText(pool, forOffset, place);
  }
  return tag;
}
}  // namespace

TagHeader decodeTagHeader(std::span<const uint8_t, kPageSize> header, std::span<const uint8_t, kPageSize> pool,
                          const std::string& where) {
  return decodeHeaderAt(header, pool, {where, std::nullopt});
}

TagHeader decodeTagHeader(std::span<const uint8_t, kPageSize> header, std::span<const uint8_t, kPageSize> pool,
                          std::string_view file, uint32_t headerOffset) {
  return decodeHeaderAt(header, pool, {file, headerOffset});
}

void encodeTagHeader(const TagHeader& tag, std::span<uint8_t, kPageSize> header, std::span<uint8_t, kPageSize> pool) {
  size_t keyText = tag.keyText.size(), forText = tag.forText.size();
  // Each text and its terminator must fit: 255 and 255 bytes take 255+1+255+1 = 512, exactly the
  // pool.
  if (keyText > kMaxExpressionText || forText > kMaxExpressionText || keyText + 1 + forText + 1 > kPageSize)
    throw IndexError(kExpressionLengthError, "key or FOR text too long for the tag header: " + tag.keyText);
  if (tag.keyLength == 0 || tag.keyLength > kMaxKeyLength)
    throw IndexError(index::kKeyLengthExceeded, "key length " + std::to_string(tag.keyLength));
  std::fill(header.begin(), header.end(), 0);
  std::fill(pool.begin(), pool.end(), 0);
  os::store_le32(&header[th::kRoot], tag.root);
  os::store_be32(&header[th::kChangeCounter], tag.changeCounter);
  os::store_le16(&header[th::kKeyLength], tag.keyLength);
  // The compact bit is always set. The FOR bit is added for a FOR text, but a kHasFor already in
  // tag.options is kept.
  uint8_t options = tag.options | tag_option::kCompact;
  if (!tag.forText.empty()) options |= tag_option::kHasFor;
  header[th::kOptions] = options;
  // Without a FOR text the count is stored as 0, whatever the tag holds.
  os::store_le32(&header[th::kForKeyCount], tag.forText.empty() ? 0 : tag.forKeyCount);
  os::store_le16(&header[th::kDescending], tag.descending ? 1 : 0);
  // A directory has no texts: both lengths are 1, the offsets stay 0 and the pool stays all zero.
  if (tag.isDirectory()) {
    os::store_le16(&header[th::kForTextLength], 1);
    os::store_le16(&header[th::kKeyTextLength], 1);
    return;
  }
  // The FOR text follows the key text and its zero, which the zero-fill supplies. Key "NAME" puts
  // the FOR text at offset 5, and both lengths count the terminator.
  os::store_le16(&header[th::kForTextOffset], uint16_t(keyText + 1));
  os::store_le16(&header[th::kForTextLength], uint16_t(forText + 1));
  os::store_le16(&header[th::kKeyTextOffset], 0);
  os::store_le16(&header[th::kKeyTextLength], uint16_t(keyText + 1));
  std::memcpy(pool.data(), tag.keyText.data(), keyText);
  std::memcpy(pool.data() + keyText + 1, tag.forText.data(), forText);
}

uint32_t loadChangeCounter(std::span<const uint8_t, kPageSize> firstBlock) {
  return os::load_be32(&firstBlock[th::kChangeCounter]);
}

void storeChangeCounter(std::span<uint8_t, kPageSize> firstBlock, uint32_t counter) {
  os::store_be32(&firstBlock[th::kChangeCounter], counter);
}

}  // namespace mxe::cdx
