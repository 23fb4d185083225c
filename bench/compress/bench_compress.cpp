// Our deflate and inflate against zlib's on 64 MB of mixed data (table-record
// text, prose, random bytes), at levels 1, 6 and 9: throughput in MB/s of
// input (deflate) or output (inflate), and the compressed size as a ratio.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "deflate.h"
#include "inflate.h"
#include "memory_stream.h"
#include "test_data.h"

namespace {

const std::vector<uint8_t>& corpus() {
  // Built once on first use and shared by every benchmark, so all of them work on the same 64 MiB.
  static const std::vector<uint8_t> data = compress_test::mixedData(64u << 20);
  return data;
}

std::vector<uint8_t> zlibDeflate(const std::vector<uint8_t>& in, int level) {
  z_stream z{};
  // Negative window bits make zlib write raw deflate with no zlib header or checksum, the form
  // inflateRaw reads. A memLevel of 8 is zlib's default.
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound is zlib's worst-case output size, so a single deflate call with Z_FINISH fits the
  // whole stream; total_out then trims the buffer.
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

std::vector<uint8_t> ourDeflate(const std::vector<uint8_t>& in, int level) {
  std::vector<uint8_t> out;
  mxezip::DeflateEncoder(level).compress(in.data(), in.size(), out);
  return out;
}

void report(benchmark::State& state, size_t packed) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus().size()));
  // ratio_pct is the packed size over the input size, in percent: 16 MiB packed from 64 MiB
  // reports 25.
  state.counters["ratio_pct"] = 100.0 * double(packed) / double(corpus().size());
}

void BM_DeflateOurs(benchmark::State& state) {
  size_t packed = corpus().size();  // built before the clock runs
  for (auto _ : state) packed = ourDeflate(corpus(), int(state.range(0))).size();
  report(state, packed);
}

void BM_DeflateZlib(benchmark::State& state) {
  size_t packed = corpus().size();
  for (auto _ : state) packed = zlibDeflate(corpus(), int(state.range(0))).size();
  report(state, packed);
}

void BM_InflateOurs(benchmark::State& state) {
  // Both inflaters decode the same zlib-made stream, so this pair compares decoders only. The
  // output buffer is sized exactly and allocated outside the timed loop.
  const std::vector<uint8_t> packed = zlibDeflate(corpus(), int(state.range(0)));
  std::vector<uint8_t> out(corpus().size());
  for (auto _ : state) {
    const mxezip::InflateResult r = mxezip::inflateRaw(packed.data(), packed.size(), out.data(), out.size());
    if (r.status != mxezip::InflateStatus::Ok) state.SkipWithError("inflate failed");
  }
  report(state, packed.size());
}

void BM_InflateZlib(benchmark::State& state) {
  const std::vector<uint8_t> packed = zlibDeflate(corpus(), int(state.range(0)));
  std::vector<uint8_t> out(corpus().size());
  for (auto _ : state) {
    // Stream setup and teardown sit inside the loop, so zlib's init and end calls are timed on
    // every pass.
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // Because avail_out is exactly the corpus size, Z_STREAM_END comes back only when the stream
    // decodes completely in this single call.
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&z);
  }
  report(state, packed.size());
}

// The whole export path: archive in, archive out, CRC and copies included.
void BM_ExportsRoundTrip(benchmark::State& state) {
  // The level is set once, before the timed loop, from the benchmark's argument.
  SetCompressionLevel(int32_t(state.range(0)), nullptr);
  size_t packed = corpus().size();
  for (auto _ : state) {
    compress_test::MemoryStream src(corpus()), arc, back;
    CompressStream(src.stream(), arc.stream(), nullptr);
    packed = arc.bytes().size();
    UnCompressStream(arc.stream(), back.stream(), nullptr);
    // The round trip counts as failed when the restored length differs from the corpus length.
    if (back.bytes().size() != corpus().size()) state.SkipWithError("round trip failed");
  }
  report(state, packed);
}

}  // namespace

// UseRealTime reports wall-clock time, and each level given in Arg becomes a separate run with
// state.range(0) set to it.
BENCHMARK(BM_DeflateOurs)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeflateZlib)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InflateOurs)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InflateZlib)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportsRoundTrip)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
