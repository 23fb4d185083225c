// Turbo read on a shared table: a walk (by skips, or by moves to the next
// record) reads its records in runs, and sees what other users committed as
// soon as anything breaks the run (a move to another position, a lock, a
// write, turbo read switched off), never later. Another
// user is a second open of the same file, which writes through the system
// as another process does.
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int32_t kRecords = 3000;  // more than one run holds

class TurboRead : public EngineTest, public ::testing::WithParamInterface<int16_t> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(GetParam());
    if (IsSkipped()) return;
    file_ = path("walk.dbf");
    ASSERT_GT(zr_CreateNew(file_.c_str(), "WALK", GetParam(), 2), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("TAG", "C", 20, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(zr_Use(file_.c_str(), "WALK", ZR_OPEN_EXCLUSIVE, GetParam()), 0);
    for (int32_t i = 1; i <= kRecords; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", i);
      zr_PutString("TAG", "old");
    }
    zr_Commit();
    zr_Close();
    mine_ = open("MINE");
    other_ = open("OTHER");
    ASSERT_GT(mine_, 0);
    ASSERT_GT(other_, 0);
  }

  int16_t open(const char* alias) { return zr_Use(file_.c_str(), alias, ZR_OPEN_SHARED, GetParam()); }

  // The other user's committed change of record n.
  void changeElsewhere(int32_t n, const char* tag) {
    zr_Select(other_);
    zr_Go(n);
    ASSERT_NE(zr_Rlock(n), 0);
    zr_PutString("TAG", tag);
    ASSERT_NE(zr_Commit(), 0);
    zr_Unlock(0);
  }

  // Record n as a fresh open reads it.
  std::string tagAsFileHolds(int32_t n) {
    zr_Select(other_);
    zr_Go(n);
    return zr_GetTrimString("TAG");
  }

  // By skips, or (`byMoves`) by moves to the next record as a join walks
  // its in-memory index of record numbers.
  void walkTo(int32_t n, bool byMoves = false) {
    while (zr_RecNo() != n && zr_Eof() == 0 && zr_Bof() == 0) {
      const int32_t step = zr_RecNo() < n ? 1 : -1;
      byMoves ? zr_Go(zr_RecNo() + step) : zr_Skip(step);
    }
  }

  std::string file_;
  int16_t mine_ = 0;
  int16_t other_ = 0;
};

