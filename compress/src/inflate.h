// Our inflate decoder (RFC 1951) for whole buffers: the compressed bytes are in
// memory and the expanded bytes go to a buffer whose size the caller bounds.
// Damaged or truncated streams are reported, never silently cut short.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mxezip {

enum class InflateStatus {
  Ok,          // the final block was decoded
  Truncated,   // the input ended before the final block did
  BadData,     // an invalid block type, code, table or distance
  OutputFull,  // the stream expands to more than the output buffer holds
};

struct InflateResult {
  InflateStatus status = InflateStatus::Ok;
  size_t consumed = 0;   // input bytes used up to the end of the final block
  size_t produced = 0;   // output bytes written
  const char* detail = "";  // what was wrong, for messages
};

// Expands the raw deflate stream in[0, inSize) into out[0, outCapacity).
InflateResult inflateRaw(const uint8_t* in, size_t inSize, uint8_t* out, size_t outCapacity);

}  // namespace mxezip
