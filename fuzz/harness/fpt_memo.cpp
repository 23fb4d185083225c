// Any bytes as the memo file of a known table whose records refer to the
// blocks memos usually start at: every memo is read as text (plain and
// wrapped), as a length and as binary data, then texts and a BLOB are
// written, over old memos and appended, and read back. The driver must
// refuse lengths, sizes and offsets the file cannot hold, never allocate or
// write by them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver_fixture.h"

using namespace fuzz_harness;

namespace {

constexpr int kRecords = 12;
constexpr uint16_t kNotes = 5;
// Where memos start in files of block size 64 (block 8 on) and 512 or more
// (block 1 on), and a few blocks further on.
constexpr uint32_t kBlocks[kRecords] = {8, 9, 10, 11, 12, 16, 1, 2, 3, 24, 40, 64};

// The sample table with record n's memo field pointing at kBlocks[n - 1].
std::vector<uint8_t> tableReferringToBlocks(DriverFixture& fixture) {
  createSampleTable(fixture, "T.DBF", kRecords);
  WORKAREA* area = fixture.open("T.DBF");
  if (!area) std::abort();
  for (int record = 1; record <= kRecords; ++record) {
    fixture.dbf().dbfGo(area, uint32_t(record));
    VALUE value{};
    value.type = MXE_VT_GET;
    fixture.dbf().dbfGetValue(area, kNotes, &value, 0);
    std::vector<uint8_t> image(value.position + 16);
    VALUE whole{};
    whole.data.ptr = image.data();
    fixture.dbf().dbfGetValue(area, 0, &whole, 0);
    const std::string digits = std::to_string(kBlocks[record - 1]);
    std::string field(10 - digits.size(), ' ');
    field += digits;
    std::copy(field.begin(), field.end(), image.begin() + value.position - 1);
    fixture.dbf().dbfPutRec(area, image.data());
    fixture.dbf().dbfFlush(area);
  }
  fixture.close(area);
  return fixture.read("T.DBF");
}

void writeSeeds(DriverFixture& fixture, const std::string& folder) {
  for (int32_t blockSize : {64, 512, 33}) {
    fixture.clear();
    fixture.host().task().memoBlockSize = blockSize;
    createSampleTable(fixture, "T.DBF", kRecords);
    WORKAREA* area = fixture.open("T.DBF");
    if (!area) std::abort();
    for (int record = 1; record <= kRecords; ++record) {
      fixture.dbf().dbfGo(area, uint32_t(record));
      if (record % 3 == 0) {
        std::vector<uint8_t> blob(size_t(record * 11));
        for (size_t i = 0; i < blob.size(); ++i) blob[i] = uint8_t(i * 7 + record);
        VALUE value{};
        value.type = MXE_VT_BLOB;
        value.data.ptr = blob.data();
        value.memoLength = int32_t(blob.size());
        fixture.dbf().dbfPutValue(area, kNotes, &value);
        fixture.dbf().dbfFlush(area);
      } else {
        putField(fixture.dbf(), area, kNotes, std::string(size_t(record * 9), char('a' + record)) + "\r\n\x8D\nEnde");
      }
    }
    fixture.close(area);
    mxe::test::writeFile(folder + "/ours_block" + std::to_string(blockSize), fixture.read("T.FPT"));
  }
  fixture.host().task().memoBlockSize = 64;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const std::string folder = seedFolder(); !folder.empty()) {
    DriverFixture fixture;
    writeSeeds(fixture, folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DriverFixture fixture;
  static const std::vector<uint8_t> table = tableReferringToBlocks(fixture);
  const DRIVERFUNCTABLE& dbf = fixture.dbf();
  fixture.clear();
  fixture.write("T.DBF", table);
  fixture.write("T.FPT", {data, size});
  WORKAREA* area = fixture.open("T.DBF");
  if (!area) std::abort();
  walk(dbf, area, kRecords);
  const std::string longText(300, 'L');
  for (uint32_t record : {1u, 2u, 7u}) {
    dbf.dbfGo(area, record);
    putField(dbf, area, kNotes, record == 2 ? longText : "kurz");
    readRecord(dbf, area);
  }
  dbf.dbfGo(area, 3);
  uint8_t blob[40] = {1, 2, 3};
  VALUE value{};
  value.type = MXE_VT_BLOB;
  value.data.ptr = blob;
  value.memoLength = sizeof blob;
  dbf.dbfPutValue(area, kNotes, &value);
  dbf.dbfFlush(area);
  readRecord(dbf, area);
  fixture.close(area);
  return 0;
}
