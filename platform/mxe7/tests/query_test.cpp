// Queries through the engine: a condition restricts every move to its
// records in natural and ordered access together with the filter and the
// deleted setting; whatever the orders can answer, the records are those a
// full evaluation finds; bitmaps kept by the program combine with the query
// and survive a trip through a file.
#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

using Records = std::vector<int32_t>;

std::vector<int32_t> walkDown(int limit = 1000) {
  Records out;
  for (zr_GoTop(); !zr_Eof() && int(out.size()) < limit; zr_Skip(1)) out.push_back(zr_RecNo());
  return out;
}

std::vector<int32_t> walkUp(int limit = 1000) {
  Records out;
  for (zr_GoBottom(); !zr_Eof() && !zr_Bof() && int(out.size()) < limit; zr_Skip(-1)) out.push_back(zr_RecNo());
  return out;
}

Records sorted(Records r) {
  std::sort(r.begin(), r.end());
  return r;
}

class EngineQuery : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }
  void TearDown() override {
    zr_SetDateFormat(ZR_DATE_DEFAULT);
    zr_SysProp(ZR_SYSPROP_SET_ADDITIVE, nullptr);
    zr_SysProp(ZR_SYSPROP_SET_QUERY_LOOSE, nullptr);
    zr_SysProp(ZR_SYSPROP_SET_ANY_ORDER, nullptr);
    zr_SetDeleted(0);
    zr_SetExact(0);
    zr_QuerySetExact(0);
    EngineTest::TearDown();
  }

  // Records 1..names.size() with NAME from `names` and AGE 10 * n.
  void createNames(const std::vector<const char*>& names) {
    const std::string file = path("names.dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "NAMES", ZR_TABLE_FOX, 2), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("AGE", "N", 3, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    int n = 0;
    for (const char* name : names) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", name);
      zr_PutDouble("AGE", 10.0 * ++n);
    }
    zr_Commit();
  }

  // A few hundred random people; tags on NAME and AGE, none on CITY.
  void createRandomPeople(int count) {
    const std::string file = path("people.dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "PEOPLE", ZR_TABLE_FOX, 4), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("AGE", "N", 3, 0);
    zr_CreateField("CITY", "C", 8, 0);
    zr_CreateField("MARRIED", "L", 1, 0);
    ASSERT_NE(zr_CreateExec(), 0) << ::testing::PrintToString(codes());
    std::mt19937 random(4711);
    const char* cities[] = {"BERLIN", "BONN", "KIEL", "ULM"};
    for (int i = 0; i < count; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      std::string name;
      const int letters = 1 + int(random() % 4);
      for (int k = 0; k < letters; ++k) name += char('A' + random() % 5);
      zr_PutString("NAME", name.c_str());
      zr_PutDouble("AGE", double(random() % 90));
      zr_PutString("CITY", cities[random() % 4]);
      zr_PutLogical("MARRIED", int16_t(random() % 2 ? -1 : 0));
      if (random() % 10 == 0) zr_Delete();
    }
    zr_Commit();
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "AGE", "AGE", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "MARRIED", "MARRIED", 0, 0, nullptr), 0);
  }

  // People with mixed-case names and birthdays; tags on UPPER(NAME), on
  // NAME + UPPER(FIRST), on BORN and on AGE. Dates are put and read in the
  // stored form (CCYYMMDD).
  void createRandomBirthdays(int count) {
    zr_SetDateFormat(ZR_DATE_STORED);
    const std::string file = path("born.dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "BORN", ZR_TABLE_FOX, 4), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("FIRST", "C", 8, 0);
    zr_CreateField("BORN", "D", 8, 0);
    zr_CreateField("AGE", "N", 3, 0);
    ASSERT_NE(zr_CreateExec(), 0) << ::testing::PrintToString(codes());
    std::mt19937 random(815);
    for (int i = 0; i < count; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      putRandomPerson(random);
    }
    zr_Commit();
    ASSERT_GT(zr_IndexTag(nullptr, "UNAME", "UPPER(NAME)", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "NAMEFIRST", "NAME + UPPER(FIRST)", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "BORN", "BORN", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "AGE", "AGE", 0, 0, nullptr), 0);
  }

  static void putRandomPerson(std::mt19937& random) {
    std::string name;
    const int letters = 1 + int(random() % 3);
    for (int k = 0; k < letters; ++k) name += char((random() % 2 ? 'a' : 'A') + random() % 4);
    zr_PutString("NAME", name.c_str());
    zr_PutString("FIRST", random() % 2 ? "eva" : "Otto");
    if (random() % 12 != 0) {
      const std::string born = std::to_string(1950 + random() % 60) + "0" + std::to_string(1 + random() % 9) + "1" +
                               std::to_string(random() % 10);
      zr_PutDateString("BORN", born.c_str());
    } else {
      zr_PutDateString("BORN", "");
    }
    zr_PutDouble("AGE", double(random() % 20));
  }

  // The records a condition holds for, one evaluation per record.
  static Records evaluated(const char* condition, bool skipDeleted) {
    Records out;
    const int32_t count = zr_RecCount();
    for (int32_t r = 1; r <= count; ++r) {
      zr_Go(r);
      if (skipDeleted && zr_Deleted()) continue;
      if (zr_EvalLogical(condition)) out.push_back(r);
    }
    return out;
  }
};

