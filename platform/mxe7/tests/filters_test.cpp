// Filters, locate and relations through the engine: a filter hides records
// from every move in natural and ordered access, locate finds records by a
// condition, and a relation keeps a child area on its parent's match.
#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

struct Person {
  const char* name;
  double amount;
};

// Record n is kPeople[n - 1].
constexpr Person kPeople[] = {{"ANNA", 10}, {"BERT", 20}, {"CARL", 30}, {"DORA", 40},
                              {"EMIL", 50}, {"FRED", 60}, {"GRETA", 70}, {"HANS", 80}};
constexpr const char* kMiddle = "AMOUNT > 25 .AND. AMOUNT < 75";  // records 3 to 7

class EngineFilters : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
    people = createPeople("people.dbf", "PEOPLE");
    clearReports();
  }
  void TearDown() override {
    zr_SetDeleted(0);
    zr_SetSoftSeek(0);
    EngineTest::TearDown();
  }

  int16_t createPeople(const std::string& name, const char* alias) {
    const std::string file = path(name).string();
    const int16_t area = zr_CreateNew(file.c_str(), alias, ZR_TABLE_FOX, 2);
    EXPECT_GT(area, 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("AMOUNT", "N", 6, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (const Person& p : kPeople) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", p.name);
      zr_PutDouble("AMOUNT", p.amount);
    }
    zr_Commit();
    return area;
  }

  static std::vector<int32_t> walkDown() {
    std::vector<int32_t> out;
    for (zr_GoTop(); !zr_Eof() && out.size() < 20; zr_Skip(1)) out.push_back(zr_RecNo());
    return out;
  }

  static std::vector<int32_t> walkUp() {
    std::vector<int32_t> out;
    for (zr_GoBottom(); !zr_Eof() && !zr_Bof() && out.size() < 20; zr_Skip(-1)) out.push_back(zr_RecNo());
    return out;
  }

  int16_t people = 0;
};

TEST_F(EngineFilters, FilterHidesRecordsFromEveryMoveInNaturalAndOrderedAccess) {
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "AMTDOWN", "AMOUNT", 0, -1, nullptr), 0);
  ASSERT_NE(zr_SetFilter(kMiddle), 0);
  struct Case {
    int16_t order;
    bool deletedOn;  // record 4 is deleted in these cases
    std::vector<int32_t> down;
  };
  const Case cases[] = {
      {0, false, {3, 4, 5, 6, 7}}, {1, false, {3, 4, 5, 6, 7}}, {2, false, {7, 6, 5, 4, 3}},
      {0, true, {3, 5, 6, 7}},     {1, true, {3, 5, 6, 7}},     {2, true, {7, 6, 5, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << c.order << " deleted " << c.deletedOn);
    zr_SetOrder(c.order);
    zr_SetDeleted(c.deletedOn ? -1 : 0);
    if (c.deletedOn) {
      zr_Go(4);
      zr_Delete();
      zr_Commit();
    }
    EXPECT_EQ(walkDown(), c.down);
    std::vector<int32_t> up = c.down;
    std::reverse(up.begin(), up.end());
    EXPECT_EQ(walkUp(), up);
    // Skipping back from the first visible record stays there with BOF set.
    zr_GoTop();
    zr_Skip(-1);
    EXPECT_NE(zr_Bof(), 0);
    EXPECT_EQ(zr_RecNo(), c.down.front());
    EXPECT_EQ(zr_Count(), int32_t(c.down.size()));
    if (c.deletedOn) {
      zr_Go(4);
      zr_Recall();
      zr_Commit();
    }
  }
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineFilters, SeekDoesNotLandOnAFilteredRecord) {
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_NE(zr_SetFilter(kMiddle), 0);
  EXPECT_NE(zr_Seek("CARL"), 0);
  EXPECT_EQ(zr_RecNo(), 3);
  EXPECT_EQ(zr_Seek("BERT"), 0);  // BERT exists but the filter hides it
  EXPECT_NE(zr_Eof(), 0);
  zr_SetSoftSeek(-1);
  EXPECT_EQ(zr_Seek("BERT"), 0);  // soft: on the next visible key
  EXPECT_EQ(zr_Eof(), 0);
  EXPECT_EQ(zr_RecNo(), 3);
}

