/*
 * Reads and writes the block reference in a record's memo field, either as a little-endian 32-bit
 * number or as right-aligned decimal digits filled with blanks. memoBlock and setMemoBlock are the
 * read and write sides of one encoding, wellFormedReference checks the digit form strictly, and
 * clearMemoBlock writes the empty reference.
 */
#include "memo_pointer.h"

#include <cstring>

#include "fpt_layout.h"
#include "os/endian.h"

namespace mxe::cdx::fpt {

uint32_t memoBlock(ConstMemoField field) {
  if (!field.bytes) return 0;
  if (field.binaryPointer) {
    if (field.length < 4) return 0;
    const uint32_t block = os::load_le32(field.bytes);
    return block == kBlankBinaryPointer ? 0 : block;
  }
  // Leading blanks, then digits up to the first other character.
  size_t i = 0;
  while (i < field.length && field.bytes[i] == ' ') ++i;
  uint64_t block = 0;
  // Parsing stops at the first byte that is not a digit, so "  12x" gives block 12.
  for (; i < field.length && field.bytes[i] >= '0' && field.bytes[i] <= '9'; ++i) {
    block = block * 10 + (field.bytes[i] - '0');
    // Checked at each digit, so "4294967296" gives 0 rather than a wrapped block.
    if (block > UINT32_MAX) return 0;
  }
  return uint32_t(block);
}

bool wellFormedReference(ConstMemoField field) {
  if (!field.bytes || field.binaryPointer) return true;
  size_t i = 0;
  while (i < field.length && field.bytes[i] == ' ') ++i;
  for (; i < field.length; ++i)
    if (field.bytes[i] < '0' || field.bytes[i] > '9') return false;
  return true;
}

bool setMemoBlock(MemoField field, uint32_t block) {
  if (field.binaryPointer) {
    if (field.length < 4) return false;
    os::store_le32(field.bytes, block);
    return true;
  }
  // Ten digits hold any uint32_t, whose largest value is 4294967295.
  char digits[10];
  size_t count = 0;
  do {
    digits[count++] = char('0' + block % 10);
    block /= 10;
  } while (block);
  // Block 1234 in a 3-byte field returns false here, before any byte of the field is written.
  if (count > field.length) return false;
  std::memset(field.bytes, ' ', field.length);
  // The digits were collected least significant first and are placed from the field's end, so
  // block 57 in 5 bytes becomes "   57".
  for (size_t i = 0; i < count; ++i) field.bytes[field.length - 1 - i] = uint8_t(digits[i]);
  return true;
}

void clearMemoBlock(MemoField field) {
  std::memset(field.bytes, ' ', field.length);
  // Other programs read a binary reference as a block number, blanks too.
  if (field.binaryPointer && field.length >= 4) os::store_le32(field.bytes, 0);
}

}  // namespace mxe::cdx::fpt
