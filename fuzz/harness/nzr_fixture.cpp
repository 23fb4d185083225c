/*
 * Builds and opens NZR tables for the harnesses and finds the NOTES field inside a raw table
 * image. openNzr and createNzrSample both take a fresh work area from newNzrArea, which marks it
 * for DBT or ZMT memos before the driver opens or creates the table. On failure, openNzr closes
 * the area again so that its slot is free. notesField works only on bytes: it reads the dBASE
 * header and record lengths from the image and adds the widths of the sample's fields.
 */
#include "nzr_fixture.h"

#include "os/endian.h"

namespace fuzz_harness {

namespace {

WORKAREA* newNzrArea(DriverFixture& fixture, bool dbt) {
  // Slots are searched from 1; the loop stops at the first slot that holds no area.
  uint16_t number = 1;
  while (fixture.host().task().areas[number].area) ++number;
  WORKAREA* area = fixture.host().newArea(number);
  area->dbtMemos = dbt ? 1 : 0;
  return area;
}

}  // namespace

WORKAREA* openNzr(DriverFixture& fixture, const std::string& name, bool dbt) {
  WORKAREA* area = newNzrArea(fixture, dbt);
  const std::string path = fixture.path(name);
  DBOPENINFO info{area->areaNumber, path.c_str(), "FUZZ", 0, 0};
  // A refused open still closes the area, so the next call gets the same slot back.
  if (fixture.dbf().dbfOpen(area, &info)) return area;
  fixture.close(area);
  return nullptr;
}

void createNzrSample(DriverFixture& fixture, bool dbt, int records) {
  const DRIVERFUNCTABLE& dbf = fixture.dbf();
  WORKAREA* area = newNzrArea(fixture, dbt);
  const std::string path = fixture.path("T.DBF");
  DBOPENINFO info{area->areaNumber, path.c_str(), "SAMPLE", 0, 0};
  const DBFIELDINFO fields[] = {{"NAME", MXE_VT_STRING, 0, 12, 0},
                                {"AMOUNT", MXE_VT_NUMERIC, 'N', 10, 2},
                                {"BORN", MXE_VT_JULIAN, 0, 8, 0},
                                {"ACTIVE", MXE_VT_LOGICAL, 0, 1, 0},
                                {"NOTES", MXE_VT_MEMO, 0, 10, 0}};
  // The sample must exist for every harness, so any refusal while defining or creating it traps
  // instead of returning.
  if (!dbf.dbfNew(area, &info) || !dbf.dbfSetFieldExtent(area, int16_t(std::size(fields)))) __builtin_trap();
  for (DBFIELDINFO field : fields)
    if (dbf.dbfAddField(area, &field) != 0) __builtin_trap();
  if (!dbf.dbfCreate(area)) __builtin_trap();
  for (int i = 0; i < records; ++i) {
    if (dbf.dbfAppend(area, 0) != 0) __builtin_trap();
    // 7919 scatters names against record order: i=1 gives "Name 919", i=2 gives "Name 838".
    const std::string text = "Name " + std::to_string(i * 7919 % 1000);
    putField(dbf, area, 1, text);
    VALUE amount{};
    amount.type = MXE_VT_DOUBLE;
    // Amounts run from -50 up: i=0 gives -50, i=3 gives 111/4-50 = -22.25.
    amount.data.d = double((i * 37) % 1000) / 4 - 50;
    dbf.dbfPutValue(area, 2, &amount);
    VALUE born{};
    born.type = MXE_VT_JULIAN;
    // Each record is born 97 days after the one before.
    born.data.i32 = 2440588 + i * 97;
    dbf.dbfPutValue(area, 3, &born);
    putField(dbf, area, 4, text);
    // Only even records get a memo: i=2 gives "Name 838", 74 'd's and " Ende", 87 bytes.
    if (i % 2 == 0) putField(dbf, area, 5, text + std::string(size_t(i * 37 % 700), 'd') + " Ende");
    dbf.dbfFlush(area);
  }
  fixture.close(area);
}

uint8_t* notesField(std::vector<uint8_t>& table, int record) {
  // Fewer than 12 bytes cannot hold the two 16-bit lengths at offsets 8 and 10.
  if (table.size() < 12) return nullptr;
  const size_t header = os::load_le16(table.data() + 8);
  const size_t length = os::load_le16(table.data() + 10);
  // Skips the deletion flag and then NAME 12, AMOUNT 10, BORN 8 and ACTIVE 1; with a header of 200
  // and records of 42 bytes, record 3 gives 200+84+32 = 316.
  const size_t offset = header + size_t(record - 1) * length + 1 + 12 + 10 + 8 + 1;
  return offset + 10 <= table.size() ? table.data() + offset : nullptr;
}

}  // namespace fuzz_harness
