// Any bytes as a table file: opened read-write and read-only, every record
// read in every form its fields offer, then a field changed and a record
// appended. The driver must refuse what it cannot read, never read or write
// outside what the header and the file hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver_fixture.h"

using namespace fuzz_harness;

namespace {

void writeSeeds(DriverFixture& fixture, const std::string& folder) {
  createSampleTable(fixture, "SAMPLE.DBF", 12);
  mxe::test::writeFile(folder + "/ours_sample.dbf", fixture.read("SAMPLE.DBF"));
  using Field = mxe::test::DriverHost::Field;
  WORKAREA* wide = fixture.host().create(fixture.path("WIDE.DBF"), "WIDE",
                                         {{"LONGTEXT", MXE_VT_STRING, 0, 300, 0},
                                          {"PRICE", MXE_VT_NUMERIC, 'F', 12, 4},
                                          {"COUNT", 0, 'I', 4, 0},
                                          {"SINCE", MXE_VT_JULIAN, 0, 3, 0},
                                          {"REMARK", 0, 'V', 20, 0}});
  if (!wide) std::abort();
  for (int i = 0; i < 3; ++i) {
    fixture.dbf().dbfAppend(wide, 0);
    for (uint16_t field = 1; field <= 5; ++field) putField(fixture.dbf(), wide, field, std::string(size_t(i * 7 + 3), 'x'));
  }
  fixture.close(wide);
  mxe::test::writeFile(folder + "/ours_wide.dbf", fixture.read("WIDE.DBF"));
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
  const DRIVERFUNCTABLE& dbf = fixture.dbf();
  fixture.clear();
  fixture.write("T.DBF", {data, size});
  if (WORKAREA* area = fixture.open("T.DBF", true)) {
    walk(dbf, area, 40);
    fixture.close(area);
  }
  WORKAREA* area = fixture.open("T.DBF");
  if (!area) return 0;
  walk(dbf, area, 40);
  dbf.dbfGoTop(area);
  uint16_t count = 0;
  dbf.dbfFieldCount(area, &count);
  for (uint16_t field = 1; field <= count && field <= 8; ++field) putField(dbf, area, field, "fuzz");
  if (dbf.dbfAppend(area, 0) == 0) {
    for (uint16_t field = 1; field <= count && field <= 8; ++field) putField(dbf, area, field, "appended");
    readRecord(dbf, area);
  }
  fixture.close(area);
  return 0;
}
