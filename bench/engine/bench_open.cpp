// Opening a 1,000,000-record table from disk, shared, with and without two
// tags of one key per record, on both drivers, and on CDX with another
// program's bytes in the index file's header: what the open's check for
// tags a killed writer left adds to an open. Each table is written once and
// closed; every iteration opens and closes it through the zr_ entry points.
// Needs both drivers built beside libmxe7.so.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "zr_api.h"

namespace {

constexpr int32_t kRecords = 1'000'000;

enum class Tags { None, Two, TwoForeignHeader };

std::string tableFile(int16_t type, Tags tags) {
  std::string name = type == ZR_TABLE_FOX ? "cdx" : "nzr";
  name += tags == Tags::None ? "_plain.dbf" : tags == Tags::Two ? "_tagged.dbf" : "_foreign.dbf";
  return (bench::benchFolder("bench-open") / name).string();
}

// Another xBase program keeps its header length, page length and signature
// in bytes 16 to 23 of a CDX file's first block (and the lengths in every
// tag header): our open must neither take them for write marks nor fall
// back to counting keys for them.
bool copyWithForeignHeader(const std::string& tagged, const std::string& foreign) {
  std::filesystem::copy_file(tagged, foreign, std::filesystem::copy_options::overwrite_existing);
  const std::filesystem::path from = std::filesystem::path(tagged).replace_extension(".cdx");
  const std::filesystem::path to = std::filesystem::path(foreign).replace_extension(".cdx");
  std::ifstream in(from, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() < 3 * 512) return false;
  const char header[] = {0x00, 0x04, 0x00, 0x02, 0x52, 0x43, 0x48, 0x42};
  std::copy(header, header + 8, bytes.begin() + 16);
  for (size_t tag = 3 * 512; tag + 512 <= bytes.size(); tag += 512)
    if (static_cast<uint8_t>(bytes[tag + 14]) == 0x60) std::copy(header, header + 4, bytes.begin() + ptrdiff_t(tag) + 16);
  std::ofstream(to, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  return true;
}

// Writes the plain table and a copy of it with tags on ID and NAME.
bool createTables(int16_t type) {
  const std::string plain = tableFile(type, Tags::None), tagged = tableFile(type, Tags::Two);
  if (zr_CreateNew(plain.c_str(), "BENCH", type, 3) <= 0) return false;
  zr_CreateField("ID", "N", 8, 0);
  zr_CreateField("NAME", "C", 30, 0);
  if (zr_CreateExec() == 0) return false;
  char name[32];
  for (int32_t i = 1; i <= kRecords; ++i) {
    if (zr_AppendBlank() <= 0) return false;
    zr_PutLong("ID", i);
    std::snprintf(name, sizeof name, "Customer %010u", unsigned(uint32_t(i) * 2654435761u));
    zr_PutString("NAME", name);
  }
  if (zr_Commit() == 0 || zr_Close() == 0) return false;
  std::filesystem::copy_file(plain, tagged, std::filesystem::copy_options::overwrite_existing);
  if (zr_UseEx(tagged.c_str(), "BENCH", ZR_OPEN_EXCLUSIVE, type, ZR_COMMIT_NORMAL) <= 0) return false;
  const bool tags = zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr) > 0 &&
                    zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr) > 0;
  if (zr_Close() == 0 || !tags) return false;
  return type != ZR_TABLE_FOX || copyWithForeignHeader(tagged, tableFile(type, Tags::TwoForeignHeader));
}

void BM_OpenShared(benchmark::State& state, int16_t type, Tags tags) {
  static bool cdx = false, nzr = false;
  bool& written = type == ZR_TABLE_FOX ? cdx : nzr;
  zr_CloseAll();
  if (!written) written = createTables(type);
  if (!written) {
    state.SkipWithError("tables not written");
    return;
  }
  const std::string file = tableFile(type, tags);
  for (auto _ : state) {
    if (zr_UseEx(file.c_str(), "BENCH", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL) <= 0 || zr_Close() == 0)
      state.SkipWithError("table not opened");
  }
  state.counters["records"] = kRecords;
}

}  // namespace

BENCHMARK_CAPTURE(BM_OpenShared, cdx_without_tags, ZR_TABLE_FOX, Tags::None)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, cdx_two_tags, ZR_TABLE_FOX, Tags::Two)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, cdx_two_tags_foreign_header, ZR_TABLE_FOX, Tags::TwoForeignHeader)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, nzr_without_tags, ZR_TABLE_NZR, Tags::None)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, nzr_two_tags, ZR_TABLE_NZR, Tags::Two)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
