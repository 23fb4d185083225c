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

void seekAll(const DRIVERFUNCTABLE& dbf, WORKAREA* area) {
  for (const char* text : {"M", "Schulz 3", "", "zzzz", "19700101"}) {
    VALUE key{};
    key.type = MXE_VT_STRING;
    key.data.ptr = const_cast<char*>(text);
    dbf.dbfSeek(area, 1, &key);
    readRecord(dbf, area);
  }
  for (double number : {0.0, 12.5, -50.0, 2440588.0 + 970.0}) {
    VALUE key{};
    key.type = MXE_VT_DOUBLE;
    key.data.d = number;
    key.length = 8;
    dbf.dbfSeek(area, 0, &key);
  }
}

void visitOrders(const DRIVERFUNCTABLE& dbf, WORKAREA* area) {
  const uint16_t orders = area->orderCount;
  for (uint16_t order = 1; order <= orders && order <= 16; ++order) {
    DBORDERINFO focus{};
    focus.value.data.i16 = int16_t(order);
    if (!dbf.dbfOrderListFocus(area, &focus)) continue;
    walk(dbf, area, 12);
    int eof = 0;
    dbf.dbfGoTop(area);
    for (int i = 0; i < 2 * kRecords && dbf.dbfEof(area, &eof) && !eof; ++i)
      if (!dbf.dbfSkip(area, 1)) break;
    dbf.dbfGoBottom(area);
    dbf.dbfSkip(area, -7);
    int32_t keyNumber = 0;
    dbf.dbfOrderInfo(area, 4, &keyNumber);
    double position = 0;
    dbf.dbfOrderInfo(area, 6, &position);
    position = 0.5;
    dbf.dbfOrderInfo(area, 7, &position);
    char key[512] = {};
    dbf.dbfOrderInfo(area, 14, key);
    seekAll(dbf, area);
  }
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
  static const auto table = [] {
    createSampleTable(fixture, "T.DBF", kRecords);
    return std::make_pair(fixture.read("T.DBF"), fixture.read("T.FPT"));
  }();
  const DRIVERFUNCTABLE& dbf = fixture.dbf();
  fixture.clear();
  fixture.write("T.DBF", table.first);
  fixture.write("T.FPT", table.second);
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
  visitOrders(dbf, area);
  // Keys move: a changed record, an appended one, a deleted one.
  dbf.dbfGo(area, 5);
  for (uint16_t field = 1; field <= 4; ++field) putField(dbf, area, field, "Zimmermann");
  if (dbf.dbfAppend(area, 0) == 0)
    for (uint16_t field = 1; field <= 4; ++field) putField(dbf, area, field, "Abel");
  dbf.dbfGo(area, 7);
  dbf.dbfDelete(area);
  dbf.dbfFlush(area);
  visitOrders(dbf, area);
  fixture.close(area);
  return 0;
}