TEST_F(EngineQuery, EveryConditionGivesTheRecordsAFullEvaluationFinds) {
  createRandomPeople(300);
  struct Case {
    const char* condition;
    int16_t rating;  // 2 fully, 1 partly, 0 not answered by the orders
  };
  const Case cases[] = {
      {"NAME = 'AB'", 2},
      {"NAME == 'AB'", 2},
      {"AGE >= 30 .AND. AGE < 45", 2},
      {"50 < AGE", 2},
      {"AGE <> 20", 2},
      {"NAME = 'C' .OR. AGE > 80", 2},
      {".NOT. (NAME = 'B')", 2},
      {"NAME = 'A' .AND. CITY = 'BONN'", 1},
      {"NAME = 'D' .OR. CITY = 'KIEL'", 0},
      {"CITY = 'ULM'", 0},
      {"MARRIED", 2},
      {".NOT. MARRIED .AND. AGE < 30", 2},
      {"MARRIED = .F. .OR. NAME = 'E'", 2},
      {"MARRIED .AND. CITY = 'KIEL'", 1},
      {"CITY = 'ULM' .AND. DELETED()", 0},
      {"'B' $ NAME", 2},
      {"NAME $ 'ABCDE' .OR. AGE = 7", 2},
      {"NAME > 'CC'", 2},
      {"'CC' < NAME", 2},
      {"NAME >= 'BBBBB' .AND. NAME <= 'CA'", 2},
      {"AGE > 20 .AND. AGE < 25 .AND. AGE <> 22 .AND. NAME > 'B'", 2},
      {"NAME = 'B' .AND. NAME = 'BA' .AND. AGE < 50", 2},
      // The complement of a superset is no superset: left to the records.
      {".NOT. (NAME = 'A' .AND. CITY = 'BONN')", 0},
  };
  for (const Case& c : cases) {
    for (int exact : {0, 1}) {
      SCOPED_TRACE(std::string(c.condition) + (exact ? " exact" : ""));
      zr_SetExact(int16_t(exact));
      for (bool deletedOn : {false, true}) {
        zr_SetDeleted(deletedOn ? -1 : 0);
        const Records expected = evaluated(c.condition, deletedOn);
        // The first visible record, 0 when none matches.
        EXPECT_EQ(zr_Query(c.condition) != 0, !expected.empty());
        EXPECT_EQ(zr_QueryTest(c.condition), c.rating);
        for (int16_t order : {0, 1, 2, 3}) {
          zr_SetOrder(order);
          const Records down = walkDown();
          EXPECT_EQ(sorted(down), expected) << "order " << order;
          Records up = walkUp();
          std::reverse(up.begin(), up.end());
          EXPECT_EQ(up, down) << "order " << order;
          EXPECT_EQ(zr_QueryRecCount(), int32_t(expected.size())) << "order " << order;
        }
        zr_SetOrder(0);
      }
    }
  }
  EXPECT_TRUE(codes().empty());
}

// The records of a query, walked in natural order and in every order, and
// counted, are the records a full evaluation finds.
void expectQueryShows(const char* condition, const Records& expected, int16_t orders) {
  for (int16_t order = 0; order <= orders; ++order) {
    zr_SetOrder(order);
    EXPECT_EQ(sorted(walkDown()), expected) << condition << " order " << order;
    EXPECT_EQ(zr_QueryRecCount(), int32_t(expected.size())) << condition << " order " << order;
  }
  zr_SetOrder(0);
}

