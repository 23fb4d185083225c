// Opening a table from disk, shared, with and without two tags of one key
// per record: 1,000,000 records on both drivers, ten times as many on CDX,
// and on CDX a copy with another program's bytes in the index file's header,
// which shows what the open's check for tags a killed writer left adds to an
// open. Each table is written once and closed; every iteration opens and
// closes it through the zr_ entry points. A tagged row's `x_plain` is its
// processor time per open over that of the same table without its index
// file, measured in the same run: an open should cost about the same
// whatever the size of the index file. Opens of files nobody changed since
// an open's check found them clean take that check as remembered; the rows
// "checked_anew" change the table's change time before each open, and show
// what the check costs a table's first open in a program (one that finds
// the last record the index file names as keyed).
//
// The rows "folder" open a table of 1,000 records (CDX with two tags, and
// the same without an index file) in a folder of its own (5 files) and
// beside 5,000 other files, as a data folder that keeps years of exchange
// and backup files: an open should cost the same in both. Their opens go
// through one function of their own, so that instructions can be counted
// per open and close: run `valgrind --tool=callgrind
// --toggle-collect='*timedOpenAndClose*' build-release/bin/bench_open
// --benchmark_filter=folder/cdx_two_tags/5000` and divide the collected
// total by the calls of timedOpenAndClose (callgrind_annotate
// --inclusive=yes). Needs both drivers built beside libmxe7.so.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_folder.h"
#include "zr_api.h"

namespace {

enum class Tags { None, Two, TwoForeignHeader };

struct Table {
  int16_t type;
  int32_t records;
};

std::string tableFile(const Table& t, Tags tags) {
  std::string name = t.type == ZR_TABLE_FOX ? "cdx" : "nzr";
  name += "_" + std::to_string(t.records);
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

// Writes the plain table and a copy of it with tags on ID and NAME (and on
// CDX of a million records the copy with another program's header bytes).
bool createTables(const Table& t) {
  const std::string plain = tableFile(t, Tags::None), tagged = tableFile(t, Tags::Two);
  if (zr_CreateNew(plain.c_str(), "BENCH", t.type, 3) <= 0) return false;
  zr_CreateField("ID", "N", 8, 0);
  zr_CreateField("NAME", "C", 30, 0);
  if (zr_CreateExec() == 0) return false;
  char name[32];
  for (int32_t i = 1; i <= t.records; ++i) {
    if (zr_AppendBlank() <= 0) return false;
    zr_PutLong("ID", i);
    std::snprintf(name, sizeof name, "Customer %010u", unsigned(uint32_t(i) * 2654435761u));
    zr_PutString("NAME", name);
  }
  if (zr_Commit() == 0 || zr_Close() == 0) return false;
  std::filesystem::copy_file(plain, tagged, std::filesystem::copy_options::overwrite_existing);
  if (zr_UseEx(tagged.c_str(), "BENCH", ZR_OPEN_EXCLUSIVE, t.type, ZR_COMMIT_NORMAL) <= 0) return false;
  const bool tags = zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr) > 0 &&
                    zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr) > 0;
  if (zr_Close() == 0 || !tags) return false;
  return t.type != ZR_TABLE_FOX || t.records != 1'000'000 ||
         copyWithForeignHeader(tagged, tableFile(t, Tags::TwoForeignHeader));
}

// Lets the files just written stand past a file system's coarsest clock
// grain, as a table at a user's has stood: the open remembers a check that
// found the index file clean only for files whose last change lies further
// back, and files written a moment ago are checked anew at every open.
void letFilesStand() { std::this_thread::sleep_for(std::chrono::milliseconds(3100)); }

bool openAndClose(const std::string& file, int16_t type) {
  return zr_UseEx(file.c_str(), "BENCH", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL) > 0 && zr_Close() != 0;
}

// The opens a row times, apart from those that prepare it, so that a
// profiler can count what lies inside them alone.
[[gnu::noinline]] bool timedOpenAndClose(const std::string& file, int16_t type) { return openAndClose(file, type); }

// Opens each tagged table once, as a user's earlier session has: a tag
// build leaves the index file naming no record as keyed, and the first open
// that finds the keys names it in the file (and writes it there).
bool openedOnceBefore(const Table& t) {
  bool opened = openAndClose(tableFile(t, Tags::Two), t.type);
  if (t.type == ZR_TABLE_FOX && t.records == 1'000'000)
    opened = openAndClose(tableFile(t, Tags::TwoForeignHeader), t.type) && opened;
  return opened;
}

bool tablesWritten(const Table& t) {
  static std::map<std::pair<int16_t, int32_t>, bool> written;
  const auto key = std::make_pair(t.type, t.records);
  auto found = written.find(key);
  if (found == written.end()) {
    found = written.emplace(key, createTables(t) && openedOnceBefore(t)).first;
    letFilesStand();
  }
  return found->second;
}

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Gives the table a new change time, so that its next open finds it changed
// since the check it remembers and checks it anew, as the first open of a
// table in a program does.
void moveChangeTime(const std::string& file) {
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file));
}

enum class Check { Remembered, Anew };

