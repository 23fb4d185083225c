// The exports end to end, as callers use them: an archive in a caller's
// stream unpacked into another, and a stream packed into an archive. Beside
// them zlib and libdeflate doing the same unpack job (read the archive from
// the stream, expand the entry, check its CRC, write the bytes to the
// destination stream), and libdeflate the same pack job, each the way a
// program would use it. Then the peak memory of both exports on a 200 MB
// entry, above what the caller holds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "chunked_stream.h"
#include "memory_stream.h"
#include "os/endian.h"
#include "peak_memory.h"
#include "peers.h"
#include "test_data.h"

namespace {

using bench_streams::ChunkedStream;
using compress_test::MemoryStream;

const std::vector<uint8_t>& corpus() {
  static const std::vector<uint8_t> data = compress_test::mixedData(64u << 20);
  return data;
}

std::vector<uint8_t> archiveAt(const std::vector<uint8_t>& data, int level) {
  SetCompressionLevel(level, nullptr);
  MemoryStream source(data), archive;
  CompressStream(source.stream(), archive.stream(), nullptr);
  SetCompressionLevel(1, nullptr);
  return archive.bytes();
}

// Where the only entry's data lie, from its local header.
struct Entry {
  int64_t dataOffset;
  uint32_t crc, compressed, uncompressed;
};

Entry readLocalHeader(MxeStream* s) {
  uint8_t h[30];
  s->seek(s->self, 0, 0);
  s->read(s->self, h, 30);
  return {30 + os::load_le16(h + 26) + os::load_le16(h + 28), os::load_le32(h + 14), os::load_le32(h + 18),
          os::load_le32(h + 22)};
}

// zlib streams: the archive is read in 64 KB pieces, the bytes expanded
// into a 256 KB buffer and written out piece by piece.
bool zlibUnpack(MxeStream* source, MxeStream* dest) {
  const Entry e = readLocalHeader(source);
  source->seek(source->self, e.dataOffset, 0);
  dest->set_size(dest->self, 0);
  std::vector<uint8_t> in(65536), out(262144);
  z_stream z{};
  inflateInit2(&z, -15);
  uLong crc = crc32(0, nullptr, 0);
  uint32_t left = e.compressed;
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (z.avail_in == 0 && left > 0) {
      const int64_t n = source->read(source->self, in.data(), std::min<int64_t>(left, int64_t(in.size())));
      left -= uint32_t(n);
      z.next_in = in.data();
      z.avail_in = uInt(n);
    }
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    rc = inflate(&z, Z_NO_FLUSH);
    const size_t produced = out.size() - z.avail_out;
    crc = crc32(crc, out.data(), uInt(produced));
    dest->write(dest->self, out.data(), int64_t(produced));
  }
  inflateEnd(&z);
  dest->seek(dest->self, 0, 0);
  return rc == Z_STREAM_END && crc == e.crc;
}

// libdeflate wants the whole input and output in memory: the archive's data
// are read at once, expanded into a buffer of the stated size and written.
// The buffers are kept from one unpack to the next, as a program that
// unpacks again and again would keep them.
bool libdeflateUnpack(MxeStream* source, MxeStream* dest) {
  static std::unique_ptr<uint8_t[]> in, out;
  static size_t inRoom = 0, outRoom = 0;
  const Entry e = readLocalHeader(source);
  source->seek(source->self, e.dataOffset, 0);
  dest->set_size(dest->self, 0);
  if (inRoom < e.compressed) in.reset(new uint8_t[inRoom = e.compressed]);
  if (outRoom < e.uncompressed) out.reset(new uint8_t[outRoom = e.uncompressed]);
  source->read(source->self, in.get(), int64_t(e.compressed));
  if (!bench_peers::libdeflateInflate(in.get(), e.compressed, out.get(), e.uncompressed)) return false;
  if (libdeflate_crc32(0, out.get(), e.uncompressed) != e.crc) return false;
  dest->write(dest->self, out.get(), int64_t(e.uncompressed));
  dest->seek(dest->self, 0, 0);
  return true;
}