TEST_F(EngineQuery, ExpressionCompoundDateConstantAndLikeKeysGiveWhatAFullEvaluationFinds) {
  createRandomBirthdays(400);
  struct Case {
    const char* condition;
    int16_t rating;  // 2 fully, 1 partly, 0 not answered by the orders
  };
  const Case cases[] = {
      {"UPPER(NAME) = 'AB'", 2},
      {"UPPER(NAME) >= 'B' .AND. UPPER(NAME) < 'CA'", 2},
      {"'C' <= UPPER(NAME)", 2},
      {"UPPER(NAME) == 'ab'", 2},
      {"UPPER(NAME) LIKE 'A_%'", 2},
      {"UPPER(NAME) LIKE '%B'", 2},
      {"'D' $ UPPER(NAME)", 2},
      // The leading part of a compound key.
      {"NAME = 'aB'", 2},
      {"NAME >= 'b' .AND. NAME <= 'c'", 2},
      {"NAME LIKE 'a%'", 2},
      // Only the whole compound expression, or its leading part, has keys.
      {"UPPER(FIRST) = 'EVA'", 0},
      {"NAME + UPPER(FIRST) = 'A         EVA'", 2},
      // Dates against constants made by CTOD, STOD, DATE() and arithmetic.
      {"BORN >= STOD('19700101') .AND. BORN < CTOD('19900101')", 2},
      {"BORN = STOD('19800315')", 2},
      {"BORN > STOD('19991231') - 365", 2},
      {"BORN < DATE()", 2},
      {"EMPTY(BORN)", 0},
      {"BORN = CTOD('')", 2},
      // Constant sub-expressions are folded into the value first.
      {"AGE = 2 + 3", 2},
      {"AGE >= VAL('7') * 2", 2},
      {"AGE < LEN('ABCD') .OR. UPPER(NAME) = 'D'", 2},
      {"AGE = 2 + 3 .AND. UPPER(FIRST) = 'OTTO'", 1},
      {"AGE + 1 = 6", 0},
  };
  for (const Case& c : cases) {
    for (int exact : {0, 1}) {
      SCOPED_TRACE(std::string(c.condition) + (exact ? " exact" : ""));
      zr_QuerySetExact(exact ? -1 : 0);
      zr_SetExact(int16_t(exact));
      const Records expected = evaluated(c.condition, false);
      zr_Query(c.condition);
      EXPECT_EQ(zr_QueryTest(c.condition), c.rating);
      expectQueryShows(c.condition, expected, 4);
    }
  }
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

TEST_F(EngineQuery, LooseAndAnyOrderSettingsLetMoreTagsAnswer) {
  createRandomBirthdays(150);
  ASSERT_GT(zr_IndexTag(nullptr, "UNIQ", "AGE", 1, 0, nullptr), 0);
  ASSERT_NE(zr_TagDelete("AGE"), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "FIRSTNAME", "UPPER(FIRST) + NAME", 0, 0, nullptr), 0);
  zr_SetOrder(0);
  struct Case {
    const char* condition;
    int16_t strict, loose, anyOrder;
  };
  // A unique tag holds one record per key: only the any-order setting lets it
  // answer, and the result is then that tag's records.
  const Case cases[] = {
      {"AGE = 5", 0, 2, 2},
      {"UPPER(FIRST) = 'EVA'", 2, 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zr_QueryTest(c.condition), c.strict) << c.condition;
    zr_SysProp(ZR_SYSPROP_SET_QUERY_LOOSE, reinterpret_cast<void*>(1));
    EXPECT_EQ(zr_QueryTest(c.condition), c.loose) << c.condition;
    zr_SysProp(ZR_SYSPROP_SET_QUERY_LOOSE, nullptr);
    zr_SysProp(ZR_SYSPROP_SET_ANY_ORDER, reinterpret_cast<void*>(1));
    EXPECT_EQ(zr_QueryTest(c.condition), c.anyOrder) << c.condition;
    zr_SysProp(ZR_SYSPROP_SET_ANY_ORDER, nullptr);
  }
  // Strictly answered, the records are exactly those the condition holds for
  // (walked in natural order: the unique tag shows one record per key).
  const Records expected = evaluated("UPPER(FIRST) = 'EVA'", false);
  zr_Query("UPPER(FIRST) = 'EVA'");
  expectQueryShows("UPPER(FIRST) = 'EVA'", expected, 0);
}

