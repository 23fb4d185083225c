#include "core/index/write_marks.h"

#include <algorithm>
#include <array>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "os/endian.h"

namespace mxe::index {

namespace {

// Block layout: signature, check of the bytes after it, unslotted count,
// slots, the keyed last record and its fingerprint.
constexpr size_t kSignature = 0;
constexpr size_t kCheck = 4;
constexpr size_t kUnslotted = 8;
constexpr size_t kFirstSlot = 12;
constexpr size_t kKeyedRecord = kFirstSlot + 4 * kMarkSlots;
constexpr size_t kKeyedFingerprint = kKeyedRecord + 4;
static_assert(kKeyedFingerprint + 8 == kMarkBlockSize);
// No text and no small number: bytes other programs do not write by chance.
constexpr std::array<uint8_t, 4> kSignatureBytes = {0xD7, 0x4D, 0x8B, 0x1E};

// Every lock of a shared index file reads the block, and every write of a
// record writes it: the check is a fast hash, not a CRC.
uint32_t checkOf(std::span<const uint8_t> block) {
  return uint32_t(XXH3_64bits(block.data() + kUnslotted, kMarkBlockSize - kUnslotted));
}

}  // namespace

uint64_t recordFingerprint(std::span<const uint8_t> image) { return XXH3_64bits(image.data(), image.size()); }

uint64_t withLayout(uint64_t fingerprint, std::span<const uint8_t> layout) {
  return XXH3_64bits_withSeed(layout.data(), layout.size(), fingerprint);
}

int WriteMarks::claim(uint32_t value) {
  const auto free = unknown ? slots.end() : std::find(slots.begin(), slots.end(), 0u);
  if (free == slots.end()) {
    ++unslotted;
    return -1;
  }
  *free = value;
  return int(free - slots.begin());
}

void WriteMarks::release(int slot, uint32_t value) {
  if (slot < 0) {
    if (unslotted > 0) --unslotted;
  } else if (size_t(slot) < slots.size() && slots[size_t(slot)] == value) {
    slots[size_t(slot)] = 0;
  }
}

bool WriteMarks::clear() const {
  return unslotted == 0 && std::all_of(slots.begin(), slots.end(), [](uint32_t v) { return v == 0; });
}

MarkBlock readMarkBlock(std::span<const uint8_t> block, WriteMarks& marks) {
  if (block.size() < kMarkBlockSize) return MarkBlock::Foreign;
  block = block.first(kMarkBlockSize);
  static constexpr std::array<uint8_t, kMarkBlockSize> kUnused{};
  const bool empty = std::memcmp(block.data(), kUnused.data(), kMarkBlockSize) == 0;
  if (!empty && (!std::equal(kSignatureBytes.begin(), kSignatureBytes.end(), block.begin() + kSignature) ||
                 os::load_le32(&block[kCheck]) != checkOf(block)))
    return MarkBlock::Foreign;
  marks.unknown = false;
  marks.unslotted = os::load_le32(&block[kUnslotted]);
  for (size_t i = 0; i < kMarkSlots; ++i) marks.slots[i] = os::load_le32(&block[kFirstSlot + 4 * i]);
  marks.keyedLast = {os::load_le32(&block[kKeyedRecord]), os::load_le64(&block[kKeyedFingerprint])};
  return empty ? MarkBlock::Empty : MarkBlock::Ours;
}

void writeMarkBlock(const WriteMarks& marks, std::span<uint8_t> block) {
  if (block.size() < kMarkBlockSize) return;
  block = block.first(kMarkBlockSize);
  std::fill(block.begin(), block.end(), uint8_t(0));
  if (marks.clear() && marks.keyedLast.record == 0) return;
  std::copy(kSignatureBytes.begin(), kSignatureBytes.end(), block.begin() + kSignature);
  os::store_le32(&block[kUnslotted], marks.unslotted);
  for (size_t i = 0; i < kMarkSlots; ++i)
    os::store_le32(&block[kFirstSlot + 4 * i], marks.slots[i]);
  os::store_le32(&block[kKeyedRecord], marks.keyedLast.record);
  os::store_le64(&block[kKeyedFingerprint], marks.keyedLast.fingerprint);
  os::store_le32(&block[kCheck], checkOf(block));
}

}  // namespace mxe::index
