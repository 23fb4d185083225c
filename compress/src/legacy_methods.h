// Decoders of the older zip methods: shrunk (1, LZW), reduced (2 to 5,
// follower sets) and imploded (6, Shannon-Fano trees). Each reads at most
// `inSize` bytes from `in`, expands at most `outCapacity` bytes to `out` in
// pieces and returns the count; truncated input throws
// EFatalUnzipError "Premature end of file reached", damaged data throw
// EFatalUnzipError with what was wrong, more output than stated throws
// EBiggerThanUncompressed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_pipe.h"

namespace mxezip {

uint64_t Unshrink(ByteSource& in, uint64_t inSize, ByteSink& out, uint64_t outCapacity);
uint64_t Unreduce(ByteSource& in, uint64_t inSize, ByteSink& out, uint64_t outCapacity, int factor);
uint64_t Explode(ByteSource& in, uint64_t inSize, ByteSink& out, uint64_t outCapacity, uint16_t flags);

}  // namespace mxezip