TEST_F(EngineQuery, WritesAppendsAndDeletesKeepTheQueryTrue) {
  createRandomBirthdays(120);
  const char* conditions[] = {
      "UPPER(NAME) >= 'B' .AND. AGE < 12",              // fully from the tags
      "BORN < STOD('19800101') .AND. UPPER(FIRST) = 'EVA'",  // confirmed record by record
      ".NOT. DELETED() .AND. NAME = 'a'",
  };
  std::mt19937 random(99);
  for (const char* condition : conditions) {
    SCOPED_TRACE(condition);
    zr_SetOrder(int16_t(random() % 5));
    zr_Query(condition);
    for (int step = 0; step < 60; ++step) {
      const int32_t count = zr_RecCount();
      switch (random() % 4) {
        case 0:  // change a record in place
        case 1:
          ASSERT_NE(zr_Go(1 + int32_t(random() % count)), 0);
          putRandomPerson(random);
          break;
        case 2:  // a new record
          ASSERT_GT(zr_AppendBlank(), 0);
          putRandomPerson(random);
          break;
        default:  // deleted or recalled
          ASSERT_NE(zr_Go(1 + int32_t(random() % count)), 0);
          random() % 2 ? zr_Delete() : zr_Recall();
      }
      ASSERT_NE(zr_Commit(), 0);
      const Records expected = evaluated(condition, false);
      zr_SetOrder(int16_t(step % 5));
      ASSERT_EQ(sorted(walkDown()), expected) << "step " << step;
      ASSERT_EQ(zr_QueryRecCount(), int32_t(expected.size())) << "step " << step;
    }
  }
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

TEST_F(EngineQuery, AdditiveQueriesAddUpAndTheFilterTextShowsTheCondition) {
  createNames({"ANNA", "BERT", "CARL", "DORA", "EMIL"});
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  zr_SetOrder(0);
  EXPECT_EQ(zr_Query("NAME = 'B'"), 2);  // the first record that matches
  EXPECT_EQ(zr_RecNo(), 2);
  EXPECT_STREQ(zr_DBFilter(), "NAME = 'B'");
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_SET_ADDITIVE, reinterpret_cast<void*>(1)), 0);
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_GET_ADDITIVE, nullptr), 1);
  zr_Query("NAME = 'D'");
  EXPECT_EQ(walkDown(), (Records{2, 4}));
  EXPECT_EQ(zr_QueryRecCount(), 2);
  // Editing a bit starts again from the last query's own records.
  zr_SetQueryBit(5, -1);
  EXPECT_EQ(walkDown(), (Records{4, 5}));
  zr_SysProp(ZR_SYSPROP_SET_ADDITIVE, nullptr);
  zr_Query("NAME = 'A'");
  EXPECT_EQ(walkDown(), (Records{1}));
  // Nothing matches: 0, and the table stands at its end.
  EXPECT_EQ(zr_Query("NAME = 'X'"), 0);
  EXPECT_NE(zr_Eof(), 0);
  // A filter is shown before the query; without either, nothing is.
  ASSERT_NE(zr_SetFilter("AGE > 10"), 0);
  EXPECT_STREQ(zr_DBFilter(), "AGE > 10");
  zr_SetFilter("");
  zr_Query("");
  EXPECT_STREQ(zr_DBFilter(), "");
}

