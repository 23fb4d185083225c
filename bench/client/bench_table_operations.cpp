// The engine-level operations users wait on, on a table opened shared from
// disk as the questionnaire program opens it: FindKey over a tag (10,000
// seeks of keys spread over 100,000 records) and ExportCSV of all 100,000
// records. Needs the CDX driver built beside libmxe7.so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "../engine/bench_folder.h"
#include "engine/mxe_engine.h"
#include "table/vantor_table.h"

namespace {

using namespace vantor;

constexpr int32_t kRecords = 100'000;
constexpr int32_t kSeeks = 10'000;

// ID C(8) with a tag, NAME C(40), SCORE N(8,2), SEEN D; made once per run.
const std::string& tableFile() {
  // As in the scan benchmark, the table is made once per run, and a failed step leaves an empty
  // path for every caller.
  static const std::string file = [] {
    const std::string path = (bench::benchFolder("bench-table-ops") / "survey.dbf").string();
    if (!LoadEngineOnce()) return std::string();
    zr::zr_ErrorLevel(1);
    zr::zr_SetDateFormat(ZR_DATE_STORED);
    if (zr::zr_CreateNew(path.c_str(), "BENCH", ZR_TABLE_FOX, 4) <= 0) return std::string();
    zr::zr_CreateField("ID", "C", 8, 0);
    zr::zr_CreateField("NAME", "C", 40, 0);
    zr::zr_CreateField("SCORE", "N", 8, 2);
    zr::zr_CreateField("SEEN", "D", 8, 0);
    if (zr::zr_CreateExec() == 0) return std::string();
    char text[64];
    for (int32_t i = 1; i <= kRecords; ++i) {
      if (zr::zr_AppendBlank() <= 0) return std::string();
      // Because 7919 shares no factor with 100,000, the IDs for i = 1 to kRecords cover 00000000
      // to 00099999, each once, in scrambled order. For example, i = 1 gives "00007919" and i =
      // kRecords gives "00000000".
      std::snprintf(text, sizeof text, "%08d", (i * 7919) % kRecords);
      zr::zr_PutString("ID", text);
      // NAME holds a double quote and a comma, characters a CSV writer has to quote, as in Patient
      // "5", ward 5.
      std::snprintf(text, sizeof text, "Patient \"%d\", ward %d", i, i % 40);
      zr::zr_PutString("NAME", text);
      zr::zr_PutDouble("SCORE", (i % 500) * 0.25);
      zr::zr_PutDateString("SEEN", "20240229");
    }
    // The ID tag is made after all records are appended, so it covers every one of them. The code
    // treats a result of 0 or less as failure.
    if (zr::zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr) <= 0) return std::string();
    zr::zr_Commit();
    zr::zr_Close();
    return path;
  }();
  return file;
}

std::unique_ptr<TVantorTable> openShared(const std::string& file, const std::string& indexName) {
  auto table = std::make_unique<TVantorTable>();
  // Splits the path at its last slash: "/tmp/b/survey.dbf" gives folder "/tmp/b/" and table
  // "survey.dbf". With no slash, rfind gives npos, npos + 1 wraps to 0, and the folder is empty.
  table->SetDatabaseName(file.substr(0, file.rfind('/') + 1));
  table->SetTableName(file.substr(file.rfind('/') + 1));
  table->SetIndexName(indexName);
  table->Open();
  return table;
}

void BM_FindKey(benchmark::State& state) {
  const std::string& file = tableFile();
  if (file.empty()) return state.SkipWithError("cannot build the table (is libmxecdx7.so built?)");
  auto table = openShared(file, "ID");
  char key[16];
  for (auto _ : state) {
    int32_t found = 0;
    for (int32_t i = 0; i < kSeeks; ++i) {
      // Seeks keys 3, 13, 23 and so on up to 99993, all below kRecords, so each names an ID the
      // table holds. For example, i = 0 seeks "00000003".
      std::snprintf(key, sizeof key, "%08d", (i * 10 + 3) % kRecords);
      found += table->FindKey(vcl::Variant(std::string(key))) ? 1 : 0;
    }
    if (found != kSeeks) state.SkipWithError("a key was not found");
  }
  state.SetItemsProcessed(state.iterations() * kSeeks);
}
BENCHMARK(BM_FindKey)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportCSV(benchmark::State& state) {
  const std::string& file = tableFile();
  if (file.empty()) return state.SkipWithError("cannot build the table (is libmxecdx7.so built?)");
  auto table = openShared(file, "");
  // The export goes beside the table and is written to the same path on every iteration.
  const std::string out = file.substr(0, file.rfind('/') + 1) + "export.csv";
  for (auto _ : state) table->ExportCSV(out, true, true, false);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ExportCSV)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
