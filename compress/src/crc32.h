// CRC-32 of zip entries: reflected polynomial 0xEDB88320. The running value
// starts at 0xFFFFFFFF and the stored CRC is its complement.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mxezip {

// Continues a running CRC (not complemented) over `size` bytes.
uint32_t crc32Update(uint32_t running, const uint8_t* data, size_t size);

// The stored CRC of a whole buffer.
inline uint32_t crc32Of(const uint8_t* data, size_t size) { return ~crc32Update(0xFFFFFFFFu, data, size); }

// The 256-entry table; the traditional zip encryption uses it too.
const uint32_t* crc32Table();

}  // namespace mxezip