// A walk is under way in `step`'s direction, with the record it goes to
// next but four already read; the other user changes that record; then
// `between` runs and the walk goes on to the record.
TEST_P(TurboRead, AWalkSeesAChangeUnlessItsRunWasReadBefore) {
  struct Case {
    const char* name;
    bool turbo;
    int step;
    void (*between)(int16_t mine, int16_t other);
    const char* seen;
    bool byMoves = false;  // the walk goes on by moves to the next record
  };
  const auto nothing = [](int16_t, int16_t) {};
  const Case cases[] = {
      {"turbo off", false, 1, nothing, "new"},
      {"turbo off, backward", false, -1, nothing, "new"},
      {"turbo on: the run read before the change", true, 1, nothing, "old"},
      {"turbo on, backward", true, -1, nothing, "old"},
      {"switched off", true, 1, [](int16_t, int16_t) { zr_SetTurboRead(0); }, "new"},
      {"switched off and on again", true, 1, [](int16_t, int16_t) {
         zr_SetTurboRead(0);
         zr_SetTurboRead(-1);
       }, "new"},
      {"a record lock and its release", true, 1, [](int16_t, int16_t) {
         zr_Rlock(1);
         zr_Unlock(0);
       }, "new"},
      {"a file lock", true, 1, [](int16_t, int16_t) { zr_Flock(); }, "new"},
      {"the walk starts again", true, 1, [](int16_t, int16_t) { zr_GoTop(); }, "new"},
      {"a move to the current record", true, 1, [](int16_t, int16_t) { zr_Go(zr_RecNo()); }, "new"},
      {"turbo read of another area", true, 1, [](int16_t, int16_t other) {
         zr_Select(other);
         zr_SetTurboRead(0);
       }, "old"},
      {"turbo off, by moves", false, 1, nothing, "new", true},
      {"turbo on, by moves: the run read before the change", true, 1, nothing, "old", true},
      {"turbo on, by moves backward", true, -1, nothing, "old", true},
      {"turbo on, by moves after a move elsewhere", true, 1, [](int16_t, int16_t) { zr_Go(zr_RecNo() + 2); }, "new",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t start = c.step > 0 ? 5 : kRecords - 4;
    const int32_t target = start + 5 * c.step;
    changeElsewhere(target, "old");
    zr_Select(mine_);
    zr_SetTurboRead(c.turbo ? -1 : 0);
    c.step > 0 ? zr_GoTop() : zr_GoBottom();
    walkTo(start);
    changeElsewhere(target, "new");
    zr_Select(mine_);
    c.between(mine_, other_);
    zr_Select(mine_);
    walkTo(target, c.byMoves);
    ASSERT_EQ(zr_RecNo(), target);
    EXPECT_STREQ(zr_GetTrimString("TAG"), c.seen);
    zr_Unlock(0);
  }
}

// A record locked during a turbo walk is read again: the change built on it
// keeps what the other user committed, and the walk goes on with fresh runs.
TEST_P(TurboRead, ALockedRecordIsReadFresh) {
  zr_Select(mine_);
  zr_SetTurboRead(-1);
  zr_GoTop();
  walkTo(10);
  changeElsewhere(10, "theirs");
  changeElsewhere(11, "theirs too");
  zr_Select(mine_);
  ASSERT_NE(zr_Rlock(0), 0);
  EXPECT_STREQ(zr_GetTrimString("TAG"), "theirs");
  zr_PutLong("ID", 1010);
  ASSERT_NE(zr_Commit(), 0);
  zr_Unlock(0);
  zr_Skip(1);
  EXPECT_STREQ(zr_GetTrimString("TAG"), "theirs too");
  EXPECT_EQ(tagAsFileHolds(10), "theirs");
  EXPECT_EQ(zr_GetLong("ID"), 1010);
}

// Under the file lock nobody else changes a record. The lock reads the
// current record again, as a record lock does; after it the walk keeps its
// runs, each change reaches the file at once, and a record the walk wrote
// reads back as written, also where a run serves it.
TEST_P(TurboRead, UnderTheFileLockAWalkKeepsItsRunsAndSeesItsOwnWrites) {
  zr_Select(mine_);
  zr_SetTurboRead(-1);
  zr_GoTop();
  walkTo(3);
  changeElsewhere(3, "before the lock");
  zr_Select(mine_);
  ASSERT_NE(zr_Flock(), 0);
  ASSERT_NE(zr_Rlock(3), 0);
  EXPECT_STREQ(zr_GetTrimString("TAG"), "before the lock");
  for (int32_t n = 3; n <= 40; ++n) {
    walkTo(n);
    if (n % 3 != 0) continue;
    ASSERT_NE(zr_Rlock(n), 0);
    zr_PutString("TAG", "mine");
    ASSERT_NE(zr_Commit(), 0);
    zr_Unlock(n);
  }
  EXPECT_EQ(tagAsFileHolds(39), "mine");
  zr_Select(other_);
  EXPECT_NE(zr_Locked(-1), 0) << "the file lock went with a record's release";
  zr_Select(mine_);
  for (int32_t n = 40; n >= 4; --n) {
    walkTo(n);
    EXPECT_STREQ(zr_GetTrimString("TAG"), n % 3 == 0 ? "mine" : "old") << n;
  }
  zr_Unlock(0);
  zr_Select(other_);
  EXPECT_EQ(zr_Locked(-1), 0);
}

// A record of an indexed table that a write would not change is not
// written: the write compares with the record as the walk read it, also
// where a run served it. A record set to the values of the one read before
// it has changed, and reaches the file.
TEST_P(TurboRead, UnderTheFileLockARecordSetToTheValuesReadBeforeIsWritten) {
  zr_Select(other_);
  zr_Close();
  zr_Select(mine_);
  zr_Close();
  ASSERT_GT(zr_Use(file_.c_str(), "WALK", ZR_OPEN_EXCLUSIVE, GetParam()), 0);
  ASSERT_NE(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
  zr_Close();
  mine_ = open("MINE");
  other_ = open("OTHER");
  ASSERT_GT(mine_, 0);
  ASSERT_GT(other_, 0);
  zr_Select(mine_);
  ASSERT_GT(zr_TagCount(), 0);
  zr_SetOrder(0);
  zr_SetTurboRead(-1);
  ASSERT_NE(zr_Flock(), 0);
  zr_GoTop();
  for (const int32_t n : {2, 3, 700}) {
    walkTo(n);
    ASSERT_EQ(zr_GetLong("ID"), n);
    ASSERT_NE(zr_Rlock(n), 0);
    zr_PutLong("ID", n - 1);
    ASSERT_NE(zr_Commit(), 0);
    zr_Unlock(n);
  }
  zr_Unlock(0);
  zr_Select(other_);
  zr_SetOrder(0);
  for (const int32_t n : {2, 3, 700}) {
    zr_Go(n);
    EXPECT_EQ(zr_GetLong("ID"), n - 1) << n;
  }
}

// Records the other user appends while a turbo walk is under way are found
// at its end, with their values.
TEST_P(TurboRead, AWalkEndsAtTheCountTheTableShows) {
  zr_Select(mine_);
  zr_SetTurboRead(-1);
  zr_GoTop();
  walkTo(kRecords - 2);
  zr_Select(other_);
  ASSERT_GT(zr_AppendBlank(), 0);
  zr_PutString("TAG", "appended");
  ASSERT_NE(zr_Commit(), 0);
  zr_Select(mine_);
  int32_t last = 0;
  for (; zr_Eof() == 0; zr_Skip(1)) last = zr_RecNo();
  EXPECT_EQ(last, kRecords + 1);
  zr_Skip(-1);
  EXPECT_STREQ(zr_GetTrimString("TAG"), "appended");
}

// A turbo walk by skips shows the records the deleted setting, a filter and
// a query let through, as a walk without runs does: a deleted record at the
// start, at the end, in a row of them and on both sides of a run's edge.
TEST_P(TurboRead, AWalkShowsWhatTheSettingsLetThrough) {
  zr_Select(mine_);
  for (const int32_t n : {1, 2, 3, 700, 1100, 1101, 1102, 2184, 2185, kRecords}) {
    zr_Go(n);
    ASSERT_NE(zr_Rlock(n), 0);
    ASSERT_NE(zr_Delete(), 0);
    zr_Unlock(0);
  }
  struct Case {
    const char* name;
    bool deletedHidden;
    const char* filter;
    const char* query;
  };
  const Case cases[] = {
      {"deleted shown", false, nullptr, nullptr},
      {"deleted hidden", true, nullptr, nullptr},
      {"a filter, deleted hidden", true, "ID < 1000 .OR. ID > 2180", nullptr},
      {"a query, deleted shown", false, nullptr, "ID < 1000 .OR. ID > 2180"},
  };
  auto walk = [](bool turbo) {
    zr_SetTurboRead(turbo ? -1 : 0);
    std::vector<int32_t> shown;
    for (zr_GoTop(); zr_Eof() == 0; zr_Skip(1)) shown.push_back(zr_RecNo());
    return shown;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zr_Select(mine_);
    zr_SetDeleted(c.deletedHidden ? -1 : 0);
    if (c.filter != nullptr) { ASSERT_NE(zr_SetFilter(c.filter), 0); }
    if (c.query != nullptr) { ASSERT_NE(zr_Query(c.query), 0); }
    const std::vector<int32_t> plain = walk(false);
    EXPECT_EQ(walk(true), plain);
    // What the case lets through, counted apart.
    size_t expected = 0;
    for (int32_t n = 1; n <= kRecords; ++n) {
      const bool deleted = n <= 3 || n == 700 || (n >= 1100 && n <= 1102) || n == 2184 || n == 2185 || n == kRecords;
      const bool chosen = (c.filter == nullptr && c.query == nullptr) || n < 1000 || n > 2180;
      if (chosen && !(deleted && c.deletedHidden)) ++expected;
    }
    EXPECT_EQ(plain.size(), expected);
    zr_SetFilter("");
    zr_Query("");
    zr_SetDeleted(0);
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, TurboRead, ::testing::Values(int16_t{ZR_TABLE_FOX}, int16_t{ZR_TABLE_NZR}),
                         [](const auto& info) { return info.param == ZR_TABLE_FOX ? "Cdx" : "Nzr"; });

}  // namespace
}  // namespace mxe7_test
