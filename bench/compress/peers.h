// The peers of our codec in the benchmark: zlib and libdeflate, each used the
// way a program would use it for the same job (raw deflate, window bits -15).
#pragma once

#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace bench_peers {

// A packed stream in a buffer that was not filled before the codec wrote
// it: like our encoder's reserved output, only the bytes written cost the
// system pages, so that no side pays for clearing memory it never uses.
struct Packed {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
};

inline Packed zlibPack(const std::vector<uint8_t>& in, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  const size_t bound = deflateBound(&z, uLong(in.size()));
  Packed out{std::unique_ptr<uint8_t[]>(new uint8_t[bound]), 0};
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.bytes.get();
  z.avail_out = uInt(bound);
  deflate(&z, Z_FINISH);
  out.size = z.total_out;
  deflateEnd(&z);
  return out;
}

inline std::vector<uint8_t> zlibDeflate(const std::vector<uint8_t>& in, int level) {
  const Packed packed = zlibPack(in, level);
  return {packed.bytes.get(), packed.bytes.get() + packed.size};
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

inline Packed libdeflatePack(const std::vector<uint8_t>& in, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  const size_t bound = libdeflate_deflate_compress_bound(c, in.size());
  Packed out{std::unique_ptr<uint8_t[]>(new uint8_t[bound]), 0};
  out.size = libdeflate_deflate_compress(c, in.data(), in.size(), out.bytes.get(), bound);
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