// The archive and the destination are the same streams in every round, each
// unpack starting from the archive's first byte, so that every contender
// writes into memory it already holds.
template <typename Unpack>
void runUnpack(benchmark::State& state, Unpack unpack) {
  MemoryStream source(archiveAt(corpus(), int(state.range(0))));
  ChunkedStream dest;
  unpack(source.stream(), dest.stream());
  for (auto _ : state)
    if (!unpack(source.stream(), dest.stream()) || dest.bytes() != int64_t(corpus().size()))
      state.SkipWithError("unpack failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus().size()));
}

void BM_UnpackOurs(benchmark::State& state) {
  runUnpack(state, [](MxeStream* s, MxeStream* d) { return UnCompressStream(s, d, nullptr) == 0; });
}
void BM_UnpackZlib(benchmark::State& state) { runUnpack(state, zlibUnpack); }
void BM_UnpackLibdeflate(benchmark::State& state) { runUnpack(state, libdeflateUnpack); }

// libdeflate packing: the source is read at once, its CRC taken, its bytes
// deflated into a buffer of the bound's size and written between a local
// header and a one-entry directory, the buffers kept from one pack to the
// next as for its unpack.
bool libdeflatePack(MxeStream* source, MxeStream* archive, int level) {
  static std::unique_ptr<uint8_t[]> in, out;
  static size_t inRoom = 0, outRoom = 0;
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  const size_t size = size_t(source->size(source->self));
  const size_t bound = libdeflate_deflate_compress_bound(c, size);
  if (inRoom < size) in.reset(new uint8_t[inRoom = size]);
  if (outRoom < bound) out.reset(new uint8_t[outRoom = bound]);
  source->seek(source->self, 0, 0);
  const bool read = source->read(source->self, in.get(), int64_t(size)) == int64_t(size);
  const uint32_t crc = libdeflate_crc32(0, in.get(), size);
  const size_t packed = libdeflate_deflate_compress(c, in.get(), size, out.get(), bound);
  libdeflate_free_compressor(c);
  uint8_t local[30] = {0x50, 0x4B, 0x03, 0x04, 20, 0, 0, 0, 8, 0};
  os::store_le32(local + 14, crc);
  os::store_le32(local + 18, uint32_t(packed));
  os::store_le32(local + 22, uint32_t(size));
  uint8_t central[46] = {0x50, 0x4B, 0x01, 0x02, 20, 0, 20, 0, 0, 0, 8, 0};
  std::memcpy(central + 16, local + 14, 12);
  uint8_t end[22] = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 1, 0, 1, 0};
  os::store_le32(end + 12, sizeof central);
  os::store_le32(end + 16, uint32_t(sizeof local + packed));
  archive->write(archive->self, local, sizeof local);
  archive->write(archive->self, out.get(), int64_t(packed));
  archive->write(archive->self, central, sizeof central);
  archive->write(archive->self, end, sizeof end);
  return read && packed != 0;
}

// Every pack reads the caller's source stream, which exists before the
// clock runs, into a fresh archive stream, as a caller packing into a new
// stream would. A first pack outside the clock lets each contender set up
// what it keeps from one pack to the next.
template <typename Pack>
void runPack(benchmark::State& state, Pack pack) {
  MemoryStream source(corpus());
  {
    ChunkedStream archive;
    pack(source.stream(), archive.stream());
  }
  int64_t packed = 0;
  for (auto _ : state) {
    ChunkedStream archive;
    if (!pack(source.stream(), archive.stream())) state.SkipWithError("pack failed");
    packed = archive.bytes();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus().size()));
  state.counters["ratio_pct"] = 100.0 * double(packed) / double(corpus().size());
}

void BM_PackOurs(benchmark::State& state) {
  SetCompressionLevel(int32_t(state.range(0)), nullptr);
  runPack(state, [](MxeStream* s, MxeStream* a) { return CompressStream(s, a, nullptr) == 0; });
  SetCompressionLevel(1, nullptr);
}

void BM_PackLibdeflate(benchmark::State& state) {
  const int level = int(state.range(0));
  runPack(state, [level](MxeStream* s, MxeStream* a) { return libdeflatePack(s, a, level); });
}

// Peak memory of the exports on a 200 MB entry: what the call adds to the
// resident size at its worst, less the bytes it leaves in the caller's
// destination stream. The source is the caller's before the call.
const std::vector<uint8_t>& bigEntry() {
  static const std::vector<uint8_t> data = compress_test::mixedData(200u << 20);
  return data;
}

void reportPeak(benchmark::State& state, int64_t peak, int64_t output) {
  state.counters["peak_MB_above_output"] = double(peak - output) / double(1 << 20);
  state.counters["output_MB"] = double(output) / double(1 << 20);
}

void BM_PeakMemoryPack200MB(benchmark::State& state) {
  SetCompressionLevel(int32_t(state.range(0)), nullptr);
  int64_t peak = 0, output = 0;
  for (auto _ : state) {
    MemoryStream source(bigEntry());
    ChunkedStream archive;
    peak = bench_memory::peakAbove([&] {
      if (CompressStream(source.stream(), archive.stream(), nullptr) != 0) state.SkipWithError("pack failed");
    });
    output = archive.bytes();
  }
  SetCompressionLevel(1, nullptr);
  reportPeak(state, peak, output);
}

void BM_PeakMemoryUnpack200MB(benchmark::State& state) {
  const std::vector<uint8_t> archive = archiveAt(bigEntry(), int(state.range(0)));
  int64_t peak = 0, output = 0;
  for (auto _ : state) {
    MemoryStream source(archive);
    ChunkedStream dest;
    peak = bench_memory::peakAbove([&] {
      if (UnCompressStream(source.stream(), dest.stream(), nullptr) != 0) state.SkipWithError("unpack failed");
    });
    output = dest.bytes();
  }
  reportPeak(state, peak, output);
}

}  // namespace

BENCHMARK(BM_UnpackOurs)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnpackZlib)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnpackLibdeflate)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackOurs)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackLibdeflate)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeakMemoryPack200MB)->Arg(6)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeakMemoryUnpack200MB)->Arg(6)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
