#include "legacy_methods.h"

#include "zip_errors.h"

namespace mxezip {

size_t Unshrink(const uint8_t*, size_t, uint8_t*, size_t) { throw EUnknownCompressionMethod("Unknown Compression Method"); }
size_t Unreduce(const uint8_t*, size_t, uint8_t*, size_t, int) { throw EUnknownCompressionMethod("Unknown Compression Method"); }
size_t Explode(const uint8_t*, size_t, uint8_t*, size_t, uint16_t) { throw EUnknownCompressionMethod("Unknown Compression Method"); }

}  // namespace mxezip
