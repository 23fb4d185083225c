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
  if (length - 16 <= 16) {  // 16 to 32
    std::memcpy(to, from, 16);
    std::memcpy(to + length - 16, from + length - 16, 16);
  } else if (length - 33 <= 31) {  // 33 to 64
    std::memcpy(to, from, 32);
    std::memcpy(to + length - 32, from + length - 32, 32);
  } else {
    std::memcpy(to, from, length);
  }
}

}  // namespace mxe::driver