TEST_F(EngineQuery, AFewQueriedRecordsAreWalkedThroughTheKeyListCache) {
  std::vector<const char*> names;
  const char* pool[] = {"OTTO", "ANNA", "ZOE", "BERT", "MIA", "KAI", "LEA", "TIM"};
  for (int i = 0; i < 100; ++i) names.push_back(pool[(i * 5) % 8]);
  createNames(names);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "DOWN", "NAME", 0, -1, nullptr), 0);
  struct Case {
    const char* condition;
    int16_t order;
  };
  // 3 of 100 (cached), 30 of 100 and 1 of 100 (not cached), and a descending order.
  const Case cases[] = {{"AGE = 70 .OR. AGE = 420 .OR. AGE = 990", 1}, {"AGE <= 300", 1}, {"AGE = 500", 1},
                        {"AGE = 70 .OR. AGE = 420 .OR. AGE = 990", 2}};
  for (const Case& c : cases) {
    zr_SetOrder(0);
    const Records expected = evaluated(c.condition, false);
    zr_Query(c.condition);
    zr_SetOrder(c.order);
    EXPECT_EQ(zr_QueryRecCount(), int32_t(expected.size())) << c.condition;
    // The walk in key order, both ways, against the key order of the records.
    std::vector<std::pair<std::string, int32_t>> keyed;
    for (int32_t r : expected) keyed.emplace_back(pool[((r - 1) * 5) % 8], r);
    std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first < b.first; });
    if (c.order == 2) std::stable_sort(keyed.begin(), keyed.end(), [](auto& a, auto& b) { return a.first > b.first; });
    Records inKeyOrder;
    for (auto& k : keyed) inKeyOrder.push_back(k.second);
    const Records down = walkDown();
    Records up = walkUp();
    std::reverse(up.begin(), up.end());
    EXPECT_EQ(sorted(down), expected) << c.condition;
    EXPECT_EQ(up, down) << c.condition;
    if (c.order == 1) {
      EXPECT_EQ(down, inKeyOrder) << c.condition;
    }
    // A record changed meanwhile leaves the query and the walk at once.
    if (expected.size() == 3 && c.order == 1) {
      zr_Go(expected[1]);
      zr_PutDouble("AGE", 1);
      zr_Commit();
      EXPECT_EQ(zr_QueryRecCount(), 2);
      EXPECT_EQ(walkDown().size(), 2u);
      zr_Go(expected[1]);
      zr_PutDouble("AGE", double(expected[1] * 10));
      zr_Commit();
    }
  }
}

TEST_F(EngineQuery, QueryExactSettingGovernsQueryConditions) {
  createNames({"SM", "SMITH", "SMALL", "JONES", "TOM"});
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  struct Case {
    int32_t queryExact;
    const char* condition;
    Records found;
  };
  const Case cases[] = {
      {0, "NAME = 'SM'", {1, 2, 3}},
      {-1, "NAME = 'SM'", {1}},
      {0, "NAME == 'SM'", {}},  // lengths differ
      {-1, "NAME == 'SM'", {}},
      {0, "NAME > 'SM'", {5}},  // names that begin with SM are equal
      {0, "'SM' < NAME", {1, 2, 3, 5}},
      {-1, "NAME > 'SM'", {2, 3, 5}},
      {0, "QKEYVAL('name') = 'SM'", {1, 2, 3}},  // the tag's keys, whatever its expression
  };
  for (const Case& c : cases) {
    zr_QuerySetExact(c.queryExact);
    EXPECT_EQ(zr_Query(c.condition) != 0, !c.found.empty()) << c.condition;
    EXPECT_EQ(sorted(walkDown()), c.found) << c.condition << " exact " << c.queryExact;
  }
  zr_QuerySetExact(0);
  EXPECT_EQ(zr_QuerySetExact(-1), 0);
  EXPECT_EQ(zr_QuerySetExact(0), -1);
}

TEST_F(EngineQuery, AnOrderForALogicalFieldAnswersThatField) {
  createRandomPeople(120);
  ASSERT_NE(zr_TagDelete("MARRIED"), 0);
  ASSERT_EQ(zr_TagArea("MARRIED"), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "WED", "NAME", 0, 0, "MARRIED"), 0);
  zr_SetOrder(0);
  for (const char* condition : {"MARRIED", "MARRIED = .F.", ".NOT. MARRIED .AND. AGE > 40", "MARRIED <> .T."}) {
    const Records expected = evaluated(condition, false);
    ASSERT_NE(zr_Query(condition), 0) << condition;
    EXPECT_EQ(zr_QueryTest(condition), 2) << condition;
    EXPECT_EQ(walkDown(), expected) << condition;
  }
}

