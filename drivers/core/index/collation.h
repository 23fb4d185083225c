// How an order compares keys: unsigned bytes unless the driver supplies its
// host's collation (character keys, OEM tables).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mxe::index {

using KeyCompareFunction = int (*)(void* context, const uint8_t* a, const uint8_t* b, size_t length);

struct Collation {
  KeyCompareFunction compare = nullptr;  // null: unsigned byte comparison
  void* context = nullptr;

  // <0, 0, >0 as a is below, equal to or above b over `length` bytes.
  int operator()(const uint8_t* a, const uint8_t* b, size_t length) const {
    return compare ? compare(context, a, b, length) : std::memcmp(a, b, length);
  }
};

}  // namespace mxe::index
