#include <cstring>

#include "base/errors.h"
#include "base/index_format.h"
#include "base/memo_format.h"
#include "os/endian.h"

namespace mxe::driver {

int16_t NoIndexFormat::orderListAdd(WORKAREA*, DBORDERINFO*) {
  reportError(kErrUnsupported, "index files");
  return 0;
}

int16_t NoIndexFormat::orderCreate(WORKAREA*, DBORDERCREATEINFO*) {
  reportError(kErrUnsupported, "index files");
  return 0;
}

int16_t NoIndexFormat::orderListRebuild(WORKAREA*) {
  reportError(kErrUnsupported, "index files");
  return 0;
}

bool NoMemoFormat::create(WORKAREA*, const char*) {
  reportError(kErrUnsupported, "memo files");
  return false;
}

bool NoMemoFormat::write(WORKAREA*, uint8_t*, uint16_t, const uint8_t*, int32_t) {
  reportError(kErrUnsupported, "memo files");
  return false;
}

bool NoMemoFormat::writeBinary(WORKAREA*, uint8_t*, uint16_t, const uint8_t*, const uint8_t*, int32_t) {
  reportError(kErrUnsupported, "memo files");
  return false;
}

// Default for formats without memo files: pack and zap get no rewriter, after a report.
std::unique_ptr<MemoRewrite> MemoFormat::rewrite(WORKAREA*) {
  reportError(kErrUnsupported, "memo files");
  return nullptr;
}

namespace {
constexpr size_t kReferenceSize = 10;
constexpr uint32_t kBlankPointer = 0x20202020;
}  // namespace

uint32_t MemoFormat::referenceBlock(WORKAREA*, const uint8_t* reference, bool binary) {
  if (binary) {
    const uint32_t block = os::load_le32(reference);
    // A reference still holding the blank-pointer value reads as block 0, no block.
    return block == kBlankPointer ? 0 : block;
  }
  size_t i = 0;
  while (i < kReferenceSize && reference[i] == ' ') ++i;
  // Leading spaces are skipped, then digits are read up to the first non-digit; "        42" gives
  // 42.
  uint64_t block = 0;
  for (; i < kReferenceSize && reference[i] >= '0' && reference[i] <= '9'; ++i) {
    block = block * 10 + uint64_t(reference[i] - '0');
    // A number too large for 32 bits yields 0 rather than a wrapped value.
    if (block > UINT32_MAX) return 0;
  }
  return uint32_t(block);
}

void MemoFormat::makeReference(WORKAREA*, uint32_t block, uint32_t, uint8_t* reference, bool binary) {
  std::memset(reference, ' ', kReferenceSize);
  if (binary) {
    os::store_le32(reference, block);
    return;
  }
  // Digits fill from the right end; block 0 leaves all ten spaces, and 1234 becomes six spaces
  // then "1234".
  for (size_t i = kReferenceSize; i-- > 0 && block;) {
    reference[i] = uint8_t('0' + block % 10);
    block /= 10;
  }
}

}  // namespace mxe::driver
