// Skips that run out of memory half-way through a move in an order (an
// allocation the key move needs fails, as it does when the address space is
// used up): the skip reports 4000 and leaves the area on no record with EOF
// set (BOF too when it moved backward), so that a walk until EOF or BOF ends
// however often its skips fail. Until then it meets the records in key
// order, and once memory is there again the order is walked whole. The
// tables are CDX tables: their moves from leaf to leaf take memory (NZR
// moves take none of their own), and the skip worker is the same for both.
#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "failing_allocations.h"

namespace mxe7_test {
namespace {

using Records = std::vector<int32_t>;

constexpr int kRecords = 3000;

class EngineSkipMemoryFailure : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }
  void TearDown() override {
    stopFailingAllocations();
    zr_CloseAll();
    EngineTest::TearDown();
  }

  // ID N(8) in a scattered order; tags ID and, descending, DID. Closed after.
  std::string create() {
    const std::string file = path("walk.dbf").string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "W", ZR_TABLE_FOX, 1), 0);
    zr_CreateField("ID", "N", 8, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= kRecords; ++i) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", i * 7919 % kRecords);
    }
    EXPECT_NE(zr_Commit(), 0);
    EXPECT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
    EXPECT_GT(zr_IndexTag(nullptr, "DID", "ID", 0, -1, nullptr), 0);
    zr_CloseAll();
    return file;
  }

  static Records walk(int16_t order) {
    zr_SetOrder(order);
    Records out;
    for (zr_GoTop(); !zr_Eof() && out.size() <= size_t(kRecords); zr_Skip(1)) out.push_back(zr_RecNo());
    return out;
  }
};

TEST_F(EngineSkipMemoryFailure, AWalkWhoseSkipsRunOutOfMemoryEnds) {
  const std::string file = create();
  int failedSkips = 0;
  for (int16_t order : {1, 2}) {
    for (int32_t step : {1, -1}) {
      // Which allocation of each skip fails: the first, or one further into the move.
      for (int failAt : {1, 2, 3}) {
        SCOPED_TRACE("order " + std::to_string(order) + " step " + std::to_string(step) + " allocation " +
                     std::to_string(failAt));
        ASSERT_GT(zr_Use(file.c_str(), "W", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
        Records expected = walk(order);
        ASSERT_EQ(expected.size(), size_t(kRecords));
        // Opened afresh: nothing of the index is in memory yet.
        zr_CloseAll();
        ASSERT_GT(zr_Use(file.c_str(), "W", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
        zr_SetOrder(order);
        if (step < 0) std::reverse(expected.begin(), expected.end());
        step > 0 ? zr_GoTop() : zr_GoBottom();
        clearReports();
        size_t at = 0;
        ASSERT_EQ(zr_RecNo(), expected[at]);
        bool ended = false;
        for (int skips = 0; skips <= kRecords && !ended; ++skips) {
          failAllocation(failAt);
          const int16_t moved = zr_Skip(step);
          const bool failed = allocationsFailed() > 0;
          stopFailingAllocations();
          ended = step > 0 ? zr_Eof() != 0 : zr_Bof() != 0;
          if (failed) {
            ++failedSkips;
            EXPECT_EQ(moved, 0);
            EXPECT_TRUE(reported(4000));
            EXPECT_TRUE(zr_Eof());
            EXPECT_EQ(zr_Bof() != 0, step < 0);
            EXPECT_EQ(zr_RecNo(), kRecords + 1);
            ASSERT_TRUE(ended);
          } else if (!ended) {
            ASSERT_LT(++at, expected.size());
            ASSERT_EQ(zr_RecNo(), expected[at]);
          }
        }
        EXPECT_TRUE(ended) << "the walk went on after " << kRecords << " skips";
        EXPECT_EQ(walk(order).size(), size_t(kRecords));
        zr_CloseAll();
      }
    }
  }
  EXPECT_GT(failedSkips, 0) << "no skip met a failed allocation";
}

}  // namespace
}  // namespace mxe7_test
