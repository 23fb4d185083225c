// The peers of our codec in the benchmark: zlib and libdeflate, each used the
// way a program would use it for the same job (raw deflate, window bits -15).
#pragma once

#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace bench_peers {

inline std::vector<uint8_t> zlibDeflate(const std::vector<uint8_t>& in, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline bool zlibInflate(const std::vector<uint8_t>& in, uint8_t* out, size_t capacity) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out;
  z.avail_out = uInt(capacity);
  const bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
  inflateEnd(&z);
  return ok;
}

inline std::vector<uint8_t> libdeflateDeflate(const std::vector<uint8_t>& in, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, in.size()));
  out.resize(libdeflate_deflate_compress(c, in.data(), in.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

inline bool libdeflateInflate(const uint8_t* in, size_t size, uint8_t* out, size_t capacity) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t produced = 0;
  const bool ok = libdeflate_deflate_decompress(d, in, size, out, capacity, &produced) == LIBDEFLATE_SUCCESS;
  libdeflate_free_decompressor(d);
  return ok && produced == capacity;
}

inline bool libdeflateInflate(const std::vector<uint8_t>& in, uint8_t* out, size_t capacity) {
  return libdeflateInflate(in.data(), in.size(), out, capacity);
}

}  // namespace bench_peers
