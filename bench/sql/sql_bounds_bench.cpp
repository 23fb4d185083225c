// Statements that would exhaust the process, run through libmxesql7.so's
// exports as a caller runs them, at the query's default memory limit:
// - a three-table join whose rows multiply to 10^12 (10,000 records, one
//   key value), which must end with the memory-limit error;
// - a WHERE with an IN list of 1,000,000 values (6.9 MB of text), and one of
//   100,000, which must give the right rows or, when the list costs more
//   than the limit, end with the memory-limit error while it is read.
// Each runs once per iteration; the counters give the CPU seconds of the
// statement, the growth of the process's peak resident memory it caused, and
// whether it ended as it must.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "engine/mxe_engine.h"
#include "statement_bench.h"

namespace {

namespace zr = vantor::zr;

constexpr int kRecords = 10000;

struct BoundsData : sql_bench::PreparedFolder {
  BoundsData() : PreparedFolder("/tmp/mxesql-bounds-XXXXXX") {
    if (!vantor::LoadEngineOnce()) return;
    const std::string path = folder + "/t.dbf";
    zr::zr_CreateNew(path.c_str(), "T", 2, 3);
    zr::zr_CreateField("ID", "N", 6, 0);
    zr::zr_CreateField("NAME", "C", 8, 0);
    zr::zr_CreateField("K", "N", 1, 0);
    zr::zr_CreateExec();
    for (int i = 1; i <= kRecords; ++i) {
      zr::zr_AppendBlank();
      zr::zr_PutLong("ID", i);
      zr::zr_PutString("NAME", ("n" + std::to_string(i % 100)).c_str());
      zr::zr_PutLong("K", 1);
    }
    zr::zr_Commit();
    zr::zr_Close();
    prepare();
  }
};

BoundsData& data() {
  static BoundsData d;
  return d;
}

using sql_bench::cpuSeconds;
using sql_bench::peakResidentMB;

struct Ended {
  bool opened = false;
  int32_t records = 0;
  std::string error;
};

Ended open(int32_t query, const std::string& sql) {
  Ended ended;
  int32_t fields = 0, size = 0;
  char error[2048] = {};
  ended.opened = vantor::sql::dll_sql_OpenSQL(query, sql.c_str(), &ended.records, &fields, &size, error, sizeof error) == 0;
  ended.error = error;
  return ended;
}

void measure(benchmark::State& state, const std::string& sql, bool (*asItMust)(const Ended&)) {
  BoundsData& d = data();
  if (!d.ready) return state.SkipWithError("the engine or the SQL library did not load");
  const double peakBefore = peakResidentMB();
  double cpu = 0;
  bool right = true;
  for (auto _ : state) {
    const double start = cpuSeconds();
    const Ended ended = open(d.query, sql);
    cpu = cpuSeconds() - start;
    right = right && asItMust(ended);
  }
  state.counters["cpu_s"] = cpu;
  state.counters["peak_rss_growth_MB"] = peakResidentMB() - peakBefore;
  state.counters["ended_right"] = right ? 1 : 0;
  if (!right) state.SkipWithError("the statement did not end as it must");
}

void BM_JoinOf10To12RowsAtTheDefaultLimit(benchmark::State& state) {
  measure(state, "SELECT a.ID, b.ID, c.NAME FROM t a JOIN t b ON a.K = b.K JOIN t c ON b.K = c.K",
          [](const Ended& e) { return !e.opened && e.error.find("memory limit of 128 MB") != std::string::npos; });
}
BENCHMARK(BM_JoinOf10To12RowsAtTheDefaultLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

// The argument is the number of values: a tenth of them beside all of them
// shows whether the cost grows with the text alone.
void BM_InList(benchmark::State& state) {
  std::string sql = "SELECT ID FROM t WHERE ID IN (";
  for (int64_t i = 0; i < state.range(0); ++i) sql += (i ? "," : "") + std::to_string(i);
  sql += ")";
  measure(state, sql, [](const Ended& e) {
    return e.opened ? e.records == kRecords : e.error.find("memory limit of 128 MB") != std::string::npos;
  });
  state.counters["text_MB"] = double(sql.size()) / 1e6;
}
BENCHMARK(BM_InList)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
