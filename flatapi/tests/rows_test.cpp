// Rows as 0-based record numbers: GetRowNo, GoToRow with its memory of the
// last row, and GoSkip.
#include "flat_fixture.h"

namespace flat_test {
namespace {

constexpr int32_t kOutside = 265923;

class RowsTest : public FlatTest {
 protected:
  void SetUp() override {
    FlatTest::SetUp();
    makePeople(path("people.dbf"), threePeople());
    usePeople(path("people.dbf"), "PEOPLE");
    clearFailures();
  }
};

TEST_F(RowsTest, GoToRowStandsOnARecordOrBeyondAnEnd) {
  struct Case {
    int32_t row, result, rowAfter;
  };
  const Case cases[] = {{1, 0, 1}, {-3, kOutside, -1}, {2, 0, 2}, {0, 0, 0}, {3, kOutside, 3}, {7, kOutside, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(kr_GoToRow(c.row), c.result);
    EXPECT_EQ(kr_GetRowNo(), c.rowAfter);
  }
  EXPECT_TRUE(failures().empty()) << lastFailure();
}

// Callers poll the row they asked for last: the answer comes from memory,
// without positioning, whatever moved the record pointer in between; only
// another row, or row 0, positions again.
TEST_F(RowsTest, ARepeatedGoToRowIsAnsweredWithoutMoving) {
  EXPECT_EQ(kr_GoToRow(2), 0);
  EXPECT_EQ(kr_RecNo(), 3);
  kr_Skip(-1);
  EXPECT_EQ(kr_GoToRow(2), 0);
  EXPECT_EQ(kr_RecNo(), 2) << "a repeated row must not position";

  EXPECT_EQ(kr_GoToRow(7), kOutside);
  kr_GoTop();
  EXPECT_EQ(kr_GoToRow(7), kOutside);
  EXPECT_EQ(kr_RecNo(), 1);

  EXPECT_EQ(kr_GoToRow(0), 0);
  kr_Skip(1);
  EXPECT_EQ(kr_GoToRow(0), 0);
  EXPECT_EQ(kr_GetRowNo(), 0) << "row 0 always positions";

  // GoSkip asks through GoToRow and leaves that row remembered.
  EXPECT_EQ(kr_GoSkip(1, 1), 2);
  EXPECT_EQ(kr_GoToRow(1), 0);
  EXPECT_EQ(kr_GetRowNo(), 2);
}

TEST_F(RowsTest, GoSkipPositionsThenSkips) {
  struct Case {
    int32_t row, count, reached;
  };
  const Case cases[] = {{-1, 1, 0}, {1, 0, 1}, {0, 2, 2}, {2, 5, 3}, {3, -1, 2}, {1, -4, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " " + std::to_string(c.count));
    EXPECT_EQ(kr_GoSkip(c.row, c.count), c.reached);
    EXPECT_EQ(kr_GetRowNo(), c.reached);
  }
}

TEST_F(RowsTest, AnEmptyTableHasNoRowZero) {
  makePeople(path("empty.dbf"), {});
  usePeople(path("empty.dbf"), "EMPTY");
  EXPECT_EQ(kr_GoToRow(0), kOutside);
  EXPECT_EQ(kr_GetRowNo(), -1);
}

}  // namespace
}  // namespace flat_test
