// Packing of payloads into one-entry zip archives and back, through the
// compression library (loaded on first use). Unpacking never grows its
// output past a cap, so a small hostile archive cannot claim a large amount
// of memory.
#pragma once

#include <cstdint>

#include "streams/stream_bytes.h"

namespace vantor {

// Clears `archive` and packs all of `plain` into it. Raises the compression
// library's error (ECompressionError) or ELibraryNotLoaded.
void packPayload(vcl::TMemoryStream& plain, vcl::TMemoryStream& archive);

// Clears `plain` and unpacks `archive` into it. Returns false, with `plain`
// empty, when the library is missing, the body is not an archive or the
// result would exceed `maxSize` bytes.
bool unpackPayload(vcl::TMemoryStream& archive, vcl::TMemoryStream& plain, int64_t maxSize);

}  // namespace vantor
