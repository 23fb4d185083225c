// Our inflate decoder (RFC 1951). It pulls the compressed bytes from a source
// and pushes the expanded bytes to a sink in pieces, keeping only the 32 KB
// history the format needs besides its fixed work areas. Damaged or truncated
// streams are reported, never silently cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "byte_pipe.h"

namespace mxezip {

enum class InflateStatus {
  Ok,          // the final block was decoded
  Truncated,   // the input ended before the final block did
  BadData,     // an invalid block type, code, table or distance
  OutputFull,  // the stream expands to more than the output limit
};

struct InflateResult {
  InflateStatus status = InflateStatus::Ok;
  uint64_t produced = 0;    // bytes given to the sink
  const char* detail = "";  // what was wrong, for messages
};

class Inflater {
 public:
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Expands one raw deflate stream from `in` into `out`. More than `outLimit`
  // bytes end it with OutputFull before the excess reaches the sink. Bytes
  // the source holds after the final block are left unread or ignored.
  InflateResult run(ByteSource& in, ByteSink& out, uint64_t outLimit);

 private:
  class Decoder;
  std::unique_ptr<Decoder> decoder_;
};

// Expands the raw deflate stream in[0, inSize) into out[0, outCapacity).
InflateResult inflateRaw(const uint8_t* in, size_t inSize, uint8_t* out, size_t outCapacity);

}  // namespace mxezip
