// Any bytes as the structural NZR index of a known table. Every order is
// walked both ways, sought, asked for its key numbers and positions, then a
// record's keys change, a record is appended and one deleted, so keys move
// through the damaged tree, and a tag is built into the file beside the
// others. The driver must refuse pages that do not hold together (800) and
// never read or write outside a page or a key.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "nzr_fixture.h"

using namespace fuzz_harness;

namespace {

constexpr int kRecords = 300;

struct Tag {
  const char* name;
  const char* key;
  const char* condition;
  bool descending;
  uint16_t flags;  // 1 unique
};

const Tag kTags[] = {
    {"NAME", "UPPER(NAME)", nullptr, false, 0},
    {"AMOUNT", "AMOUNT", nullptr, false, 0},
    {"BORN", "BORN", nullptr, true, 0},
    {"ACTIVE", "ACTIVE", nullptr, false, 0},
    {"ACTIVENAME", "NAME", "ACTIVE", false, 0},
    {"UNIQUE", "LEFT(NAME,6)", nullptr, false, 1},
    {"LONG", "NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+STR(AMOUNT,10,2)", nullptr, false, 0},
};

bool createTag(DriverFixture& fixture, WORKAREA* area, const Tag& tag) {
  DBORDERCONDINFO condition{tag.condition, tag.descending ? 1 : 0};
  DBORDERCREATEINFO info{};
  info.condition = &condition;
  info.bagName = nullptr;  // the structural bag, T.NZR
  info.tagName = tag.name;
  info.flags = tag.flags;
  info.expression.type = MXE_VT_STRING;
  info.expression.data.ptr = const_cast<char*>(tag.key);
  return fixture.dbf().dbfOrderCreate(area, &info) != 0;
}

void changeRecords(DriverFixture& fixture, WORKAREA* area) {
  // Keys inserted and removed one by one pack leaves otherwise than a build.
  for (int record = 1; record <= kRecords; record += 3) {
    fixture.dbf().dbfGo(area, uint32_t(record));
    putField(fixture.dbf(), area, 1, "Zimmermann " + std::to_string(record % 11));
    putField(fixture.dbf(), area, 2, std::string(size_t(record % 13), 'x'));
  }
}

void writeSeeds(DriverFixture& fixture, const std::string& folder) {
  const std::vector<std::vector<const Tag*>> bags = {
      {&kTags[0], &kTags[1], &kTags[2], &kTags[3], &kTags[4], &kTags[5]}, {&kTags[6]}};
  int number = 0;
  for (const auto& tags : bags) {
    for (bool changed : {false, true}) {
      fixture.clear();
      createNzrSample(fixture, false, kRecords);
      WORKAREA* area = openNzr(fixture, "T.DBF", false);
      if (!area) std::abort();
      for (const Tag* tag : tags)
        if (!createTag(fixture, area, *tag)) std::abort();
      if (changed) changeRecords(fixture, area);
      fixture.close(area);
      mxe::test::writeFile(folder + "/ours_" + (changed ? "changed_" : "built_") + std::to_string(number++),
                           fixture.read("T.NZR"));
    }
  }
}

struct Sample {
  std::vector<uint8_t> table, memo;
};

Sample makeSample(DriverFixture& fixture) {
  fixture.clear();
  createNzrSample(fixture, false, kRecords);
  return {fixture.read("T.DBF"), fixture.read(nzrMemoName(false))};
}

// The orders of the sample table, sought by texts its keys hold and miss.
void visitSampleOrders(const DRIVERFUNCTABLE& dbf, WORKAREA* area) {
  visitOrders(dbf, area, kRecords, {"N", "NAME 42", "", "zzzz", "19700101"});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  writeSeedsWhenAsked(writeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DriverFixture fixture;
  static const Sample sample = makeSample(fixture);
  const DRIVERFUNCTABLE& dbf = fixture.dbf();
  fixture.clear();
  fixture.write("T.DBF", sample.table);
  fixture.write(nzrMemoName(false), sample.memo);
  fixture.write("T.NZR", {data, size});
  WORKAREA* area = openNzr(fixture, "T.DBF", false);
  if (!area) std::abort();
  if (area->orderCount == 0) {
    DBORDERINFO bag{};
    bag.value.type = MXE_VT_STRING;
    bag.value.data.ptr = const_cast<char*>("T.NZR");
    if (!dbf.dbfOrderListAdd(area, &bag)) {
      fixture.close(area);
      return 0;
    }
  }
  visitSampleOrders(dbf, area);
  dbf.dbfGo(area, 5);
  for (uint16_t field = 1; field <= 4; ++field) putField(dbf, area, field, "Zimmermann");
  if (dbf.dbfAppend(area, 0) == 0)
    for (uint16_t field = 1; field <= 4; ++field) putField(dbf, area, field, "Abel");
  dbf.dbfGo(area, 7);
  dbf.dbfDelete(area);
  dbf.dbfFlush(area);
  visitSampleOrders(dbf, area);
  // A new tag goes into the damaged file: pages are taken from its free
  // chain and end offset.
  createTag(fixture, area, Tag{"FRESH", "NAME+DTOS(BORN)", nullptr, false, 0});
  fixture.close(area);
  return 0;
}
