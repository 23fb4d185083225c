// Numeric keys of expressions that give no number for some records (SQRT or
// LN of a negative value): the tag holds them where the evaluator's
// comparisons put them, below every number, so that a query answered from
// the tag finds the records a record-by-record evaluation finds, and a walk
// of the tag meets the values in the evaluator's order.
#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

using Records = std::vector<int32_t>;

class EngineNumberKeys : public BothDriversTest {
 protected:
  void TearDown() override {
    zr_CloseAll();
    BothDriversTest::TearDown();
  }

  // N N(6,1): negative, zero and positive values, a tag on SQRT(N) and on LN(N).
  void create(int16_t type) {
    const std::string file = path("roots" + std::to_string(type) + ".dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "R", type, 1), 0);
    zr_CreateField("N", "N", 6, 1);
    ASSERT_NE(zr_CreateExec(), 0);
    for (double n : {4.0, -1.0, 0.0, 9.0, -16.0, 1.0, 0.0, 2.5, -0.5, 16.0, 3.0, -9.0}) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutDouble("N", n);
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "ROOT", "SQRT(N)", 0, 0, nullptr), 0) << ::testing::PrintToString(codes());
    ASSERT_GT(zr_IndexTag(nullptr, "LOG", "LN(N)", 0, 0, nullptr), 0) << ::testing::PrintToString(codes());
    zr_SetOrder(0);
  }
};

TEST_F(EngineNumberKeys, QueriesOnKeysThatAreNoNumbersFindWhatTheEvaluatorFinds) {
  const char* conditions[] = {
      "SQRT(N) < 2",  "SQRT(N) = 0", "SQRT(N) >= 0", "SQRT(N) <> 0",       "SQRT(N) > 1 .AND. SQRT(N) <= 3",
      "SQRT(N) <= 0", "LN(N) < 0",   "LN(N) >= 0",   "LN(N) = LN(-1)",     "SQRT(N) < SQRT(-4)",
  };
  for (int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    create(type);
    for (const char* condition : conditions) {
      SCOPED_TRACE(condition);
      const Records expected = evaluatedRecords(condition);
      EXPECT_EQ(zr_QueryTest(condition), 2);
      zr_Query(condition);
      for (int16_t order : {0, 1, 2}) {
        zr_SetOrder(order);
        Records found = walkVisible();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << "order " << order;
      }
      zr_SetOrder(0);
      zr_Query("");
    }
    // Walking the tag, each key is at least the one before it by the
    // evaluator's comparison.
    zr_SetOrder(1);
    std::string previous;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) {
      const std::string current = "SQRT(" + std::to_string(zr_GetDouble("N")) + ")";
      if (!previous.empty()) {
        EXPECT_TRUE(zr_EvalLogical((previous + " <= " + current).c_str())) << previous << " then " << current;
      }
      previous = current;
    }
    zr_CloseAll();
  }
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

}  // namespace
}  // namespace mxe7_test
