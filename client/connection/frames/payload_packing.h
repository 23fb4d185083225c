// Packing of payloads into one-entry zip archives and back, through the
// compression library (loaded on first use), under the entry name the two
// sides agreed on. The library keeps one entry name for the whole process,
// so each call sets it and packs or unpacks while no other thread does.
// Unpacking never grows its output past a cap, so a small hostile archive
// cannot claim a large amount of memory.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "streams/stream_bytes.h"

namespace vantor {

// The entry name both sides use until the server is told another.
inline constexpr char kDefaultPackName[] = "Quorbin";

// A packed body that does not give back a payload: it is no archive, it is
// damaged, it unpacks beyond the cap, or it holds nothing under the entry
// name (no side packs an empty payload, so an archive that yields nothing
// was packed under another name).
class EPayloadNotUnpacked : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Clears `archive` and packs all of `plain` into it under `entryName`.
// Raises the compression library's error (ECompressionError) or
// ELibraryNotLoaded.
void packPayload(vcl::TMemoryStream& plain, vcl::TMemoryStream& archive, const std::string& entryName);

// Clears `plain` and unpacks the entry `entryName` of `archive` into it, at
// most `maxSize` bytes. Raises EPayloadNotUnpacked, with `plain` empty, when
// that gives no payload; the message never names the entry.
void unpackPayload(vcl::TMemoryStream& archive, vcl::TMemoryStream& plain, int64_t maxSize,
                   const std::string& entryName);

}  // namespace vantor
