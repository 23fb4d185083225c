// Any bytes packed at the level the first byte names, then unpacked: the
// library must give back exactly the bytes it packed.
#include <cstdint>
#include <vector>

#include "byte_pipe.h"
#include "deflate.h"
#include "inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int level = 1 + data[0] % 9;
  const std::vector<uint8_t> input(data + 1, data + size);
  std::vector<uint8_t> packed;
  const mxezip::DeflateOutcome outcome = mxezip::DeflateEncoder(level).compress(input.data(), input.size(), packed);
  if (outcome.stored) {
    if (!packed.empty()) __builtin_trap();
    return 0;
  }
  if (outcome.compressedSize != packed.size()) __builtin_trap();
  std::vector<uint8_t> back(input.size());
  const mxezip::InflateResult r = mxezip::inflateRaw(packed.data(), packed.size(), back.data(), back.size());
  if (r.status != mxezip::InflateStatus::Ok || r.produced != input.size() || back != input) __builtin_trap();
  return 0;
}
