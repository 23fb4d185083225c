// Opening, selecting, finding and closing work areas; the state right after
// loading and after closes; alias-qualified field names.
#include <cstring>

#include "flat_fixture.h"

namespace flat_test {
namespace {

class FrameTest : public FlatTest {
 protected:
  void SetUp() override {
    FlatTest::SetUp();
    makePeople(path("people.dbf"), threePeople());
    makePeople(path("others.dbf"), {{"Otto", 70, false, "x"}});
    clearFailures();
  }
};

TEST_F(FrameTest, WithoutAnOpenWorkAreaEveryAreaExportGivesItsNeutralResult) {
  EXPECT_EQ(kr_Select(1), 0);
  EXPECT_EQ(kr_Eof(), -1);
  EXPECT_EQ(kr_Bof(), 0);
  EXPECT_EQ(kr_RecCount(), 0);
  EXPECT_EQ(kr_RecNo(), 0);
  EXPECT_STREQ(kr_GetString("NAME"), "");
  EXPECT_EQ(kr_GetDouble("AGE"), 0.0);
  EXPECT_EQ(kr_FieldType("NAME"), nullptr);
  EXPECT_EQ(kr_GetRowNo(), -1);
  EXPECT_EQ(kr_GoToRow(1), 0);
  kr_Skip(1);
  kr_Close();
  EXPECT_EQ(lastFailure(), "No open work area is current");
}

TEST_F(FrameTest, UseOpensAndAnAliasAlreadyOpenIsOnlySelected) {
  const int16_t people = usePeople(path("people.dbf"), "PEOPLE");
  const int16_t others = usePeople(path("others.dbf"), "OTHERS");
  ASSERT_NE(people, others);
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Otto");

  // The same alias again: its work area becomes current, nothing is opened.
  EXPECT_EQ(kr_Use(path("others.dbf").c_str(), "PEOPLE", 0, 2), people);
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Anna");
  // The comparison is exact: another case is another alias (which the
  // engine, comparing without case, then refuses).
  EXPECT_NE(kr_Use(path("people.dbf").c_str(), "people", 0, 2), people);
}

TEST_F(FrameTest, AFailedUseLeavesTheWorkAreaCurrentBeforeItCurrent) {
  const int16_t people = usePeople(path("people.dbf"), "PEOPLE");
  kr_Go(2);
  clearFailures();

  EXPECT_LE(kr_Use(path("missing.dbf").c_str(), "MISSING", 0, 2), 0);
  EXPECT_NE(lastFailure().find("missing.dbf"), std::string::npos) << lastFailure();
  // The exports still act on the table that was current, where it stood.
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Bernd");
  EXPECT_EQ(kr_RecNo(), 2);
  EXPECT_EQ(kr_WorkArea("MISSING"), 0);
  EXPECT_EQ(kr_Select(people), people);
}

TEST_F(FrameTest, SelectReturnsThePreviousAreaAndRefusesUnknownNumbers) {
  const int16_t people = usePeople(path("people.dbf"), "PEOPLE");
  const int16_t others = usePeople(path("others.dbf"), "OTHERS");

  EXPECT_EQ(kr_Select(others), others);  // already current
  EXPECT_EQ(kr_Select(people), others);
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Anna");
  clearFailures();
  EXPECT_EQ(kr_Select(99), 0);
  EXPECT_EQ(lastFailure(), "No open work area has the number 99");
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Anna");
  EXPECT_EQ(kr_Select(0), 0);
  // Only the low 16 bits of the argument count.
  EXPECT_EQ(kr_Select(0x10000 + others), people);
}

TEST_F(FrameTest, WorkAreaAndAliasFindOpenAreasExactly) {
  const int16_t people = usePeople(path("people.dbf"), "PEOPLE");
  EXPECT_EQ(kr_WorkArea("PEOPLE"), people);
  EXPECT_EQ(kr_WorkArea("People"), 0);
  EXPECT_STREQ(kr_Alias(people), "PEOPLE");
  EXPECT_EQ(kr_Alias(people + 7), nullptr);
  EXPECT_NE(lastFailure().find("No work area has the number"), std::string::npos);
}

TEST_F(FrameTest, CloseLeavesNoAreaCurrentAndOthersCanBeSelectedAgain) {
  const int16_t people = usePeople(path("people.dbf"), "PEOPLE");
  const int16_t others = usePeople(path("others.dbf"), "OTHERS");
  kr_Close();
  EXPECT_EQ(kr_Eof(), -1);
  EXPECT_EQ(kr_RecCount(), 0);
  EXPECT_EQ(kr_WorkArea("OTHERS"), 0);
  EXPECT_EQ(kr_Select(others), 0);
  EXPECT_EQ(kr_Select(people), 0);
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Anna");
  // The closed table can be opened exclusively: nobody has it open.
  EXPECT_GT(kr_Use(path("others.dbf").c_str(), "AGAIN", 2, 2), 0) << lastFailure();
}

TEST_F(FrameTest, CloseAllClosesEveryTableAndLeavesOneUnopenedObject) {
  usePeople(path("people.dbf"), "PEOPLE");
  usePeople(path("others.dbf"), "OTHERS");
  EXPECT_EQ(kr_CloseAll(), 1);
  EXPECT_EQ(kr_Eof(), -1);
  EXPECT_EQ(kr_WorkArea("PEOPLE"), 0);
  EXPECT_GT(kr_Use(path("people.dbf").c_str(), "P", 2, 2), 0) << lastFailure();
  EXPECT_GT(kr_Use(path("others.dbf").c_str(), "O", 2, 2), 0) << lastFailure();
}

TEST_F(FrameTest, DefiningATableWhileOneIsOpenLeavesThatOneReachable) {
  const int16_t people = usePeople(path("people.dbf"), "PEOPLE");
  const int16_t made = kr_CreateNew(path("made.dbf").c_str(), "MADE", 2, 1);
  ASSERT_GT(made, 0) << lastFailure();
  kr_CreateField("CODE", "C", 4, 0);
  EXPECT_NE(kr_CreateExec(), 0) << lastFailure();
  EXPECT_EQ(kr_Select(made), people);
  EXPECT_EQ(kr_Select(people), made);
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Anna");
  kr_CloseAll();
  // Both tables were closed: each opens exclusively.
  EXPECT_GT(kr_Use(path("people.dbf").c_str(), "P", 2, 2), 0) << lastFailure();
  EXPECT_GT(kr_Use(path("made.dbf").c_str(), "M", 2, 2), 0) << lastFailure();
}

TEST_F(FrameTest, AnAliasQualifiedFieldSelectsItsAreaWhenStoredInUpperCase) {
  const int16_t people = usePeople(path("people.dbf"), "PEOPLE");
  const int16_t others = usePeople(path("others.dbf"), "others");

  // "people" is upper-cased and found: PEOPLE is current afterwards.
  EXPECT_STREQ(kr_GetTrimString("people->NAME"), "Anna");
  EXPECT_EQ(kr_Select(people), people);

  // "others" is stored in lower case: nothing is selected and the engine
  // gets the whole name, which it resolves itself.
  EXPECT_STREQ(kr_GetTrimString("others->NAME"), "Otto");
  EXPECT_EQ(kr_Select(others), people);
}

}  // namespace
}  // namespace flat_test
