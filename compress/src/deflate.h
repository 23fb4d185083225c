// Our deflate compressor (RFC 1951): a fast variant at levels 1 to 3 and a
// lazy-matching variant at levels 4 to 9, with 32 KB hash chains over a 15-bit
// hash (of three bytes for the fast levels, four for the lazy ones) in a 64 KB
// window that slides by 32 KB, blocks of up to 16383 symbols and a choice of
// stored, fixed or dynamic coding per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "byte_pipe.h"

namespace mxezip {

struct DeflateOutcome {
  // True when the whole input is better kept as it is: the entry is then
  // stored (method 0) and `out` stays empty.
  bool stored = false;
  // 1 when the first block looks like text, 0 when it looks binary.
  uint16_t internalAttributes = 1;
  // Bytes given to the sink.
  uint64_t compressedSize = 0;
};

// The general-purpose flags a deflated entry carries for its level.
uint16_t deflateFlagsForLevel(int level);

class DeflateEncoder {
 public:
  // Refuses (std::invalid_argument) levels outside 1 to 9.
  explicit DeflateEncoder(int level);
  ~DeflateEncoder();
  DeflateEncoder(const DeflateEncoder&) = delete;
  DeflateEncoder& operator=(const DeflateEncoder&) = delete;

  // Compresses everything `in` holds into a complete raw deflate stream
  // given to `out` in pieces; the work areas are fixed, whatever the size.
  // When the outcome is `stored`, nothing was given to `out`.
  DeflateOutcome compress(ByteSource& in, ByteSink& out);
  // The same for bytes in memory, appended to `out`.
  DeflateOutcome compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mxezip
