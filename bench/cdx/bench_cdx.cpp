// Tags of 1,000,000 keys in a temporary file: the bottom-up build from sorted
// keys (60-character and numeric keys), random seeks and one ordered walk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cdx/index/cdx_bag.h"
#include "cdx/index/cdx_tag.h"
#include "cdx/index/cdx_tag_build.h"
#include "core/index/key_encoding.h"
#include "os/file.h"

namespace {

using namespace mxe;

// Both tags are declared with room for this many records, and every build adds records 1 to kKeys,
// each once.
constexpr uint32_t kKeys = 1'000'000;

// Record i's key is zero-padded to ten digits so that byte order matches numeric order and records
// 1 to kKeys come out ascending, as the bottom-up build needs. For i = 42 it is "CUSTOMER
// 0000000042 STREET", 26 characters, then padded with spaces to 60.
std::string charKey(uint32_t i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "CUSTOMER %010u STREET", i);
  std::string key(buf);
  key.resize(60, ' ');
  return key;
}

// One single-tag file in the temporary folder, built once for the seek and walk benchmarks.
// With `inMemory` the pages stay in memory, as they do behind the driver's
// block cache once read; otherwise every page read is a system call.
struct TagFile {
  std::filesystem::path path;
  os::File handle;
  std::unique_ptr<index::PageFile> pages;
  std::unique_ptr<cdx::CdxIndexFile> file;

  TagFile(const char* name, uint16_t keyLength, bool inMemory = false) {
    path = os::temporaryFolder() / name;
    handle = os::File::open(path, os::Access::ReadWrite, os::Share::Exclusive, os::Disposition::CreateOrTruncate);
    if (inMemory)
      pages = std::make_unique<index::MemoryPageFile>(name);
    else
      pages = std::make_unique<index::OsPageFile>(handle);
    file = std::make_unique<cdx::CdxIndexFile>(*pages);
    cdx::TagDefinition def;
    def.keyLength = keyLength;
    def.keyText.assign(1, 'K');  // (assigning "K" trips a false GCC 12 -Wrestrict warning)
    def.maxRecord = kKeys;
    cdx::createSingleTagFile(*file, def);
  }
  // The members are released in reverse order because each refers to the next: the file uses
  // pages, and the pages use the handle. The file on disk is removed only once it is closed.
  ~TagFile() {
    file.reset();
    pages.reset();
    handle.close();
    std::filesystem::remove(path);
  }

  // Adds record i with key keyOf(i) for i from 1 to kKeys, in that order, then makes the finished
  // tree the root of tag 0. keyOf must therefore yield keys in ascending order.
  template <class KeyOf>
  void build(uint16_t keyLength, uint8_t fill, KeyOf keyOf) {
    cdx::TagBuilder builder(*file, 1024, keyLength, fill, kKeys, false);
    for (uint32_t i = 1; i <= kKeys; ++i) builder.add(keyOf(i), i);
    cdx::setTagRoot(*file, 0, builder.finish());
  }
};

// Each call overwrites the same static buffer, so a key must be used before the next call. The
// value rises with i, from -99998.5 at i = 1 to 1,400,000 at i = kKeys, so the keys cross zero.
const uint8_t* numericKey(uint32_t i) {
  static uint8_t key[8];
  index::doubleToKey(key, double(i) * 1.5 - 100000.0);
  return key;
}

void BM_BuildCharacterTag(benchmark::State& state) {
  // The keys are formatted once, outside the timed loop, so only the build is measured.
  std::vector<std::string> keys;
  keys.reserve(kKeys);
  for (uint32_t i = 1; i <= kKeys; ++i) keys.push_back(charKey(i));
  for (auto _ : state) {
    // Each iteration creates, truncates, fills and, on scope exit, removes the file, so creating
    // and removing it are timed along with the build.
    TagFile tag("bench_cdx_char.idx", 60);
    tag.build(60, ' ', [&](uint32_t i) { return reinterpret_cast<const uint8_t*>(keys[i - 1].data()); });
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
BENCHMARK(BM_BuildCharacterTag)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildNumericTag(benchmark::State& state) {
  for (auto _ : state) {
    TagFile tag("bench_cdx_num.idx", 8);
    tag.build(8, 0, numericKey);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
BENCHMARK(BM_BuildNumericTag)->Unit(benchmark::kMillisecond)->Iterations(3);

template <bool Numeric, bool InMemory>
void BM_RandomSeeks(benchmark::State& state) {
  // The tag is built once, before the timed loop. keys stays alive for the seeks, which look up
  // the same strings the build added.
  TagFile file(Numeric ? "bench_cdx_seek_num.idx" : "bench_cdx_seek_char.idx", Numeric ? 8 : 60, InMemory);
  std::vector<std::string> keys;
  if (Numeric) {
    file.build(8, 0, numericKey);
  } else {
    for (uint32_t i = 1; i <= kKeys; ++i) keys.push_back(charKey(i));
    file.build(60, ' ', [&](uint32_t i) { return reinterpret_cast<const uint8_t*>(keys[i - 1].data()); });
  }
  // The fill byte here matches the one the build padded with: 0 for numeric keys, a space for
  // character keys.
  cdx::CdxTag tag(*file.file, 0, Numeric ? 0 : ' ');
  // A fixed seed gives the same seek order on every run. Each r lies in 1 to kKeys and may repeat.
  std::mt19937 rng(7);
  std::vector<uint32_t> order(kKeys);
  for (auto& r : order) r = 1 + rng() % kKeys;
  for (auto _ : state) {
    uint64_t found = 0;
    for (uint32_t r : order) {
      std::span<const uint8_t> key = Numeric ? std::span<const uint8_t>(numericKey(r), 8)
                                             : std::span(reinterpret_cast<const uint8_t*>(keys[r - 1].data()), 60);
      found += tag.seek(key, false) == cdx::SeekResult::Found;
    }
    if (found != kKeys) state.SkipWithError("a key was not found");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
BENCHMARK(BM_RandomSeeks<true, false>)->Name("BM_RandomSeeks/numeric/file")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RandomSeeks<false, false>)->Name("BM_RandomSeeks/character60/file")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RandomSeeks<true, true>)->Name("BM_RandomSeeks/numeric/cached")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RandomSeeks<false, true>)->Name("BM_RandomSeeks/character60/cached")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OrderedSkip(benchmark::State& state) {
  TagFile file("bench_cdx_skip.idx", 60);
  std::vector<std::string> keys;
  for (uint32_t i = 1; i <= kKeys; ++i) keys.push_back(charKey(i));
  file.build(60, ' ', [&](uint32_t i) { return reinterpret_cast<const uint8_t*>(keys[i - 1].data()); });
  cdx::CdxTag tag(*file.file, 0, ' ');
  for (auto _ : state) {
    uint64_t n = 0;
    // goTop and skip(1) return record numbers, and the walk stops at 0. Counting the steps checks
    // that all kKeys records were visited.
    for (uint32_t r = tag.goTop(); r != 0; r = tag.skip(1)) ++n;
    if (n != kKeys) state.SkipWithError("the walk missed keys");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
BENCHMARK(BM_OrderedSkip)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
