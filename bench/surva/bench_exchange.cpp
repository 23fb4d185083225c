// Reading hostile exchange files at the size cap (4 MB), as the import
// does: a packet of 1,006 fields and some 690,000 empty rows, one of 95,000
// fields, and one row of 50,000 attributes. Time and peak memory must grow
// with the text, not with fields times rows or attributes squared.
#include <benchmark/benchmark.h>

#include <string>

#include "../compress/peak_memory.h"
#include "exchange/exchange_file.h"
#include "exchange/packet_xml.h"

namespace {

std::string fieldList(int count, const char* prefix) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "<FIELD attrname=\"" + std::string(prefix) + std::to_string(i) + "\" fieldtype=\"i4\"/>";
  }
  return text;
}

std::string packet(const std::string& fields, const std::string& rows) {
  return "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields +
         "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

std::string emptyRows() {
  std::string head = packet(fieldList(1006, "F"), "");
  std::string rows;
  while (head.size() + rows.size() + 6 <= surva::kMaxExchangeFileSize) rows += "<ROW/>";
  return packet(fieldList(1006, "F"), rows);
}

std::string manyFields() { return packet(fieldList(95'000, "F"), ""); }

std::string wideRow() {
  std::string row = "<ROW";
  for (int i = 0; i < 50'000; ++i) row += " a" + std::to_string(i) + "=\"1\"";
  return packet(fieldList(50'000, "a"), row + "/>");
}

void readPacket(benchmark::State& state, std::string (*make)()) {
  const std::string bytes = make();
  int64_t peak = 0;
  for (auto _ : state) {
    peak = bench_memory::peakAbove([&] { benchmark::DoNotOptimize(surva::readDataPacket(bytes).records.size()); });
  }
  state.counters["file_MB"] = double(bytes.size()) / (1 << 20);
  state.counters["peak_MB"] = double(peak) / (1 << 20);
}

BENCHMARK_CAPTURE(readPacket, empty_rows, emptyRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(readPacket, many_fields, manyFields)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(readPacket, wide_row, wideRow)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
