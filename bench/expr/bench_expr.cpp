// A five-term filter (comparisons, AND/OR, UPPER, SUBSTR, a date function)
// evaluated on 1,000,000 records. The records are put into the fixture
// table's record buffer one after the other, as a skip would leave them, so
// the figure is the evaluator's own cost per record.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "area/table_area.h"
#include "expr_test_host.h"

namespace {

using mxe::expr_test::ExprHost;

constexpr int kRecords = 1000000;
constexpr const char* kFilter =
    "UPPER(SUBSTR(NAME, 1, 3)) = 'MIL' .AND. AMOUNT > 100 .OR. YEAR(BORN) >= 1990 .AND. ACTIVE "
    ".AND. CITY <> 'Paris'";

// Record images in the fixture's layout: NAME C10, CITY C8, AMOUNT N8.2, QTY N5, BORN D8, ACTIVE L1.
std::vector<char> makeRecords(size_t recordLength) {
  static const char* const names[] = {"Miller", "milton", "Smith", "Mills", "Baker", "Zed"};
  static const char* const cities[] = {"Berlin", "Paris", "Rome", "Madrid"};
  std::vector<char> images(size_t(kRecords) * recordLength, ' ');
  char field[64];
  for (int i = 0; i < kRecords; ++i) {
    char* r = images.data() + size_t(i) * recordLength;
    std::string image = " ";
    std::snprintf(field, sizeof field, "%-10s%-8s%8.2f%5d%04d%02d%02d%c", names[i % 6], cities[i % 4],
                  double(i % 20000) / 100.0, i % 1000, 1950 + i % 60, 1 + i % 12, 1 + i % 28, (i % 3) ? 'T' : 'F');
    image += field;
    std::memcpy(r, image.data(), std::min(image.size(), recordLength));
  }
  return images;
}

void BM_FilterOverMillionRecords(benchmark::State& state) {
  ExprHost host;
  WORKAREA* area = host.createFixture();
  mxe::driver::TableArea* table = mxe::driver::tableOf(area);
  const size_t length = table->recordLength;
  const std::vector<char> records = makeRecords(length);
  uint8_t* code = mxe::expr::exprCompile(&host.task(), kFilter);
  if (!code) {
    state.SkipWithError("the filter does not compile");
    return;
  }
  int64_t passed = 0;
  for (auto _ : state) {
    passed = 0;
    for (int i = 0; i < kRecords; ++i) {
      std::memcpy(table->record, records.data() + size_t(i) * length, length);
      table->recNo = i + 1;
      table->recordRead = true;
      const uint8_t* result = mxe::expr::exprExecute(&host.task(), code);
      passed += result && result[0];
    }
    benchmark::DoNotOptimize(passed);
  }
  state.counters["passed"] = double(passed);
  state.SetItemsProcessed(state.iterations() * kRecords);
  mxe::expr::releaseCodeBlock(code);
}
BENCHMARK(BM_FilterOverMillionRecords)->Unit(benchmark::kMillisecond);

}  // namespace
