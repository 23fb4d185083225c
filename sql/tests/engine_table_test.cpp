// The engine table where statements write: a record lock is taken on the
// table's own work area and a lock someone else holds is reported, for an
// update as for a deletion; a locked record is read again; turbo read lasts
// for a statement's reading only; index keys are cut into their field names.
#include <gtest/gtest.h>

#include "dbf_fixture.h"
#include "engine/mxe_engine.h"
#include "errors.h"
#include "mxe_table.h"
#include "registry.h"

namespace mxesql {
namespace {

class SqlEngineTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::runPython(folder_.path(), R"(
t = dbf.Table('t.dbf', 'ID N(3,0)', dbf_type='vfp')
t.open(dbf.READ_WRITE)
for i in range(1, 4):
    t.append((i,))
t.close()
)"));
    handle_ = registry_.Step([] { return Registry::instance().CreateConnection(2, false, true, false, nullptr, 0, 1); });
    registry_.Step([&] { registry_.OpenConnection(handle_, folder_.path(), "", false, false, ""); });
    database_ = registry_.FindConnection(handle_)->Database.get();
  }
  void TearDown() override {
    registry_.Step([&] { registry_.FreeConnection(handle_); });
  }

  std::unique_ptr<TMxeTable> open() {
    auto table = std::make_unique<TMxeTable>(database_, false, false, folder_.file("t.dbf"));
    table->SetActive(true);
    return table;
  }

  testing::TempFolder folder_;
  Registry& registry_ = Registry::instance();
  int32_t handle_ = 0;
  TMxeDatabase* database_ = nullptr;
};

TEST_F(SqlEngineTable, ALockTakenElsewhereIsReported) {
  auto mine = open();
  auto other = open();
  vantor::zr::zr_SetLockTimeout(0);
  other->GotoRecNo(1);
  other->LockRecord();
  // The last operation selected the other work area: the lock must still be
  // asked for on this table's own.
  mine->GotoRecNo(1);
  other->GetRecNo();
  EXPECT_THROW(mine->LockRecord(), EKDExpt);
  mine->GotoRecNo(2);
  EXPECT_NO_THROW(mine->LockRecord());
  mine->PostRecord();
  // A record that cannot be locked is not deleted.
  mine->GotoRecNo(1);
  EXPECT_THROW(mine->DeleteRecord(), EKDExpt);
  other->PostRecord();
  mine->GotoRecNo(1);
  EXPECT_EQ(vantor::zr::zr_Deleted(), 0);
  mine->DeleteRecord();
  mine->GotoRecNo(1);
  EXPECT_NE(vantor::zr::zr_Deleted(), 0);
}

// A change is built on the record as its lock reads it again, never on the
// image read before another user's change: an UPDATE loses nothing.
TEST_F(SqlEngineTable, ALockedRecordIsReadAgain) {
  auto mine = open();
  auto other = open();
  mine->GotoRecNo(2);
  EXPECT_EQ(mine->GetAsInteger(0), 2);
  other->GotoRecNo(2);
  other->LockRecord();
  other->SetAsInteger(0, 20);
  other->PostRecord();
  mine->LockRecord();
  EXPECT_EQ(mine->GetAsInteger(0), 20);
  mine->PostRecord();
}

// The reading of a statement that only reads takes records in runs, and the
// table is read record by record again once the statement's reading ends.
TEST_F(SqlEngineTable, TurboReadLastsForTheReadingOnly) {
  auto mine = open();
  auto other = open();
  auto walkChangingThird = [&] {
    mine->First();
    mine->Next();
    other->GotoRecNo(3);
    other->LockRecord();
    other->SetAsInteger(0, other->GetAsInteger(0) + 10);
    other->PostRecord();
    mine->Next();
    return mine->GetAsInteger(0);
  };
  {
    TTurboReadScope reading({mine.get(), mine.get()});
    EXPECT_EQ(walkChangingThird(), 3);  // the run read before the change
  }
  EXPECT_FALSE(mine->TurboRead());
  EXPECT_EQ(walkChangingThird(), 23);
}

TEST(SqlIndexKeys, EveryFieldOfAKeyIsKept) {
  TIndexItem item;
  item.SetKeyExpression("name;a");
  EXPECT_EQ(item.KeyFields, (std::vector<std::string>{"NAME", "A"}));
  item.SetKeyExpression("X");
  EXPECT_EQ(item.KeyFields, std::vector<std::string>{"X"});
}

}  // namespace
}  // namespace mxesql