TEST_F(EngineFilters, FilterThatHidesEverythingLeavesTheTableAtItsEnd) {
  ASSERT_NE(zr_SetFilter("AMOUNT > 1000"), 0);
  zr_GoTop();
  EXPECT_NE(zr_Eof(), 0);
  EXPECT_NE(zr_Bof(), 0);
  zr_GoBottom();
  EXPECT_NE(zr_Eof(), 0);
  EXPECT_EQ(zr_Count(), 0);
}

TEST_F(EngineFilters, FilterTextIsKeptUntilAValidFilterReplacesItOrItIsLifted) {
  ASSERT_NE(zr_SetFilter(kMiddle), 0);
  EXPECT_STREQ(zr_DBFilter(), kMiddle);
  struct Case {
    const char* filter;
    int32_t code;
  };
  const Case bad[] = {{"AMOUNT >", 6800}, {"NAME", 7800}, {"NOSUCH = 1", 6800}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.filter);
    clearReports();
    EXPECT_EQ(zr_SetFilter(c.filter), 0);
    EXPECT_TRUE(reported(c.code));
    EXPECT_STREQ(zr_DBFilter(), kMiddle);
    EXPECT_EQ(zr_Count(), 5);
  }
  zr_Go(6);
  EXPECT_EQ(zr_Count(), 5);
  EXPECT_EQ(zr_RecNo(), 6);  // counting leaves the record where it was
  EXPECT_NE(zr_SetFilter(""), 0);
  EXPECT_STREQ(zr_DBFilter(), "");
  EXPECT_EQ(zr_Count(), 8);
  // Without a filter the controlling order's FOR condition says what is seen.
  ASSERT_GT(zr_IndexTag(nullptr, "RICH", "NAME", 0, 0, "AMOUNT > 45"), 0);
  EXPECT_STREQ(zr_DBFilter(), "AMOUNT > 45");
}

TEST_F(EngineFilters, LocateSearchesForwardBackwardAndContinues) {
  struct Step {
    int32_t from;  // 0: stay where the last step left the table
    const char* expression;
    int16_t backward;
    int16_t continueSearch;
    int32_t found;
    int32_t standsOn;
  };
  const Step steps[] = {
      {1, "AMOUNT >= 40", 0, 0, 4, 4},
      {0, "", 0, -1, 5, 5},               // the same condition from the next record
      {0, "AMOUNT >= 40", 0, 0, 5, 5},    // a new search tests the current record first
      {0, "AMOUNT < 35", 1, -1, 3, 3},    // backward from the record before
      {0, "", 1, -1, 2, 2},
      {5, "NAME = 'ZZ'", 0, 0, 0, 5},     // none: back where it started
      {5, "NAME = 'ANNA'", 0, 0, 0, 5},   // forward only
      {5, "NAME = 'ANNA'", 1, 0, 1, 1},
      {8, "AMOUNT > 70", 0, -1, 0, 8},    // continuing past the last record finds nothing
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.expression << " from " << s.from);
    if (s.from) zr_Go(s.from);
    EXPECT_EQ(zr_Locate(s.expression, s.backward, s.continueSearch), s.found);
    EXPECT_EQ(zr_RecNo(), s.standsOn);
  }
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineFilters, LocateSkipsFilteredRecordsAndNeedsACondition) {
  EXPECT_EQ(zr_Locate("", 0, -1), 0);
  EXPECT_TRUE(reported(3300));
  clearReports();
  EXPECT_EQ(zr_Locate("NAME", 0, 0), 0);
  EXPECT_TRUE(reported(7800));
  ASSERT_NE(zr_SetFilter(kMiddle), 0);
  zr_GoTop();
  EXPECT_EQ(zr_Locate("AMOUNT < 35", 0, 0), 3);
  EXPECT_EQ(zr_Locate("AMOUNT < 35", 0, -1), 0);
  EXPECT_EQ(zr_RecNo(), 3);
}

