// Our deflate compressor (RFC 1951): a fast variant at levels 1 to 3 and a
// lazy-matching variant at levels 4 to 9, with 32 KB hash chains over a 15-bit
// hash, blocks of up to 32767 symbols and a choice of stored, fixed or dynamic
// coding per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mxezip {

struct DeflateOutcome {
  // True when the whole input is better kept as it is: the entry is then
  // stored (method 0) and `out` stays empty.
  bool stored = false;
  // 1 when the first block looks like text, 0 when it looks binary.
  uint16_t internalAttributes = 1;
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

  // Compresses data[0, size) into a complete raw deflate stream appended to `out`.
  DeflateOutcome compress(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mxezip
