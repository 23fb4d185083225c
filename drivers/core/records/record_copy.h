// Copying a record image: a walk copies every record it reads, out of its
// run and out to the host, and most records are short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mxe::driver {

// Copies `length` bytes from `from` to `to` (which do not overlap). A record
// of 16 to 64 bytes is copied as blocks of 16 bytes from both ends, which
// overlap, without a call.
inline void copyRecordImage(uint8_t* to, const uint8_t* from, size_t length) {
  if (length - 16 > 48) {
    std::memcpy(to, from, length);
    return;
  }
  std::memcpy(to, from, 16);
  std::memcpy(to + length - 16, from + length - 16, 16);
  if (length > 32) {
    std::memcpy(to + 16, from + 16, 16);
    std::memcpy(to + length - 32, from + length - 32, 16);
  }
}

}  // namespace mxe::driver