class EngineRelations : public EngineFilters {
 protected:
  void SetUp() override {
    EngineFilters::SetUp();
    // Orders: the customer's name and the number of a people record.
    const std::string file = path("orders.dbf").string();
    orders = zr_CreateNew(file.c_str(), "ORDERS", ZR_TABLE_FOX, 2);
    ASSERT_GT(orders, 0);
    zr_CreateField("CUST", "C", 10, 0);
    zr_CreateField("REF", "N", 4, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    const std::pair<const char*, int> rows[] = {{"DORA", 2}, {"ANNA", 7}, {"NOBODY", 99}, {"HANS", 5}};
    for (auto [cust, ref] : rows) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("CUST", cust);
      zr_PutDouble("REF", ref);
    }
    zr_Commit();
    clearReports();
  }

  // Where the child stands after the parent went to record `r`.
  int32_t childAfterParentAt(int32_t r) {
    zr_Select(orders);
    zr_Go(r);
    zr_Select(people);
    const int32_t recNo = zr_RecNo();
    return zr_Eof() ? -1 : recNo;
  }

  int16_t orders = 0;
};

TEST_F(EngineRelations, ChildFollowsTheParentThroughItsOrder) {
  zr_Select(people);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  zr_Select(orders);
  ASSERT_NE(zr_SetRelation(people, "CUST"), 0);
  EXPECT_EQ(childAfterParentAt(1), 4);
  EXPECT_EQ(childAfterParentAt(2), 1);
  EXPECT_EQ(childAfterParentAt(3), -1);  // no such name: the child's end
  EXPECT_EQ(childAfterParentAt(4), 8);
  EXPECT_EQ(childAfterParentAt(5), -1);  // the parent at its end
  // Skips and moves of the parent are followed too.
  zr_Select(orders);
  zr_GoTop();
  zr_Skip(1);
  zr_Select(people);
  EXPECT_EQ(zr_RecNo(), 1);
  EXPECT_STREQ(zr_GetString("NAME"), "ANNA      ");
  // An expression of the parent that reads the child sees the related record.
  zr_Select(orders);
  zr_Go(4);
  EXPECT_EQ(zr_EvalNumeric("PEOPLE->AMOUNT"), 80);

  // A child without a controlling order is not moved by its relation,
  // whatever the value.
  zr_Select(people);
  zr_SetOrder(0);
  for (const char* key : {"REF", "CUST"}) {
    SCOPED_TRACE(key);
    zr_Select(orders);
    ASSERT_NE(zr_SetRelation(people, ""), 0);
    ASSERT_NE(zr_SetRelation(people, key), 0);
    zr_Select(people);
    zr_Go(6);
    EXPECT_EQ(childAfterParentAt(1), 6);
    EXPECT_EQ(childAfterParentAt(2), 6);
  }
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineRelations, ParentFilterMayReadTheRelatedChild) {
  zr_Select(people);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  zr_Select(orders);
  ASSERT_NE(zr_SetRelation(people, "CUST"), 0);
  ASSERT_NE(zr_SetFilter("PEOPLE->AMOUNT > 35"), 0);
  EXPECT_EQ(walkDown(), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(walkUp(), (std::vector<int32_t>{4, 1}));
  EXPECT_EQ(zr_Count(), 2);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineRelations, ParentOfAnotherDriverDrivesTheChild) {
  requireDriver(ZR_TABLE_NZR);
  const std::string file = path("visits.dbf").string();
  const int16_t visits = zr_CreateNew(file.c_str(), "VISITS", ZR_TABLE_NZR, 1);
  ASSERT_GT(visits, 0);
  zr_CreateField("WHO", "C", 10, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  for (const char* who : {"FRED", "BERT"}) {
    ASSERT_GT(zr_AppendBlank(), 0);
    zr_PutString("WHO", who);
  }
  zr_Commit();
  zr_Select(people);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  zr_Select(visits);
  ASSERT_NE(zr_SetRelation(people, "WHO"), 0);
  zr_GoTop();
  zr_Select(people);
  EXPECT_EQ(zr_RecNo(), 6);
  zr_Select(visits);
  zr_Skip(1);
  zr_Select(people);
  EXPECT_EQ(zr_RecNo(), 2);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineRelations, ChildSkipsRecordsItsFilterOrTheDeletedSettingHides) {
  zr_Select(people);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  zr_Go(4);  // DORA, the only record with its key
  zr_Delete();
  zr_Commit();
  zr_Select(orders);
  ASSERT_NE(zr_SetRelation(people, "CUST"), 0);
  EXPECT_EQ(childAfterParentAt(1), 4);
  zr_SetDeleted(-1);
  EXPECT_EQ(childAfterParentAt(1), -1);
  zr_SetDeleted(0);
  zr_Select(people);
  ASSERT_NE(zr_SetFilter("AMOUNT > 50"), 0);
  EXPECT_EQ(childAfterParentAt(4), 8);
  EXPECT_EQ(childAfterParentAt(2), -1);
}

TEST_F(EngineRelations, RelationsEndWhenClearedOrWhenTheParentCloses) {
  zr_Select(people);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  zr_Select(orders);
  ASSERT_NE(zr_SetRelation(people, "CUST"), 0);
  EXPECT_EQ(childAfterParentAt(2), 1);
  zr_Select(orders);
  ASSERT_NE(zr_SetRelation(people, ""), 0);
  EXPECT_EQ(childAfterParentAt(4), 1);  // no longer followed

  // A parent that closes while its move is still pending in the child.
  zr_Select(orders);
  ASSERT_NE(zr_SetRelation(people, "CUST"), 0);
  zr_Go(1);
  EXPECT_NE(zr_Close(), 0);
  zr_Select(people);
  EXPECT_EQ(zr_RecNo(), 1);
  zr_Skip(1);
  EXPECT_EQ(zr_RecNo(), 2);

  // A child that closes: its parent moves on without it, and a table opened
  // into the child's area later is not driven by the old relation.
  const std::string file = path("orders.dbf").string();
  orders = zr_Use(file.c_str(), "ORDERS", ZR_OPEN_SHARED, ZR_TABLE_FOX);
  ASSERT_GT(orders, 0);
  ASSERT_NE(zr_SetRelation(people, "CUST"), 0);
  zr_Select(people);
  EXPECT_NE(zr_Close(), 0);
  zr_Select(orders);
  zr_Go(2);
  zr_Skip(1);
  EXPECT_EQ(zr_RecNo(), 3);
  const std::string peopleFile = path("people.dbf").string();
  ASSERT_EQ(zr_Use(peopleFile.c_str(), "PEOPLE", ZR_OPEN_SHARED, ZR_TABLE_FOX), people);
  zr_SetOrder(1);
  zr_Go(5);
  EXPECT_EQ(childAfterParentAt(2), 5);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineRelations, InvalidChildAreasAreRefused) {
  zr_Select(orders);
  const int16_t invalid[] = {0, 77, orders, 300};
  for (int16_t child : invalid) {
    SCOPED_TRACE(child);
    clearReports();
    EXPECT_EQ(zr_SetRelation(child, "CUST"), 0);
    EXPECT_TRUE(reported(2700));
  }
  clearReports();
  EXPECT_EQ(zr_SetRelation(people, "CUST +"), 0);
  EXPECT_TRUE(reported(6800));
  EXPECT_EQ(childAfterParentAt(1), 8);  // untouched: still where it was created
}

}  // namespace
}  // namespace mxe7_test
