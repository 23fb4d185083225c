// What a table shows right after one call follows another, on a local table
// and on a server table over the same data: a seek after an expression
// search, the encryption flag after encrypting, keys of a custom tag, seeks
// by a key's bytes, record locks on an exclusive table, a blank append
// through the dataset, and the table type read from the file's first byte.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "server_fixture.h"

namespace vantor_test {
namespace {

using namespace vantor;

class CallSequenceTest : public ServerTableTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ServerTableTest::SetUp();
    createTable("people.dbf", kPeople, kPeopleRows, {{"NAME", "UPPER(NAME)"}, {"AGE", "AGE"}});
    createTable("notes.dbf", {{"TITLE", "C", 10, 0}, {"NOTE", "M", 10, 0}}, {{"first", "a note"}});
    startServer();
  }

  bool onServer() const { return GetParam(); }

  // people.dbf of this side; opened exclusively when asked.
  TVantorTable& people(bool exclusive = false) { return table("people.dbf", exclusive); }

  TVantorTable& table(const std::string& file, bool exclusive = false) {
    TVantorTable& t = onServer() ? serverTable(file, "", false) : localTable(file, "", false);
    t.SetExclusive(exclusive);
    t.Open();
    return t;
  }
};

TEST_P(CallSequenceTest, SeekAfterExpressionSearchShowsTheSoughtRecord) {
  TVantorTable& t = people();
  t.SetIndexName("NAME");
  t.First();
  ASSERT_EQ(t.VantorLocate("AGE>30", false, false), 4);  // Bert comes before Carol by name
  ASSERT_EQ(t.VantorLocateNext(), 3);
  ASSERT_TRUE(t.Seek("EMIL"));
  EXPECT_EQ(at(t), "5:Emil|25|12.5|09/11/2001|True");
  EXPECT_TRUE(t.Found());
}

TEST_P(CallSequenceTest, EncryptionFlagFollowsEncryptAndDecrypt) {
  TVantorTable& t = people(true);
  t.SetPassword("secret");
  ASSERT_TRUE(t.DbfEncrypt());
  EXPECT_TRUE(t.IsEncrypted(0));
  ASSERT_TRUE(t.DbfDecrypt());
  EXPECT_FALSE(t.IsEncrypted(0));
}

// Keys of a tag the program maintains by hand go in and out for the record
// the table stands on.
TEST_P(CallSequenceTest, CustomTagHoldsTheKeysAddedAndDropped) {
  TVantorTable& t = people(true);
  ASSERT_GT(t.IndexTag("", "MINE", "UPPER(NAME)", 2, false, ""), 0);
  EXPECT_EQ(names(t), "");
  t.Go(2);
  EXPECT_TRUE(t.KeyAdd("MINE"));
  t.Go(4);
  EXPECT_TRUE(t.KeyAdd("MINE"));
  EXPECT_EQ(names(t), "anton,Bert,");
  t.Go(2);
  EXPECT_TRUE(t.KeyDrop("MINE"));
  EXPECT_EQ(names(t), "Bert,");
}

TEST_P(CallSequenceTest, SeekByKeyBytesOnAnUpperCaseOrder) {
  TVantorTable& t = people();
  t.SetIndexName("NAME");
  ASSERT_TRUE(t.SeekBin("CAROL       ", 12));
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_EQ(t.OrderRecNo(), 3);
  EXPECT_FALSE(t.SeekBin("CAROLA      ", 12));
}

// A shared table records its record locks. An exclusive table grants every
// lock without taking or recording one: no one else can open the file, so
// Locked and LockCount see nothing held.
TEST_P(CallSequenceTest, RecordLocksAreRecordedOnlyOnASharedTable) {
  TVantorTable& shared = people();
  ASSERT_TRUE(shared.RLock(3));
  EXPECT_TRUE(shared.Locked(3));
  EXPECT_FALSE(shared.Locked(2));
  EXPECT_EQ(shared.LockCount(), 1);
  shared.Unlock(3);
  EXPECT_FALSE(shared.Locked(3));
  shared.Close();

  TVantorTable& exclusive = people(true);
  ASSERT_TRUE(exclusive.RLock(3));
  EXPECT_FALSE(exclusive.Locked(3));
  EXPECT_EQ(exclusive.LockCount(), 0);
}

// Outside speed mode AppendBlank starts the dataset's insert: the engine
// gets the record when it is posted.
TEST_P(CallSequenceTest, BlankAppendReachesTheTableWhenPosted) {
  TVantorTable& t = people();
  t.AppendBlank();
  EXPECT_EQ(t.State(), vcl::TDataSetState::dsInsert);
  EXPECT_EQ(t.RecCount(), 5);
  t.Post();
  EXPECT_EQ(t.RecCount(), 6);
  EXPECT_EQ(t.RecNo(), 6);
}

// A FoxPro table's type comes from its first byte: only a table whose byte
// names a memo file (0x30, 0xF5, 0xF6) is a FoxPro table by it; one without
// memo fields (0x03) and without an NZR index reads as type 0, which takes
// the same index and memo extensions.
TEST_P(CallSequenceTest, TableTypeFollowsTheFirstByte) {
  std::ifstream file(path("people.dbf"), std::ios::binary);
  ASSERT_EQ(file.get(), 0x03);
  TVantorTable& plain = table("people.dbf");
  EXPECT_EQ(int(plain.GetTableType()), 0);
  EXPECT_EQ(plain.IndexExt(), ".CDX");
  TVantorTable& withMemo = table("notes.dbf");
  EXPECT_EQ(int(withMemo.GetTableType()), 2);
}

INSTANTIATE_TEST_SUITE_P(Sides, CallSequenceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Server" : "Local"; });

}  // namespace
}  // namespace vantor_test
