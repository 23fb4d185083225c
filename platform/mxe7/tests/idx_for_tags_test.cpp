// FOR tags of single-tag (IDX) files whose condition the table's other
// orders can answer: the build reads only the records that answer names,
// and the tag must still hold exactly the keys a full evaluation gives.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kRecords = 300;
const char* const kCities[] = {"BONN", "KIEL", "ULM", "JENA", "TRIER"};

struct Row {
  std::string name;
  int amount;
  std::string city;
};

Row rowOf(int record) {
  char name[16];
  std::snprintf(name, sizeof name, "N%03d", (record * 37) % kRecords);
  return {name, record % 50, kCities[record % 5]};
}

class EngineIdxForTags : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }
  void TearDown() override {
    zr_SetDeleted(0);
    zr_CloseAll();
    EngineTest::TearDown();
  }

  // The records of the controlling order, in its order.
  std::vector<int32_t> walk() {
    std::vector<int32_t> records;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) records.push_back(zr_RecNo());
    return records;
  }
};

TEST_F(EngineIdxForTags, ABuildFromTheConditionsOwnBitmapGivesTheKeysOfAFullEvaluation) {
  const std::string file = path("people.dbf").string();
  ASSERT_GT(zr_CreateNew(file.c_str(), "PEOPLE", ZR_TABLE_FOX, 3), 0);
  zr_CreateField("NAME", "C", 10, 0);
  zr_CreateField("AMOUNT", "N", 6, 0);
  zr_CreateField("CITY", "C", 8, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  for (int r = 1; r <= kRecords; ++r) {
    ASSERT_GT(zr_AppendBlank(), 0);
    const Row row = rowOf(r);
    zr_PutString("NAME", row.name.c_str());
    zr_PutLong("AMOUNT", row.amount);
    zr_PutString("CITY", row.city.c_str());
  }
  ASSERT_NE(zr_Commit(), 0);
  // A deleted record keeps its key, hidden or not.
  ASSERT_NE(zr_Go(120), 0);
  ASSERT_NE(zr_Delete(), 0);
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "AMOUNT", "AMOUNT", 0, 0, nullptr), 0);
  zr_SetDeleted(1);

  const struct Case {
    const char* condition;
    int16_t rating;  // what the orders answer: 2 fully, 1 in part, 0 nothing
    std::function<bool(const Row&)> holds;
  } cases[] = {
      {"NAME >= 'N100' .AND. NAME < 'N160'", 2, [](const Row& r) { return r.name >= "N100" && r.name < "N160"; }},
      {"AMOUNT < 10 .AND. CITY = 'KIEL'", 1, [](const Row& r) { return r.amount < 10 && r.city == "KIEL"; }},
      {"CITY = 'ULM'", 0, [](const Row& r) { return r.city == "ULM"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(zr_QueryTest(c.condition), c.rating);
    std::vector<int32_t> expected;
    for (int r = 1; r <= kRecords; ++r)
      if (c.holds(rowOf(r))) expected.push_back(r);
    std::sort(expected.begin(), expected.end(),
              [](int32_t a, int32_t b) { return rowOf(a).name < rowOf(b).name; });

    ASSERT_GT(zr_Index(path("for.idx").c_str(), "NAME", 0, 0, c.condition), 0);
    zr_SetDeleted(0);
    EXPECT_EQ(walk(), expected);
    // The condition's bitmap served the build alone: no query hides a record.
    zr_SetOrder(0);
    EXPECT_EQ(walk().size(), size_t(kRecords));
    zr_SetDeleted(1);
  }
  EXPECT_TRUE(codes().empty()) << codes().front();
}

}  // namespace
}  // namespace mxe7_test
