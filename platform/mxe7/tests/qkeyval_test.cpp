// QKEYVAL(tag): the current record's key in a tag, of the type of the tag's
// key, the same when the expression is compiled and when it runs: a text for
// a character tag, a number, a date or a truth value for the others. So it
// stands wherever its tag's field could, in conditions the tag answers too.
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

class EngineQkeyval : public BothDriversTest {
 protected:
  void TearDown() override {
    zr_SetDateFormat(ZR_DATE_DEFAULT);
    BothDriversTest::TearDown();
  }

  // NAME C(8), AMT N(8,2), BORN D, OK L: twelve records, a tag on each field.
  void create(int16_t type) {
    zr_SetDateFormat(ZR_DATE_STORED);
    const std::string file = path("keys" + std::to_string(type) + ".dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "K", type, 4), 0);
    zr_CreateField("NAME", "C", 8, 0);
    zr_CreateField("AMT", "N", 8, 2);
    zr_CreateField("BORN", "D", 8, 0);
    zr_CreateField("OK", "L", 1, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= 12; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", ("n" + std::to_string(i * 7 % 12)).c_str());
      zr_PutDouble("AMT", (i * 5 % 12) - 2.5);
      zr_PutDateString("BORN", ("200001" + std::to_string(10 + i * 3 % 12)).c_str());
      zr_PutLogical("OK", int16_t(i % 3 ? -1 : 0));
    }
    ASSERT_NE(zr_Commit(), 0);
    for (const char* tag : {"NAME", "AMT", "BORN", "OK"})
      ASSERT_GT(zr_IndexTag(nullptr, tag, tag, 0, 0, nullptr), 0) << tag << ::testing::PrintToString(codes());
    zr_SetOrder(0);
  }

  // The records (in record order) whose bit a query of `condition` sets,
  // walked in natural order.
  static std::vector<int32_t> queried(const char* condition) {
    std::vector<int32_t> records;
    zr_SetOrder(0);
    if (zr_Query(condition) == 0 && zr_RecCount() > 0 && zr_Eof() == 0) return {-1};
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) records.push_back(zr_RecNo());
    zr_Query("");
    return records;
  }

  static std::vector<int32_t> evaluated(const char* condition) {
    std::vector<int32_t> records;
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      zr_Go(r);
      if (zr_EvalLogical(condition)) records.push_back(r);
    }
    return records;
  }
};

TEST_F(EngineQkeyval, TheKeyHasItsTagsTypeWhenCompiledAndWhenRun) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    create(type);
    zr_Go(5);
    clearReports();
    struct Case {
      const char* expression;
      const char* value;  // as zr_EvalString gives it
    };
    const Case cases[] = {
        {"QKEYVAL('NAME')", "n11     "},
        {"QKEYVAL('AMT')", "-1.5"},
        {"QKEYVAL('AMT') * 2", "-3"},
        {"QKEYVAL('AMT') > -2", "T"},
        {"QKEYVAL('AMT') = AMT", "T"},
        {"STR(QKEYVAL('AMT'), 6, 1)", "  -1.5"},
        {"DTOS(QKEYVAL('BORN'))", "20000113"},
        {"QKEYVAL('BORN') = BORN", "T"},
        {"QKEYVAL('BORN') + 1 = STOD('20000114')", "T"},
        {"QKEYVAL('OK')", "T"},
        {"QKEYVAL('OK') .AND. QKEYVAL('AMT') < 0", "T"},
        {"IIF(QKEYVAL('OK'), 'y', 'n')", "y"},
        {"TRIM(QKEYVAL('name')) + '|'", "n11|"},
        // A name no tag has: the empty text, as without orders.
        {"QKEYVAL('NONE') + '|'", "|"},
    };
    for (const Case& c : cases) {
      EXPECT_STREQ(zr_EvalString(c.expression), c.value) << c.expression;
    }
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    // Text functions take the key of a character tag only, like the field.
    for (const char* wrong : {"UPPER(QKEYVAL('AMT'))", "SUBSTR(QKEYVAL('AMT'), 1, 3)", "QKEYVAL('OK') = 'T'",
                              "QKEYVAL('AMT') > '5'"}) {
      clearReports();
      EXPECT_EQ(zr_EvalTest(wrong), 0) << wrong;
      EXPECT_TRUE(reported(7700)) << wrong << ::testing::PrintToString(codes());
    }
    zr_CloseAll();
  }
}

TEST_F(EngineQkeyval, AConditionOnTheKeyIsAnsweredByItsTag) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    create(type);
    clearReports();
    for (const char* condition : {"QKEYVAL('AMT') > 2", "QKEYVAL('AMT') <= -1.5 .OR. QKEYVAL('AMT') = 7.5",
                                  "QKEYVAL('BORN') >= STOD('20000115')", "QKEYVAL('OK')", "!QKEYVAL('OK')",
                                  "QKEYVAL('NAME') = 'n1'"}) {
      const std::vector<int32_t> expected = evaluated(condition);
      EXPECT_FALSE(expected.empty()) << condition;
      EXPECT_EQ(zr_QueryTest(condition), 2) << condition;
      EXPECT_EQ(queried(condition), expected) << condition;
    }
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    zr_CloseAll();
  }
}

// A condition set while the tags were open reads keys of their types however
// the orders change: without its tag a key is its type's empty value.
TEST_F(EngineQkeyval, AConditionKeepsItsTypesWhenItsTagsGo) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    create(type);
    ASSERT_NE(zr_SetFilter("QKEYVAL('AMT') >= 0 .AND. DTOS(QKEYVAL('BORN')) > '1999'"), 0);
    int visible = 0;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) ++visible;
    EXPECT_EQ(visible, int(evaluated("AMT >= 0").size()));
    ASSERT_NE(zr_CloseIndexes(), 0);
    visible = 0;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) ++visible;
    EXPECT_EQ(visible, 0);  // an amount of 0, but the empty date is no date after 1999
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    // Compiled anew, the name of no tag is a text.
    zr_SetFilter("");
    EXPECT_EQ(zr_EvalTest("QKEYVAL('AMT')"), 1);
    zr_CloseAll();
  }
}

}  // namespace
}  // namespace mxe7_test
