// Where each key's run starts in a list of keys sorted so that equal keys
// stand together: a flat table of 8-byte slots, each holding part of the
// key's hash and the position of the run's first key. A join looks up one
// key per outer record, right after the system call that read that record,
// which leaves the caches and page translations cold: a lookup here costs
// one slot and the key it names, where a node-based map walks three
// pointers before it compares a key.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace mxesql {

class KeyRunTable {
 public:
  // `keyAt(i)` is the key at position i, for i below `count`.
  template <class KeyAt>
  void Build(size_t count, KeyAt keyAt) {
    size_t capacity = 16;
    while (capacity < 2 * count) capacity *= 2;  // at most half full: short probes
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    std::string_view previous;
    for (size_t i = 0; i < count; ++i) {
      const std::string_view key = keyAt(i);
      if (i > 0 && key == previous) continue;  // inside a run: its start is in
      previous = key;
      const uint64_t hash = hashOf(key);
      const uint32_t tag = tagOf(hash);
      for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
        Slot& slot = slots_[at];
        if (slot.position < 0) {
          slot = Slot{tag, static_cast<int32_t>(i)};
          break;
        }
        // The same key further on, apart from its run: the first one stays.
        if (slot.tag == tag && keyAt(static_cast<size_t>(slot.position)) == key) break;
      }
    }
  }

  // The position of the first key equal to `key`, or -1.
  template <class KeyAt>
  int32_t Find(std::string_view key, KeyAt keyAt) const {
    if (slots_.empty()) return -1;
    const uint64_t hash = hashOf(key);
    const uint32_t tag = tagOf(hash);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot slot = slots_[at];
      if (slot.position < 0) return -1;
      if (slot.tag == tag && keyAt(static_cast<size_t>(slot.position)) == key) return slot.position;
    }
  }

 private:
  struct Slot {
    uint32_t tag = 0;
    int32_t position = -1;  // -1: empty
  };

  static uint64_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
  // The hash's high half: the slot comes from its low bits.
  static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

}  // namespace mxesql