TEST_F(EngineQuery, QueryFilterAndDeletedSettingRestrictTogether) {
  createNames({"ANNA", "BERT", "CARL", "DORA", "EMIL", "FRED", "GRETA", "HANS"});
  ASSERT_GT(zr_IndexTag(nullptr, "DOWN", "AGE", 0, -1, nullptr), 0);
  zr_Go(4);
  zr_Delete();
  zr_Commit();
  ASSERT_NE(zr_Query("AGE >= 20 .AND. AGE <= 70"), 0);  // records 2..7
  ASSERT_NE(zr_SetFilter("NAME <> 'FRED'"), 0);
  zr_SetDeleted(-1);
  struct Case {
    int16_t order;
    Records down;
  };
  for (const Case& c : {Case{0, {2, 3, 5, 7}}, Case{1, {7, 5, 3, 2}}}) {
    zr_SetOrder(c.order);
    EXPECT_EQ(walkDown(), c.down) << c.order;
    Records up = walkUp();
    std::reverse(up.begin(), up.end());
    EXPECT_EQ(up, c.down) << c.order;
    EXPECT_EQ(zr_QueryRecCount(), 4);
  }
  zr_SetOrder(0);
  // Skip -1 on the first visible record stays there with BOF set.
  zr_GoTop();
  zr_Skip(-1);
  EXPECT_EQ(zr_RecNo(), 2);
  EXPECT_NE(zr_Bof(), 0);
  // Skip forward at EOF stays there; back from EOF lands on the last visible one.
  zr_GoBottom();
  zr_Skip(1);
  EXPECT_NE(zr_Eof(), 0);
  zr_Skip(1);
  EXPECT_NE(zr_Eof(), 0);
  zr_Skip(-1);
  EXPECT_EQ(zr_RecNo(), 7);
  // Lifting the query leaves the filter and the deleted setting, and goes to
  // the first record then visible in the order in force: callers take the
  // number it returns as their record.
  zr_SetOrder(1);
  zr_Go(5);
  EXPECT_EQ(zr_Query(""), 8);
  EXPECT_EQ(zr_RecNo(), 8);
  zr_SetOrder(0);
  EXPECT_EQ(walkDown(), (Records{1, 2, 3, 5, 7, 8}));
  EXPECT_EQ(zr_QueryRecCount(), 6);
}

TEST_F(EngineQuery, SeekFindsOnlyQueriedRecords) {
  createNames({"ANNA", "BERT", "BERND", "CARL", "DORA"});
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  zr_SetQueryBit(2, -1);  // BERT
  zr_SetQueryBit(5, -1);  // DORA
  struct Case {
    const char* key;
    bool soft;
    bool found;
    int32_t recNo;  // 0: EOF
  };
  const Case cases[] = {
      {"BERT", false, true, 2},  {"BER", false, true, 2},   {"ANNA", false, false, 0},
      {"ANNA", true, false, 2},  {"CARL", true, false, 5},  {"E", true, false, 0},
  };
  for (const Case& c : cases) {
    zr_SetSoftSeek(c.soft ? -1 : 0);
    EXPECT_EQ(zr_Seek(c.key) != 0, c.found) << c.key;
    if (c.recNo) {
      EXPECT_EQ(zr_RecNo(), c.recNo) << c.key;
    } else {
      EXPECT_NE(zr_Eof(), 0) << c.key;
    }
  }
  zr_SetSoftSeek(0);
}

