// Marks of key writes under way, as an index file keeps them: the record
// whose keys a writer is changing, one slot each, or a count of writes that
// found every slot taken. A file whose marks are all clear holds no half-done
// write of ours. The format reads and writes the bytes; this is what they
// mean, and how a block of them is told apart from bytes another program
// keeps in the same place.
//
// Index files are shared with other programs, which keep data of their own
// in bytes the format leaves free. A block of marks therefore carries a
// signature and a check over its slots: bytes that are all zero are a place
// nobody uses (no mark is set), a block whose signature and check hold is
// ours, and anything else belongs to someone else: it is never written over
// and never read as marks. A block whose last mark goes out is cleared back
// to zeros, so a file without writes under way holds its bytes as before,
// unless it also names the table's last record as keyed (below).
//
// A block may also name the table's last record as a writer of ours left it
// with its keys in every tag of the file, or as an open found it there: its
// number and a fingerprint of its bytes. An open that finds every mark
// clear, as many records as that number and the last record's bytes as
// fingerprinted finds the tags as that writer or open left them, short of a
// look into them (key_trust.cpp). A mark of that record, or of the whole
// table, takes the name out: the record may change under it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace mxe::index {

// A slot's value for an exclusive writer's changes not yet all in the files.
inline constexpr uint32_t kWholeTableMark = 0xFFFFFFFF;

// Slots of a block: writers at once that a file can name.
inline constexpr size_t kMarkSlots = 29;
// Bytes of a block: signature, check, count of unslotted writes, the slots,
// the keyed last record's number and fingerprint.
inline constexpr size_t kMarkBlockSize = 12 + 4 * kMarkSlots + 12;

// The table's last record as it stood with its keys in every tag of the
// file: its number (0: none named) and the fingerprint of its bytes.
struct KeyedRecord {
  uint32_t record = 0;
  uint64_t fingerprint = 0;
  bool operator==(const KeyedRecord&) const = default;
};

// The fingerprint of a record's bytes (a 64-bit hash), so that a record
// another program changed is not taken for the one named.
uint64_t recordFingerprint(std::span<const uint8_t> image);
// A record's fingerprint with `layout` folded in (the bytes that say how the
// table's fields lie): the same record bytes under another layout are
// another record to the keys.
uint64_t withLayout(uint64_t fingerprint, std::span<const uint8_t> layout);

struct WriteMarks {
  std::array<uint32_t, kMarkSlots> slots{};  // 0: free
  uint32_t unslotted = 0;  // writes under way without a slot
  // The file holds no place for marks that is not someone else's: writes
  // under way are not told, and the file's marks say nothing.
  bool unknown = false;
  KeyedRecord keyedLast;

  // Puts `value` into a free slot and returns the slot; -1 when none is free
  // (the write is then counted as unslotted) or when the file has no place.
  int claim(uint32_t value);
  // Frees what claim gave for `value`: slot `slot` when it still holds it,
  // one unslotted write for slot -1.
  void release(int slot, uint32_t value);
  bool clear() const;
};

enum class MarkBlock {
  Empty,    // all zero: free, no mark set
  Ours,     // a block of marks of this engine
  Foreign,  // bytes another program keeps there
};

// What the block's bytes are; Empty and Ours fill `marks` (kMarkSlots slots,
// `unknown` false), Foreign leaves it alone. `block` holds kMarkBlockSize bytes.
MarkBlock readMarkBlock(std::span<const uint8_t> block, WriteMarks& marks);

// Writes `marks` as a block: all zero when no mark is set and no record is named.
void writeMarkBlock(const WriteMarks& marks, std::span<uint8_t> block);

}  // namespace mxe::index
