// Any bytes as the index file of a known table: compound (.CDX, opened as
// the table's structural index) or single-tag (.IDX), as INDEX_EXTENSION
// says. Every order is walked both ways, sought, asked for its key numbers
// and positions, and then a record's keys are changed and a record appended,
// so keys move through the damaged tree. The driver must refuse what does
// not hold together, never read or write outside a node or a key.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver_fixture.h"

#ifndef INDEX_EXTENSION
#error "INDEX_EXTENSION names the kind of index file: \".CDX\" or \".IDX\""
#endif

using namespace fuzz_harness;

namespace {

constexpr bool kCompound = std::string_view(INDEX_EXTENSION) == ".CDX";
constexpr int kRecords = 300;
const std::string kBag = std::string("T") + INDEX_EXTENSION;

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
    {"BORN", "BORN", nullptr, false, 0},
    {"ACTIVE", "ACTIVE", nullptr, false, 0},
    {"MIXED", "DTOS(BORN)+NAME", nullptr, true, 0},
    {"ACTIVENAME", "NAME", "ACTIVE", false, 0},
    {"UNIQUE", "LEFT(NAME,4)", nullptr, false, 1},
    {"LONG", "NAME+NAME+NAME+NAME+NAME+NAME+STR(AMOUNT,10,2)", nullptr, false, 0},
};

bool createTag(DriverFixture& fixture, WORKAREA* area, const std::string& bag, const Tag& tag) {
  DBORDERCONDINFO condition{tag.condition, tag.descending ? 1 : 0};
  DBORDERCREATEINFO info{};
  info.condition = &condition;
  info.bagName = bag.c_str();
  info.tagName = kCompound ? tag.name : nullptr;
  info.flags = tag.flags;
  info.expression.type = MXE_VT_STRING;
  info.expression.data.ptr = const_cast<char*>(tag.key);
  return fixture.dbf().dbfOrderCreate(area, &info) != 0;
}

void writeSeeds(DriverFixture& fixture, const std::string& folder) {
  createSampleTable(fixture, "T.DBF", kRecords);
  const std::string prefix = folder + "/ours_";
  std::vector<std::vector<const Tag*>> bags;
  if (kCompound) {
    bags.push_back({});
    for (const Tag& tag : kTags) bags.back().push_back(&tag);
    bags.push_back({&kTags[7]});
  } else {
    for (const Tag& tag : kTags) bags.push_back({&tag});
  }
  int number = 0;
  for (const auto& tags : bags) {
    for (bool changed : {false, true}) {
      const std::string bag = "B" + std::to_string(number) + INDEX_EXTENSION;
      WORKAREA* area = fixture.open("T.DBF");
      if (!area) std::abort();
      for (const Tag* tag : tags)
        if (!createTag(fixture, area, bag, *tag)) std::abort();
      if (changed) {
        // Keys inserted and removed one by one pack leaves otherwise than a build.
        for (int record = 1; record <= kRecords; record += 3) {
          fixture.dbf().dbfGo(area, uint32_t(record));
          putField(fixture.dbf(), area, 1, "Zimmermann " + std::to_string(record % 11));
          putField(fixture.dbf(), area, 2, std::string(size_t(record % 13), 'x'));
        }
      }
      fixture.close(area);
      mxe::test::writeFile(prefix + (changed ? "changed_" : "built_") + std::to_string(number), fixture.read(bag));
      ++number;
    }
  }
}

// The orders of the sample table, sought by texts its keys hold and miss.
void visitSampleOrders(const DRIVERFUNCTABLE& dbf, WORKAREA* area) {
  visitOrders(dbf, area, kRecords, {"M", "Schulz 3", "", "zzzz", "19700101"});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  writeSeedsWhenAsked(writeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DriverFixture fixture;
  static const SampleFiles sample = sampleFiles(fixture, kRecords);
  const DRIVERFUNCTABLE& dbf = fixture.dbf();
  restoreSample(fixture, sample);
  fixture.write(kBag, {data, size});
  WORKAREA* area = fixture.open("T.DBF");
  if (!area) std::abort();
  if (area->orderCount == 0) {
    DBORDERINFO bag{};
    bag.value.type = MXE_VT_STRING;
    bag.value.data.ptr = const_cast<char*>(kBag.c_str());
    if (!dbf.dbfOrderListAdd(area, &bag)) {
      fixture.close(area);
      return 0;
    }
  }
  visitSampleOrders(dbf, area);
  // Keys move: a changed record, an appended one, a deleted one.
  dbf.dbfGo(area, 5);
  for (uint16_t field = 1; field <= 4; ++field) putField(dbf, area, field, "Zimmermann");
  if (dbf.dbfAppend(area, 0) == 0)
    for (uint16_t field = 1; field <= 4; ++field) putField(dbf, area, field, "Abel");
  dbf.dbfGo(area, 7);
  dbf.dbfDelete(area);
  dbf.dbfFlush(area);
  visitSampleOrders(dbf, area);
  fixture.close(area);
  return 0;
}
