/*
 * Builds and recognizes the 16-byte content header that comes before a picture or BLOB in memo
 * data. The header holds an 8-byte signature, the four fixed mark bytes, and a little-endian
 * length at byte 12. parseContentHeader checks the size, the zero after the signature and the
 * marks at bytes 10 and 11 before it matches either signature. startsLikeContentHeader matches
 * only a prefix of a signature, so short or damaged headers are still told apart from plain text.
 */
#include "fpt_layout.h"

#include <algorithm>
#include <cstring>

#include "os/endian.h"

namespace mxe::cdx::fpt {

ContentHeader makeContentHeader(MemoKind kind, uint32_t length) {
  ContentHeader header{};
  // Any kind other than Picture, Text and None included, gets the BLOB signature.
  const std::string_view signature = kind == MemoKind::Picture ? kPictureSignature : kBlobSignature;
  std::memcpy(header.data(), signature.data(), kSignatureSize);
  std::memcpy(header.data() + kSignatureSize, kContentMarks, sizeof kContentMarks);
  os::store_le32(header.data() + kContentLengthOffset, length);
  return header;
}

namespace {

// Compares only min(count, signature length) bytes, so with a count of 4 the bytes "@ZOR" match
// the picture signature.
bool beginsWith(const uint8_t* bytes, size_t count, std::string_view signature) {
  return std::memcmp(bytes, signature.data(), std::min(count, signature.size())) == 0;
}

}  // namespace

std::optional<ParsedContentHeader> parseContentHeader(const uint8_t* bytes, size_t available) {
  if (available < kContentHeaderSize) return std::nullopt;
  // The signature is compared up to its zero byte, so byte 8 must be 0;
  // byte 9 is not looked at.
  if (bytes[kSignatureSize] != 0 || bytes[10] != kContentMarks[2] || bytes[11] != kContentMarks[3]) return std::nullopt;
  MemoKind kind;
  if (beginsWith(bytes, kSignatureSize, kPictureSignature))
    kind = MemoKind::Picture;
  else if (beginsWith(bytes, kSignatureSize, kBlobSignature))
    kind = MemoKind::Blob;
  else
    return std::nullopt;
  // The length is taken as stored; nothing here checks it against `available`.
  return ParsedContentHeader{kind, os::load_le32(bytes + kContentLengthOffset)};
}

bool startsLikeContentHeader(const uint8_t* bytes, size_t available) {
  // With nothing available the count is 0 and the result is false, where a memcmp of zero bytes
  // would match every signature.
  const size_t count = std::min(available, kSignatureSize);
  return count > 0 && (beginsWith(bytes, count, kPictureSignature) || beginsWith(bytes, count, kBlobSignature));
}

}  // namespace mxe::cdx::fpt
