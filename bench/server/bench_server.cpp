// Requests over loopback TCP to the stand-in server forwarding to our engine,
// on a table of 10,000 records of 90 bytes: one request's round trip, and a
// whole table read in the blocks a dataset fetches, plain and packed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../engine/bench_folder.h"
#include "engine/mxe_engine.h"
#include "standin_server.h"
#include "table_forwarder.h"
#include "vantor_connection.h"

namespace {

namespace zr = vantor::zr;

// Both checks compare against this count: start() needs the opened table to report exactly this
// many rows, and each pass of readTable must read exactly this many.
constexpr int32_t kRecords = 10'000;
// The number of records asked for per block request, which also sets how many record buffers and
// fetch entries readTable allocates.
constexpr int32_t kFetchCount = 50;

std::filesystem::path folder() { return bench::benchFolder("bench-server"); }

// The table is written only when kunden.dbf is missing. An existing file is reused without
// inspection, so a file with a different record count makes start() fail on its row check.
bool createTable() {
  const std::string file = (folder() / "kunden.dbf").string();
  if (std::filesystem::exists(file)) return true;
  if (!vantor::LoadEngineOnce()) return false;
  if (zr::zr_CreateNew(file.c_str(), "KUNDEN", ZR_TABLE_FOX, 5) <= 0) return false;
  zr::zr_CreateField("NAME", "C", 60, 0);
  zr::zr_CreateField("AMOUNT", "N", 12, 2);
  zr::zr_CreateField("QTY", "N", 8, 0);
  zr::zr_CreateField("BORN", "D", 8, 0);
  zr::zr_CreateField("ACTIVE", "L", 1, 0);
  if (zr::zr_CreateExec() == 0) return false;
  char name[64];
  for (int32_t i = 1; i <= kRecords; ++i) {
    if (zr::zr_AppendBlank() <= 0) return false;
    std::snprintf(name, sizeof name, "Customer %d", i);
    zr::zr_PutString("NAME", name);
    zr::zr_PutDouble("AMOUNT", i * 0.25);
    // BORN and ACTIVE stay blank in every record.
    zr::zr_PutLong("QTY", i % 1000);
  }
  zr::zr_Commit();
  // The table is closed here, so only the forwarder opens it later.
  return zr::zr_Close() != 0;
}

// The server and a logged-in connection with the table open.
struct Session {
  // The server's handler reaches the forwarder through `this`. Declaring the forwarder first means
  // it is destroyed after the server.
  std::unique_ptr<standin::TableForwarder> forwarder;
  std::unique_ptr<standin::StandInServer> server;
  vantor::TVantorConnection connection;
  // This is filled in by vn_QuickUse and sizes every record buffer in readTable.
  int32_t recordSize = 0;

  // Returns false at the first failed step. `packed` turns on compression for the connection.
  bool start(bool packed) {
    if (!createTable()) return false;
    standin::ForwarderSettings settings;
    // The name "DATA" maps to the benchmark folder, which is what the vn_QuickUse call below opens
    // kunden.dbf from.
    settings.databases["DATA"] = folder();
    forwarder = std::make_unique<standin::TableForwarder>(settings);
    server = std::make_unique<standin::StandInServer>(
        [this](standin::ServerSession& s, const standin::RequestFrame& f) { forwarder->handle(s, f); });
    connection.SetHost("127.0.0.1");
    connection.SetPort(server->port());
    connection.SetTriggers(false);
    connection.SetUser("bench");
    connection.SetCompression(packed);
    connection.SetActive(true);
    if (!connection.Logged()) return false;
    int32_t rows, fields, order, error;
    int16_t encrypted;
    std::string message;
    vcl::TIndexDefs defs(nullptr);
    return connection.vn_QuickUse("DATA", "kunden.dbf", 0, 2, rows, fields, recordSize, encrypted, "", false, "", 0,
                                  0, 0, false, false, false, false, false, false, "", 1, order, defs, error,
                                  message) > 0 &&
           rows == kRecords;
  }
  // The connection is deactivated before the server stops.
  ~Session() {
    connection.SetActive(false);
    if (server) server->stop();
  }
};

void BM_RequestRoundTrip(benchmark::State& state) {
  Session session;
  if (!session.start(false)) return state.SkipWithError("cannot serve the table");
  // Each iteration makes one vn_RecNo request over the connection, so the timing is one round
  // trip.
  for (auto _ : state) benchmark::DoNotOptimize(session.connection.vn_RecNo());
}
BENCHMARK(BM_RequestRoundTrip)->Unit(benchmark::kMicrosecond);

void readTable(benchmark::State& state, bool packed) {
  Session session;
  if (!session.start(packed)) return state.SkipWithError("cannot serve the table");
  const size_t size = size_t(session.recordSize);
  // Each list[i].Data points into data[i], so these vectors must not be resized after this.
  std::vector<std::vector<uint8_t>> data(kFetchCount, std::vector<uint8_t>(size));
  std::vector<vantor::FetchList> list(kFetchCount);
  for (size_t i = 0; i < list.size(); ++i) list[i].Data = data[i].data();
  std::vector<uint8_t> buffer(size);
  // When the call returns this value, its count includes one entry more than the records added to
  // `read`, so only count - 1 are counted.
  constexpr int32_t kEndOfFile = 2;
  for (auto _ : state) {
    int32_t read = 0, count = 0, last = 0;
    bool first = true;
    for (;;) {
      // `first` is true only on the first call of a pass. After that, `last` carries the record
      // number of the previous block's final entry.
      const int32_t r = session.connection.vn_MultiTraverseTable(count, first, false, 0, vcl::TGetMode::gmNext,
                                                                 vcl::TGetMode::gmNext, buffer.data(),
                                                                 session.recordSize, kFetchCount, last, list);
      first = false;
      // A block with no entries ends the pass.
      if (count == 0) break;
      const bool atEnd = r == kEndOfFile;
      read += atEnd ? count - 1 : count;
      if (atEnd) break;
      last = list[size_t(count - 1)].RecNum;
    }
    if (read != kRecords) return state.SkipWithError("records missing");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  // With a 90-byte record size, each iteration adds 10,000 × 90 = 900,000 bytes.
  state.SetBytesProcessed(state.iterations() * kRecords * int64_t(size));
}

void BM_ReadTableInBlocks(benchmark::State& state) { readTable(state, false); }
// Differs from the benchmark above only in turning on compression for the connection.
void BM_ReadTableInBlocksPacked(benchmark::State& state) { readTable(state, true); }
BENCHMARK(BM_ReadTableInBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTableInBlocksPacked)->Unit(benchmark::kMillisecond);

}  // namespace
