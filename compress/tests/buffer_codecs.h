// The library's stream-based units in buffer form, for tests that build
// archives and compressed data in memory: each runs the real unit over an
// in-memory stream.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "byte_pipe.h"
#include "legacy_methods.h"
#include "memory_stream.h"
#include "stream_io.h"
#include "zip_reader.h"
#include "zip_writer.h"

namespace compress_test {

inline std::vector<uint8_t> PackStreamEntry(const uint8_t* data, size_t size, const std::string& name, int level) {
  MemoryStream source(std::vector<uint8_t>(data, data + size)), archive;
  mxezip::CallerStream in(source.stream()), out(archive.stream());
  mxezip::PackStreamEntry(in, out, name, level);
  return archive.bytes();
}

inline mxezip::ZipDirectory LoadDirectory(const std::vector<uint8_t>& archive) {
  MemoryStream source(archive);
  mxezip::CallerStream in(source.stream());
  return mxezip::LoadDirectory(in);
}

// Appends what the chosen entries expand to; on failure `out` is unchanged.
inline size_t UnpackEntriesToBuffer(const std::vector<uint8_t>& archive, const std::string& pattern, uint64_t limit,
                                    std::vector<uint8_t>& out) {
  MemoryStream source(archive), dest(out);
  mxezip::CallerStream in(source.stream()), to(dest.stream());
  to.seek(int64_t(out.size()));
  const size_t count = mxezip::UnpackEntriesToStream(in, to, pattern, limit);
  out = dest.bytes();
  return count;
}

using mxezip::BufferSink;

inline size_t Unshrink(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity) {
  mxezip::MemorySource source(in, inSize);
  BufferSink sink(out);
  return size_t(mxezip::Unshrink(source, inSize, sink, capacity));
}

inline size_t Unreduce(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity, int factor) {
  mxezip::MemorySource source(in, inSize);
  BufferSink sink(out);
  return size_t(mxezip::Unreduce(source, inSize, sink, capacity, factor));
}

inline size_t Explode(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity, uint16_t flags) {
  mxezip::MemorySource source(in, inSize);
  BufferSink sink(out);
  return size_t(mxezip::Explode(source, inSize, sink, capacity, flags));
}

}  // namespace compress_test
