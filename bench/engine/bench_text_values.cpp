// Values put as text into number, date and logical fields, appends from a
// comma-delimited text file, and appends and field writes on a table with a
// password, a million records each through the zr_ entry points on an
// exclusive table of five fields (C, two N, D, L). Needs the CDX driver built
// beside libmxe7.so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench_folder.h"
#include "customer_table.h"
#include "zr_api.h"

namespace {

constexpr int32_t kRecords = 1'000'000;
constexpr const char* kPassword = "geheim";

std::filesystem::path benchFolder() { return bench::benchFolder("bench-text-values"); }

// The table, created anew and opened for exclusive use (a freshly created
// table stays on an uncached handle).
bool openNewTable(const std::string& file) {
  return bench::createCustomerTable(file) && zr_Close() != 0 &&
         zr_Use(file.c_str(), "BENCH", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX) > 0;
}

// Every value of every record as text.
bool fillAsText(int32_t records) {
  char name[64], amount[32], qty[16];
  for (int32_t i = 1; i <= records; ++i) {
    if (zr_AppendBlank() <= 0) return false;
    std::snprintf(name, sizeof name, "Customer %d", i);
    std::snprintf(amount, sizeof amount, "%d.%02d", i / 4, i % 4 * 25);
    std::snprintf(qty, sizeof qty, "%d", i % 1000);
    if (zr_PutString("NAME", name) == 0 || zr_PutString("AMOUNT", amount) == 0 || zr_PutString("QTY", qty) == 0 ||
        zr_PutString("BORN", "20240229") == 0 || zr_PutString("ACTIVE", (i & 1) != 0 ? "T" : "F") == 0)
      return false;
  }
  return zr_Commit() != 0;
}

void setUp() {
  zr_ErrorLevel(1);
  zr_SetDateFormat(ZR_DATE_STORED);
}

template <class Body>
void runOnNewTable(benchmark::State& state, const char* name, Body&& body) {
  setUp();
  const std::string file = (benchFolder() / name).string();
  for (auto _ : state) {
    state.PauseTiming();
    if (!openNewTable(file)) {
      state.SkipWithError("cannot create the table (is libmxecdx7.so built?)");
      return;
    }
    state.ResumeTiming();
    if (!body()) {
      state.SkipWithError("the run failed");
      return;
    }
    state.PauseTiming();
    zr_Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_AppendTextValues(benchmark::State& state) {
  runOnNewTable(state, "text.dbf", [] { return fillAsText(kRecords); });
}
BENCHMARK(BM_AppendTextValues)->Unit(benchmark::kMillisecond)->Iterations(1);

// A million lines of five comma-delimited values into the table.
void BM_AppendFromCommaDelimited(benchmark::State& state) {
  const std::string text = (benchFolder() / "in.txt").string();
  {
    std::ofstream out(text, std::ios::binary);
    for (int32_t i = 1; i <= kRecords; ++i)
      out << "\"Customer " << i << "\"," << i / 4 << '.' << i % 4 * 25 << ',' << i % 1000 << ",20240229,"
          << ((i & 1) != 0 ? 'T' : 'F') << "\r\n";
  }
  runOnNewTable(state, "from.dbf", [&] { return zr_AppendFrom(text.c_str(), 21, nullptr) != 0; });
}
BENCHMARK(BM_AppendFromCommaDelimited)->Unit(benchmark::kMillisecond)->Iterations(1);

// Appends with a password set: every record is scrambled, and every write
// asks whether the password decodes the table.
void BM_AppendProtected(benchmark::State& state) {
  runOnNewTable(state, "protected.dbf", [] { return zr_SetPassword(kPassword) != 0 && bench::fillCustomers(kRecords); });
}
BENCHMARK(BM_AppendProtected)->Unit(benchmark::kMillisecond)->Iterations(1);

// A field of every record of a protected table written again, the table
// opened anew with its password: the first write checks the password
// against the stored records.
void BM_RewriteProtected(benchmark::State& state) {
  setUp();
  const std::string file = (benchFolder() / "rewrite.dbf").string();
  if (!openNewTable(file) || zr_SetPassword(kPassword) == 0 || !bench::fillCustomers(kRecords) || zr_Close() == 0) {
    state.SkipWithError("cannot build the table (is libmxecdx7.so built?)");
    return;
  }
  for (auto _ : state) {
    if (zr_Use(file.c_str(), "BENCH", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX) <= 0 || zr_SetPassword(kPassword) == 0) {
      state.SkipWithError("cannot open the table");
      return;
    }
    char name[64];
    int32_t n = 0;
    for (zr_GoTop(); zr_Eof() == 0; zr_Skip(1)) {
      std::snprintf(name, sizeof name, "Kunde %d", ++n);
      zr_PutString("NAME", name);
    }
    if (zr_Commit() == 0 || zr_Close() == 0 || n != kRecords) state.SkipWithError("the rewrite failed");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RewriteProtected)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
