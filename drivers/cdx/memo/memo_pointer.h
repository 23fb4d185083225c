// The memo reference a record's memo field holds: in version 0x30 tables
// the block as a little-endian 32-bit number (0 for none; four blanks,
// which other programs read as a block, are read as none too),
// in every other table the block in decimal digits, right-aligned and
// blank-filled over the field (blanks or 0 for none).
#pragma once

#include <cstdint>

namespace mxe::cdx::fpt {

// A memo field's bytes inside a record buffer.
struct MemoField {
  uint8_t* bytes;
  uint16_t length;
  bool binaryPointer;  // the table is version 0x30
};

// Same for readers, which never change the record.
struct ConstMemoField {
  const uint8_t* bytes;
  uint16_t length;
  bool binaryPointer;
  ConstMemoField(const uint8_t* b, uint16_t l, bool binary) : bytes(b), length(l), binaryPointer(binary) {}
  ConstMemoField(const MemoField& f) : bytes(f.bytes), length(f.length), binaryPointer(f.binaryPointer) {}
};

// The field's block number, 0 when it has no memo. Text that is not a
// number, or a number beyond 32 bits, counts as no memo.
uint32_t memoBlock(ConstMemoField field);

// True when the field holds a reference as writers store it: a binary
// one, or blanks followed by digits up to the field's end (all blanks for
// none). Bytes of another kind show a record read through the wrong key.
bool wellFormedReference(ConstMemoField field);

// Puts `block` into the field. Returns false (field unchanged) when the
// digits do not fit the field, or a binary field is shorter than 4 bytes.
bool setMemoBlock(MemoField field, uint32_t block);

// Makes the field refer to no memo: blanks, a binary one block 0.
void clearMemoBlock(MemoField field);

}  // namespace mxe::cdx::fpt