TEST_F(EngineQuery, AFieldOfAnotherTableIsNotAnsweredFromThisTablesOrders) {
  const std::string other = path("other.dbf").string();
  ASSERT_GT(zr_CreateNew(other.c_str(), "OTHER", ZR_TABLE_FOX, 1), 0);
  zr_CreateField("NAME", "C", 10, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  ASSERT_GT(zr_AppendBlank(), 0);
  zr_PutString("NAME", "ZED");
  zr_Commit();
  createNames({"ZED", "ANNA", "ZED"});
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  struct Case {
    const char* condition;
    Records found;
  };
  for (const Case& c : {Case{"OTHER->NAME = 'ZED'", {1, 2, 3}}, Case{"OTHER->NAME = 'ANNA'", {}},
                        Case{"NAME = 'ZED' .AND. OTHER->NAME = 'ZED'", {1, 3}}}) {
    EXPECT_EQ(zr_Query(c.condition) != 0, !c.found.empty()) << c.condition;
    EXPECT_EQ(sorted(walkDown()), c.found) << c.condition;
  }
  EXPECT_EQ(zr_QueryTest("OTHER->NAME = 'ZED'"), 0);
}

TEST_F(EngineQuery, PackAndRebuildDropTheQuery) {
  createNames({"ANNA", "BERT", "CARL", "DORA"});
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  zr_SetOrder(0);
  ASSERT_NE(zr_Query("NAME = 'CARL' .OR. NAME = 'DORA'"), 0);
  ASSERT_EQ(walkDown(), (Records{3, 4}));
  // A rebuild reads new keys: the query made from the old ones goes.
  ASSERT_NE(zr_Reindex(), 0);
  EXPECT_EQ(walkDown(), (Records{1, 2, 3, 4}));
  // Pack gives records new numbers: a query would name other records.
  ASSERT_NE(zr_Query("NAME = 'CARL' .OR. NAME = 'DORA'"), 0);
  ASSERT_NE(zr_Go(1), 0);
  ASSERT_NE(zr_Delete(), 0);
  ASSERT_NE(zr_Pack(), 0);
  EXPECT_EQ(walkDown(), (Records{1, 2, 3}));
}

TEST_F(EngineQuery, QueryOnAnEmptyTableSucceedsAndShowsNothing) {
  createNames({});
  EXPECT_EQ(zr_Query("NAME = 'A'"), 0);  // accepted, but no record matches
  EXPECT_TRUE(walkDown().empty());
  EXPECT_EQ(zr_QueryRecCount(), 0);
  EXPECT_EQ(zr_QueryTest("NAME = 'A'"), 0);  // no orders
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineQuery, QueryBitsEditTheQueryRecordByRecord) {
  createNames({"A", "B", "C", "D", "E", "F"});
  EXPECT_EQ(zr_GetQueryBit(1), 0);  // no query
  zr_SetQueryBit(1, -1);
  zr_SetQueryBit(5, -1);
  EXPECT_EQ(walkDown(), (Records{1, 5}));
  zr_GoTop();
  zr_Skip(2);  // from 1: passes 5, then runs off the end
  EXPECT_NE(zr_Eof(), 0);
  EXPECT_NE(zr_GetQueryBit(5), 0);
  EXPECT_EQ(zr_GetQueryBit(2), 0);
  zr_SetQueryBit(1, 0);
  EXPECT_EQ(walkDown(), (Records{5}));
  EXPECT_EQ(zr_QueryRecCount(), 1);
  zr_SetQueryBit(5, 0);
  zr_GoTop();
  EXPECT_NE(zr_Eof(), 0);  // an empty query shows nothing
  EXPECT_EQ(zr_QueryRecCount(), 0);
  clearReports();
  zr_SetQueryBit(7, -1);
  EXPECT_EQ(zr_GetQueryBit(0), 0);
  EXPECT_EQ(codes(), (std::vector<int32_t>{3100, 3100}));
}

TEST_F(EngineQuery, BadConditionsAreRefusedAndKeepTheQuery) {
  createNames({"A", "B", "C"});
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_NE(zr_Query("NAME = 'B'"), 0);
  clearReports();
  struct Case {
    const char* condition;
    int32_t code;
  };
  for (const Case& c : {Case{"NAME = ", 6800}, Case{"AGE + 1", 7800}}) {
    EXPECT_EQ(zr_Query(c.condition), 0) << c.condition;
    EXPECT_TRUE(reported(c.code)) << c.condition;
    EXPECT_EQ(zr_QueryTest(c.condition), 0) << c.condition;
    EXPECT_EQ(walkDown(), (Records{2})) << c.condition;
  }
}

TEST_F(EngineQuery, OwnBitmapsCombineWithTheQuery) {
  createNames({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"});
  ASSERT_NE(zr_Query("AGE <= 50"), 0);  // 1..5
  const int16_t mine = zr_RYOFilterCreate();
  ASSERT_EQ(mine, 1);
  for (int32_t r : {4, 5, 6, 7}) EXPECT_NE(zr_RYOFilterSetBit(mine, r, -1), 0);
  EXPECT_NE(zr_RYOFilterGetBit(mine, 6), 0);
  EXPECT_EQ(zr_RYOFilterGetBit(mine, 3), 0);
  const int16_t first = zr_RYOFilterCopy();  // 1..5
  ASSERT_EQ(first, 2);
  struct Case {
    int16_t operation;
    Records result;
  };
  const Case cases[] = {
      {1, {4, 5, 6, 7}},
      {2, {4, 5}},
      {3, {1, 2, 3, 4, 5, 6, 7}},
      {4, {1, 2, 3, 6, 7}},
      {5, {1, 2, 3, 6, 7, 8, 9, 10}},
      {6, {8, 9, 10}},
      {7, {4, 5, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(zr_RYOFilterActivate(first, 1), 0);  // back to 1..5
    ASSERT_NE(zr_RYOFilterActivate(mine, c.operation), 0) << c.operation;
    EXPECT_EQ(walkDown(), c.result) << c.operation;
    EXPECT_EQ(zr_QueryRecCount(), int32_t(c.result.size())) << c.operation;
  }
  EXPECT_TRUE(codes().empty());
  // The query edited bit by bit after an activation keeps the activated bits.
  zr_SetQueryBit(1, 0);
  EXPECT_EQ(walkDown(), (Records{4, 5, 8, 9, 10}));
  EXPECT_NE(zr_RYOFilterDestroy(mine), 0);
  EXPECT_EQ(zr_RYOFilterCreate(), 3);  // numbers go on after the last one
}

TEST_F(EngineQuery, SavedBitmapFileRestoresTheQueryExactly) {
  createNames({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"});
  ASSERT_NE(zr_Query("AGE > 30 .AND. AGE <> 90"), 0);
  const Records before = walkDown();
  const std::string file = path("query.bmp").string();
  ASSERT_NE(zr_RYOFilterSave(0, file.c_str()), 0) << ::testing::PrintToString(codes());
  EXPECT_EQ(std::filesystem::file_size(file), 2u);  // 12 records: 2 bytes, no header
  ASSERT_NE(zr_Query(""), 0);
  EXPECT_EQ(walkDown().size(), 12u);
  ASSERT_NE(zr_RYOFilterRestore(file.c_str()), 0);
  EXPECT_EQ(walkDown(), before);
  // A saved bitmap of its own goes to a file as well.
  const int16_t mine = zr_RYOFilterCreate();
  zr_RYOFilterSetBit(mine, 12, -1);
  ASSERT_NE(zr_RYOFilterSave(mine, file.c_str()), 0);
  ASSERT_NE(zr_RYOFilterRestore(file.c_str()), 0);
  EXPECT_EQ(walkDown(), (Records{12}));
  // A file longer than the table's bitmap keeps its extra bytes.
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write("\x80\x00\x01\x02\x03", 5);
  }
  ASSERT_NE(zr_RYOFilterRestore(file.c_str()), 0);
  EXPECT_EQ(walkDown(), (Records{1}));
  ASSERT_NE(zr_RYOFilterSave(0, file.c_str()), 0);
  EXPECT_EQ(std::filesystem::file_size(file), 5u);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineQuery, BitmapRequestsWithoutABitmapOrWithBadArgumentsFail) {
  createNames({"A", "B", "C"});
  const std::string empty = path("empty.bmp").string();
  { std::ofstream(empty.c_str()); }
  const std::string missingFolder = path("no/such/folder/q.bmp").string();
  const std::string huge = path("huge.bmp").string();  // sparse: longer than any table's bitmap
  { std::ofstream(huge.c_str()); }
  std::filesystem::resize_file(huge, (uint64_t(1) << 28) + 1);
  const int16_t mine = zr_RYOFilterCreate();
  struct Case {
    const char* what;
    int16_t result;
    int32_t code;
  };
  const Case cases[] = {
      {"copy without a query", zr_RYOFilterCopy(), 550},
      {"activate an unknown bitmap", zr_RYOFilterActivate(9, 1), 550},
      {"activate with a bad operation", zr_RYOFilterActivate(mine, 8), 3350},
      {"AND without a query", zr_RYOFilterActivate(mine, 2), 550},
      {"destroy an unknown bitmap", zr_RYOFilterDestroy(9), 550},
      {"set a bit of an unknown bitmap", zr_RYOFilterSetBit(9, 1, -1), 550},
      {"set a bit beyond the records", zr_RYOFilterSetBit(mine, 4, -1), 3100},
      {"test a bit of the missing query", zr_RYOFilterGetBit(0, 1), 550},
      {"save into a missing folder", zr_RYOFilterSave(mine, missingFolder.c_str()), 1600},
      {"restore an empty file", zr_RYOFilterRestore(empty.c_str()), 2300},
      {"restore a file no bitmap can be", zr_RYOFilterRestore(huge.c_str()), 2100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, 0) << c.what;
  }
  std::vector<int32_t> expected;
  for (const Case& c : cases) expected.push_back(c.code);
  EXPECT_EQ(codes(), expected);
  EXPECT_EQ(walkDown(), (Records{1, 2, 3}));  // nothing became a query
}

}  // namespace
}  // namespace mxe7_test
