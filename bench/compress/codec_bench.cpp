// Our deflate and inflate against zlib's and libdeflate's on 64 MB of mixed
// data (table-record text, prose, random bytes), at levels 1, 6 and 9:
// throughput in MB/s of input (deflate) or output (inflate), and the
// compressed size in percent of the input.
#include <benchmark/benchmark.h>

#include "deflate.h"
#include "inflate.h"
#include "peers.h"
#include "test_data.h"

namespace {

const std::vector<uint8_t>& corpus() {
  static const std::vector<uint8_t> data = compress_test::mixedData(64u << 20);
  return data;
}

void report(benchmark::State& state, size_t packed) {
  // Throughput counts the corpus size once per iteration: input for deflate, output for inflate.
  // For example, 10 iterations count 671,088,640 bytes.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus().size()));
  // Uses only the last iteration's packed size. For example, 20 MB packed from 64 MB gives 31.25.
  state.counters["ratio_pct"] = 100.0 * double(packed) / double(corpus().size());
}

void BM_DeflateOurs(benchmark::State& state) {
  // Starts at the input size, so a run with no iterations reports a ratio of 100.
  size_t packed = corpus().size();  // built before the clock runs
  for (auto _ : state) {
    // A fresh vector, reserved to the input size, so the allocation is inside the timed loop and
    // the output never has to grow while it is written.
    std::vector<uint8_t> out;
    out.reserve(corpus().size());
    // A new encoder is built each iteration at the level in the first argument, so its setup is
    // timed with the compression.
    mxezip::DeflateEncoder(int(state.range(0))).compress(corpus().data(), corpus().size(), out);
    packed = out.size();
  }
  report(state, packed);
}

void BM_DeflateZlib(benchmark::State& state) {
  size_t packed = corpus().size();
  // zlibPack allocates its own buffer of deflateBound's size on every call, so that allocation is
  // timed too.
  for (auto _ : state) packed = bench_peers::zlibPack(corpus(), int(state.range(0))).size;
  report(state, packed);
}

void BM_DeflateLibdeflate(benchmark::State& state) {
  size_t packed = corpus().size();
  for (auto _ : state) packed = bench_peers::libdeflatePack(corpus(), int(state.range(0))).size;
  report(state, packed);
}

// One kind of data at a time (0 table records, 1 prose, 2 random bytes), so
// that a change shows where it gains or loses; level in the second argument.
const std::vector<uint8_t>& kindCorpus(int64_t kind) {
  // All three kinds are generated on the first call and kept. The sizes are 8 MB, 8 MB and 4 MB,
  // so each kind's ratio and throughput are relative to its own size.
  static const std::vector<uint8_t> data[3] = {compress_test::tableRecords(8u << 20, 3),
                                               compress_test::proseText(8u << 20, 4),
                                               compress_test::randomBytes(4u << 20, 5)};
  // The kind must be 0, 1 or 2. The registrations below pass only those values.
  return data[kind];
}

void reportKind(benchmark::State& state, size_t packed) {
  // For kind 2 this is 4,194,304 bytes counted per iteration.
  const size_t size = kindCorpus(state.range(0)).size();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  state.counters["ratio_pct"] = 100.0 * double(packed) / double(size);
}

void BM_DeflateKindOurs(benchmark::State& state) {
  const std::vector<uint8_t>& data = kindCorpus(state.range(0));
  size_t packed = data.size();
  for (auto _ : state) {
    std::vector<uint8_t> out;
    out.reserve(data.size());
    mxezip::DeflateEncoder(int(state.range(1))).compress(data.data(), data.size(), out);
    packed = out.size();
  }
  reportKind(state, packed);
}

void BM_DeflateKindZlib(benchmark::State& state) {
  const std::vector<uint8_t>& data = kindCorpus(state.range(0));
  size_t packed = data.size();
  for (auto _ : state) packed = bench_peers::zlibPack(data, int(state.range(1))).size;
  reportKind(state, packed);
}

void BM_DeflateKindLibdeflate(benchmark::State& state) {
  const std::vector<uint8_t>& data = kindCorpus(state.range(0));
  size_t packed = data.size();
  for (auto _ : state) packed = bench_peers::libdeflatePack(data, int(state.range(1))).size;
  reportKind(state, packed);
}

// Every inflate expands the same stream, zlib's at the level.
void BM_InflateOurs(benchmark::State& state) {
  // The stream is compressed before the loop, so only decoding is timed. The output buffer is
  // sized to the exact original length.
  const std::vector<uint8_t> packed = bench_peers::zlibDeflate(corpus(), int(state.range(0)));
  std::vector<uint8_t> out(corpus().size());
  // The inflater is reused across iterations. The source and sink are rebuilt each time, so every
  // run reads from the stream's start and writes from the front of out.
  mxezip::Inflater inflater;
  for (auto _ : state) {
    mxezip::MemorySource source(packed.data(), packed.size());
    mxezip::BufferSink sink(out.data());
    if (inflater.run(source, sink, out.size()).status != mxezip::InflateStatus::Ok)
      state.SkipWithError("inflate failed");
  }
  // Passes the compressed stream's size, so ratio_pct is that of zlib's stream at the level.
  report(state, packed.size());
}

void BM_InflateZlib(benchmark::State& state) {
  const std::vector<uint8_t> packed = bench_peers::zlibDeflate(corpus(), int(state.range(0)));
  std::vector<uint8_t> out(corpus().size());
  for (auto _ : state)
    if (!bench_peers::zlibInflate(packed, out.data(), out.size())) state.SkipWithError("inflate failed");
  report(state, packed.size());
}

void BM_InflateLibdeflate(benchmark::State& state) {
  const std::vector<uint8_t> packed = bench_peers::zlibDeflate(corpus(), int(state.range(0)));
  std::vector<uint8_t> out(corpus().size());
  for (auto _ : state)
    if (!bench_peers::libdeflateInflate(packed, out.data(), out.size())) state.SkipWithError("inflate failed");
  report(state, packed.size());
}

}  // namespace

// Times wall-clock time, and the argument is the compression level.
BENCHMARK(BM_DeflateOurs)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeflateZlib)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeflateLibdeflate)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
// Gives three runs, kinds 0, 1 and 2, all at level 6.
BENCHMARK(BM_DeflateKindOurs)->ArgsProduct({{0, 1, 2}, {6}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeflateKindZlib)->ArgsProduct({{0, 1, 2}, {6}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeflateKindLibdeflate)->ArgsProduct({{0, 1, 2}, {6}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InflateOurs)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InflateZlib)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InflateLibdeflate)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
