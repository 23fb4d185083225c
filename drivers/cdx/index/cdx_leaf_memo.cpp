#include "cdx/index/cdx_leaf_memo.h"

#include <utility>

namespace mxe::cdx {

namespace {
// A table of 16 slots at first, doubled while more than half of them are
// taken, up to 4096: a small tag keeps a small table, a tree of a few
// thousand leaves one slot per leaf.
constexpr size_t kFirstSlots = 16;
constexpr size_t kMostSlots = 4096;
// Past this much memory for the decoded keys of one tag every decoding is
// dropped, and the memo starts over.
constexpr size_t kMostBytes = size_t(8) << 20;
}  // namespace

LeafMemo::Slot& LeafMemo::slotFor(uint32_t offset) {
  return slots_[size_t(offset / kPageSize) & (slots_.size() - 1)];
}

void LeafMemo::release(Slot& slot, bool keepDecoder) {
  if (slot.stamp != 0) --used_;
  slot.stamp = 0;
  bytes_ -= slot.bytes;
  slot.bytes = 0;
  // The decoder in use stays whatever happens: the tag reads its keys.
  if (!keepDecoder && slot.leaf.get() != last_) slot.leaf.reset();
}

void LeafMemo::grow() {
  const size_t size = slots_.size();
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size * 2));
  for (Slot& slot : old) {
    if (!slot.leaf) continue;
    Slot& to = slotFor(slot.offset);
    // Two leaves of the old table meet in one new slot: the one in use, else the first, stays.
    if (to.leaf && slot.leaf.get() != last_) {
      release(slot, false);
      continue;
    }
    if (to.leaf) release(to, false);
    to = std::move(slot);
  }
}

LeafDecoder& LeafMemo::load(uint32_t offset, uint64_t stamp, std::span<const uint8_t> page, size_t keyLength,
                            uint8_t fill, std::string_view where, bool& kept) {
  if (slots_.empty()) slots_.resize(kFirstSlots);
  Slot* slot = &slotFor(offset);
  if (stamp != 0 && slot->stamp == stamp && slot->offset == offset) {
    kept = true;
    last_ = slot->leaf.get();
    return *last_;
  }
  kept = false;
  if (slot->stamp != 0 && slot->offset != offset && used_ * 2 > slots_.size() && slots_.size() < kMostSlots) {
    grow();
    slot = &slotFor(offset);
  }
  // The slot's decoder is loaded anew: its buffers serve the new leaf.
  release(*slot, true);
  if (!slot->leaf) slot->leaf = std::make_unique<LeafDecoder>();
  LeafDecoder& leaf = *slot->leaf;
  slot->offset = offset;
  leaf.load(page, keyLength, fill, where, offset);
  last_ = &leaf;
  if (stamp != 0) {
    slot->stamp = stamp;
    ++used_;
    // The load sized the buffers for every key of the leaf.
    slot->bytes = leaf.memoryBytes();
    bytes_ += slot->bytes;
    if (bytes_ > kMostBytes) forget();
  }
  return leaf;
}

void LeafMemo::forget() {
  for (Slot& slot : slots_) release(slot, false);
}

}  // namespace mxe::cdx