// Processor time of an open and close of `tagged` over that of `plain`, the
// two taken turn about `rounds` times, so that a change of the machine's
// load meets both alike; 0 when an open failed.
double ratioOfOpens(const std::string& tagged, const std::string& plain, int16_t type, int64_t rounds, Check check) {
  double taggedSeconds = 0, plainSeconds = 0;
  for (int64_t i = 0; i < rounds; ++i) {
    if (check == Check::Anew) moveChangeTime(tagged);
    const double start = processSeconds();
    if (!openAndClose(tagged, type)) return 0;
    const double between = processSeconds();
    if (!openAndClose(plain, type)) return 0;
    taggedSeconds += between - start;
    plainSeconds += processSeconds() - between;
  }
  return plainSeconds > 0 ? taggedSeconds / plainSeconds : 0;
}

void BM_OpenShared(benchmark::State& state, Table t, Tags tags, Check check) {
  zr_CloseAll();
  if (!tablesWritten(t)) {
    state.SkipWithError("tables not written");
    return;
  }
  const std::string file = tableFile(t, tags);
  for (auto _ : state) {
    if (check == Check::Anew) {
      state.PauseTiming();
      moveChangeTime(file);
      state.ResumeTiming();
    }
    if (!openAndClose(file, t.type)) state.SkipWithError("table not opened");
  }
  state.counters["records"] = t.records;
  if (tags != Tags::None && state.iterations() > 0) {
    const int64_t rounds = std::max<int64_t>(state.iterations(), 200);
    state.counters["x_plain"] = ratioOfOpens(file, tableFile(t, Tags::None), t.type, rounds, check);
  }
}

// A folder holding the small tables "tagged" (two tags) and "plain" with
// two more files of the table's, and `others` files besides: exchange
// files and backups whose names differ from the table's in their case.
std::filesystem::path folderWith(int others) {
  const std::filesystem::path folder = bench::benchFolder("bench-open") / ("folder_" + std::to_string(others));
  std::filesystem::create_directories(folder);
  const std::string tagged = (folder / "tagged.dbf").string();
  const std::string plain = (folder / "plain.dbf").string();
  if (zr_CreateNew(plain.c_str(), "BENCH", ZR_TABLE_FOX, 2) <= 0) return {};
  zr_CreateField("ID", "N", 8, 0);
  zr_CreateField("NAME", "C", 30, 0);
  if (zr_CreateExec() == 0) return {};
  for (int32_t i = 1; i <= 1000; ++i) {
    if (zr_AppendBlank() <= 0) return {};
    zr_PutLong("ID", i);
    zr_PutString("NAME", ("Customer " + std::to_string(i)).c_str());
  }
  if (zr_Commit() == 0 || zr_Close() == 0) return {};
  std::filesystem::copy_file(plain, tagged);
  if (zr_UseEx(tagged.c_str(), "BENCH", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL) <= 0) return {};
  const bool tags = zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr) > 0 &&
                    zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr) > 0;
  if (zr_Close() == 0 || !tags) return {};
  std::ofstream(folder / "plain.txt") << "export";
  std::ofstream(folder / "tagged.bak") << "backup";
  for (int i = 0; i < others; ++i) {
    const std::string n = std::to_string(100000 + i);
    std::ofstream(folder / ((i % 2 ? "Fragebogen_" : "SICHERUNG_") + n + (i % 3 ? ".SUR" : ".bak"))) << n;
  }
  return folder;
}

void BM_OpenInFolder(benchmark::State& state, Tags tags, int others) {
  zr_CloseAll();
  static std::map<int, std::filesystem::path> folders;
  auto found = folders.find(others);
  if (found == folders.end()) {
    found = folders.emplace(others, folderWith(others)).first;
    letFilesStand();
  }
  if (found->second.empty()) {
    state.SkipWithError("tables not written");
    return;
  }
  const std::string file = (found->second / (tags == Tags::None ? "plain.dbf" : "tagged.dbf")).string();
  // The first open in a program checks the tags and remembers its answer,
  // as a user's first open does: the rows time the opens after it.
  if (!openAndClose(file, ZR_TABLE_FOX)) state.SkipWithError("table not opened");
  for (auto _ : state)
    if (!timedOpenAndClose(file, ZR_TABLE_FOX)) state.SkipWithError("table not opened");
  state.counters["other_files"] = others;
}

constexpr Table kCdx{ZR_TABLE_FOX, 1'000'000};
constexpr Table kCdxTenTimes{ZR_TABLE_FOX, 10'000'000};
constexpr Table kNzr{ZR_TABLE_NZR, 1'000'000};

}  // namespace

BENCHMARK_CAPTURE(BM_OpenShared, cdx_without_tags, kCdx, Tags::None, Check::Remembered)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, cdx_two_tags, kCdx, Tags::Two, Check::Remembered)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, cdx_two_tags_checked_anew, kCdx, Tags::Two, Check::Anew)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, cdx_two_tags_foreign_header, kCdx, Tags::TwoForeignHeader, Check::Remembered)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, cdx_10m_without_tags, kCdxTenTimes, Tags::None, Check::Remembered)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, cdx_10m_two_tags, kCdxTenTimes, Tags::Two, Check::Remembered)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, nzr_without_tags, kNzr, Tags::None, Check::Remembered)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, nzr_two_tags, kNzr, Tags::Two, Check::Remembered)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenShared, nzr_two_tags_checked_anew, kNzr, Tags::Two, Check::Anew)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_OpenInFolder, folder/cdx_two_tags/5, Tags::Two, 5)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenInFolder, folder/cdx_two_tags/5000, Tags::Two, 5000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenInFolder, folder/cdx_without_index/5, Tags::None, 5)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenInFolder, folder/cdx_without_index/5000, Tags::None, 5000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
