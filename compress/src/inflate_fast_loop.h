// The hot loop of inflate: decodes the symbols of a Huffman block while the
// input holds more than the longest symbol takes and the output has room for
// the longest match with the overrun of its word copies, so that it checks
// neither per symbol. The caller finishes the block near either end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "inflate_tables.h"

namespace mxezip {

// Bytes the loop may read from its input position, and write from its output
// position, in one round.
constexpr size_t kFastLoopInputMargin = 32;
constexpr size_t kFastLoopOutputMargin = 320;

// The bit reader and the output position the loop takes over and gives back.
// `in` points past the bytes whose bits are counted in `left`; bits above
// `left` in `bits` are either zero or the next bytes of the input.
struct FastLoopState {
  const uint8_t* in;
  uint8_t* out;
  uint64_t bits;
  unsigned left;
};

enum class FastLoopEnd {
  Room,                // input or output came too near its end
  EndOfBlock,          // the block's end code was taken
  BadLiteralLength,    // a literal/length code the table does not know
  BadDistanceCode,     // a distance code the table does not know
  DistanceTooFarBack,  // a match reaches before `start`
};

// Decodes while `in` < `inLimit` and `out` < `outLimit`; the caller keeps the
// margins above behind both limits. Matches may reach back to `start`.
FastLoopEnd decodeFast(FastLoopState& s, const inflate_tables::BlockTables& t, const uint8_t* inLimit,
                       uint8_t* outLimit, const uint8_t* start);

}  // namespace mxezip
