// Decoders of the older zip methods: shrunk (1, LZW), reduced (2 to 5,
// follower sets) and imploded (6, Shannon-Fano trees). Each expands at most
// `outCapacity` bytes and returns the count; truncated input throws
// EFatalUnzipError "Premature end of file reached", damaged data throw
// EFatalUnzipError with what was wrong, more output than stated throws
// EBiggerThanUncompressed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mxezip {

size_t Unshrink(const uint8_t* in, size_t inSize, uint8_t* out, size_t outCapacity);
size_t Unreduce(const uint8_t* in, size_t inSize, uint8_t* out, size_t outCapacity, int factor);
size_t Explode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outCapacity, uint16_t flags);

}  // namespace mxezip
