// The work-area object: the structure kept at the open, field reads and
// writes, the cached record count, orders, the object's settings and the
// recognition of a table's type.
#include <cstring>
#include <fstream>

#include "flat_fixture.h"

namespace flat_test {
namespace {

class WorkAreaTest : public FlatTest {
 protected:
  // Every test gets a fresh three-person table, opened through `kr_Use`.
  void SetUp() override {
    FlatTest::SetUp();
    makePeople(path("people.dbf"), threePeople());
    // Exclusive: tags are made and the table is zapped.
    area_ = kr_Use(path("people.dbf").c_str(), "PEOPLE", 2, 2);
    // A failed open answers 0 or a negative number, so the test stops here with the recorded
    // failure rather than running without a work area.
    ASSERT_GT(area_, 0) << lastFailure();
    // Cleared so that tests checking `failures().empty()` see only their own failures.
    clearFailures();
  }
  int16_t area_ = 0;
};

// Names match in any case because lookups compare uppercased names. Offsets are 0-based, with the
// deletion mark at 0: `NAME` is at 1 with width 20, `AGE` at 21 with width 3, `ACTIVE` at 24 and
// `NOTES` at 25. `NOSUCH` answers zeros and a null type.
TEST_F(WorkAreaTest, TheStructureIsServedFromTheOpenWithoutRegardToCase) {
  EXPECT_EQ(kr_FieldCount(), 4);
  struct Case {
    const char* field;
    int32_t number, width, decimals, offset;
    const char* type;
  };
  const Case cases[] = {
      {"NAME", 1, 20, 0, 1, "C"},   {"age", 2, 3, 0, 21, "N"}, {"Active", 3, 1, 0, 24, "L"},
      {"NOTES", 4, 10, 0, 25, "M"}, {"NOSUCH", 0, 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(kr_FieldNum(c.field), c.number);
    EXPECT_EQ(kr_FieldWidth(c.field), c.width);
    EXPECT_EQ(kr_FieldDecimals(c.field), c.decimals);
    EXPECT_EQ(kr_FieldOffset(c.field), c.offset);
    if (c.type == nullptr) {
      EXPECT_EQ(kr_FieldType(c.field), nullptr);
    } else {
      EXPECT_STREQ(kr_FieldType(c.field), c.type);
    }
  }
  // The field name answers in upper case, though it was asked as "age" above.
  EXPECT_STREQ(kr_FieldName(2), "AGE");
  // The deletion mark plus every field width: 1 + 20 + 3 + 1 + 10 = 35.
  EXPECT_EQ(kr_RecSize(), 1 + 20 + 3 + 1 + 10);
}

TEST_F(WorkAreaTest, FieldsAreWrittenAndReadBackThroughEveryKindOfPutAndGet) {
  kr_Go(2);
  // `Edit` locks the current record; non-zero means the lock was granted.
  ASSERT_NE(kr_Edit(), 0);
  kr_PutString("NAME", "Dora");
  kr_PutInteger("AGE", 12);
  kr_PutLogical("ACTIVE", 5);  // any non-zero value is true
  kr_PutMemo("NOTES", "line one\r\nline two");
  // Commits the record, then releases the locks.
  kr_Post();
  EXPECT_TRUE(failures().empty()) << lastFailure();

  // Moving away and back makes the reads follow a repositioning, not just the write.
  kr_GoTop();
  kr_Go(2);
  // `GetString` pads to the width of 20: "Dora" plus 16 blanks; `GetTrimString` drops them.
  EXPECT_STREQ(kr_GetString("NAME"), "Dora                ");
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Dora");
  EXPECT_EQ(kr_GetInteger("AGE"), 12);
  EXPECT_EQ(kr_GetLong("AGE"), 12);
  EXPECT_EQ(kr_GetDouble("AGE"), 12.0);
  // True reads back as -1, not as the 5 written.
  EXPECT_EQ(kr_GetLogical("ACTIVE"), -1);
  EXPECT_STREQ(kr_GetMemo("NOTES", 0), "line one\r\nline two");
  // 8 for "line one", 2 for the CR LF, and 8 for "line two".
  EXPECT_EQ(kr_GetBlobLength("NOTES"), 18);
  // Written outside `Edit` and `Post`, these values are read back at once on the same record.
  kr_PutDouble("AGE", 7.0);
  kr_PutLogical("ACTIVE", 0);
  EXPECT_EQ(kr_GetLong("AGE"), 7);
  EXPECT_EQ(kr_GetLogical("ACTIVE"), 0);
}

TEST_F(WorkAreaTest, GetRecordFillsExactlyTheRecordSize) {
  const int32_t size = kr_RecSize();
  // The buffer is 8 bytes longer and filled with '#', so any write past the record size would
  // show.
  std::string buffer(static_cast<size_t>(size) + 8, '#');
  kr_GetRecord(buffer.data());
  // The deletion mark, a blank here, comes before the first name.
  EXPECT_EQ(buffer.substr(0, 5), " Anna");
  EXPECT_EQ(buffer.substr(static_cast<size_t>(size)), std::string(8, '#'));
}

TEST_F(WorkAreaTest, TheRecordCountIsAskedAgainOnlyAfterItMayHaveChanged) {
  EXPECT_EQ(kr_RecCount(), 3);
  EXPECT_GT(kr_AppendBlank(), 0);
  kr_Post();
  EXPECT_EQ(kr_RecordCount(), 3);  // the kept value, until asked
  // After the append, asking again fetches 4, and the kept value follows it.
  EXPECT_EQ(kr_RecCount(), 4);
  EXPECT_EQ(kr_RecordCount(), 4);
  // A zap sets the kept count to 0 at once.
  kr_Zap();
  EXPECT_EQ(kr_RecordCount(), 0);
  EXPECT_EQ(kr_RecCount(), 0);
  EXPECT_TRUE(failures().empty()) << lastFailure();
}

TEST_F(WorkAreaTest, ATagIsCreatedRemembersTheOrderAndSeeks) {
  // An empty file name; the new tag becomes the remembered order.
  const int32_t order = kr_IndexTag("", "NAME", "UPPER(NAME)", 0, 0, "");
  ASSERT_GT(order, 0) << lastFailure();
  EXPECT_EQ(kr_IndexOrd(), order);
  // Order 0 is remembered as given.
  kr_SetOrder(0);
  EXPECT_EQ(kr_IndexOrd(), 0);
  // The tag name is trimmed, so the blanks around it do not matter.
  EXPECT_NE(kr_OrdSetFocus("  NAME  "), 0);
  EXPECT_EQ(kr_IndexOrd(), order);
  // Found answers -1; the third record holds Clara.
  EXPECT_EQ(kr_Seek("CLARA"), -1);
  EXPECT_EQ(kr_Found(), -1);
  EXPECT_EQ(kr_RecNo(), 3);
  EXPECT_EQ(kr_Seek("ZORRO"), 0);
  // Closing the indexes resets the remembered order to 0.
  kr_IndexClose();
  EXPECT_EQ(kr_IndexOrd(), 0);
}

TEST_F(WorkAreaTest, OpeningAMissingIndexFileFailsWithItsName) {
  const std::string missing = path("nothere.cdx").string();
  // Local access checks for the file before the engine is asked, and the message carries the full
  // path.
  EXPECT_EQ(kr_IndexOpen(missing.c_str()), 0);
  EXPECT_EQ(lastFailure(), "Index file not found: " + missing);
}

TEST_F(WorkAreaTest, TheTableNameCannotChangeWhileTheTableIsOpen) {
  // The table name is the alias given at the open.
  EXPECT_STREQ(kr_GetTableName(), "PEOPLE");
  // The database name is the folder of the opened file.
  EXPECT_EQ(std::string(kr_GetDatabaseName()), path("").string());
  kr_SetTableName("OTHER");
  EXPECT_EQ(lastFailure(), "Cannot perform this operation on an open table");
  EXPECT_STREQ(kr_GetTableName(), "PEOPLE");
  clearFailures();
  kr_SetAccessMethod(0);  // its current value: nothing to refuse
  EXPECT_TRUE(failures().empty()) << lastFailure();
}

TEST_F(WorkAreaTest, SettingsOfTheObject) {
  // 800 is the default.
  EXPECT_EQ(kr_GetFetchCount(), 800);
  kr_SetFetchCount(0);
  // Clamped to at least 1.
  EXPECT_EQ(kr_GetFetchCount(), 1);
  EXPECT_EQ(kr_UseCache(5), 1);
  EXPECT_EQ(kr_UseCache(0), 0);
  // Each call answers the previous setting: false after the open, then true as -1.
  EXPECT_EQ(kr_SetDebug(1), 0);
  EXPECT_EQ(kr_SetDebug(0), -1);
  EXPECT_EQ(kr_Connected(), 0);
}

TEST_F(WorkAreaTest, EvaluationsAndLocateUseTheCurrentTable) {
  // The open positions at the first record, Anna, aged 34.
  EXPECT_EQ(kr_EvalNumeric("AGE + 1"), 35.0);
  EXPECT_STREQ(kr_EvalString("TRIM(NAME) + '!'"), "Anna!");
  EXPECT_EQ(kr_EvalLogical("ACTIVE"), -1);
  // `Locate` moves to the first match, record 2.
  EXPECT_EQ(kr_Locate("AGE > 40", 0, 0), 2);
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Bernd");
}

// No table is open here; each case builds its own folder.
class TableTypeTest : public FlatTest {};

// A table with DBT memos is of type 4, the NZR driver's, as the table
// component and a server answer for it: type 1 has no driver to open it.
// One without memo fields (0x03) is the NZR driver's beside an NZR index,
// whose tags the FoxPro driver would leave behind.

TEST_F(TableTypeTest, TheFirstByteAndTheFilesFoundWithoutCaseDecide) {
  struct Case {
    uint8_t first;
    const char* memo;   // companion file to create, or null
    const char* index;  // another one, or null
    int32_t type;
  };
  const Case cases[] = {
      {0xF5, "t.FPT", nullptr, 2}, {0xF5, "t.fpt", nullptr, 2}, {0xF5, nullptr, nullptr, 0},
      {0x30, nullptr, nullptr, 2}, {0x83, "T.dbt", "t.nzr", 4}, {0x86, nullptr, nullptr, 0},
      {0xE5, "t.Zmt", nullptr, 3}, {0xE6, nullptr, nullptr, 0}, {0x03, nullptr, nullptr, 2},
      {0x03, nullptr, "t.cdx", 2}, {0x03, nullptr, "T.Nzr", 3},  {0x06, "t.dbt", "t.nzr", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.first)) + " " + (c.index != nullptr ? c.index : ""));
    // The folder is rebuilt for each case, so no companion file from an earlier case remains.
    std::filesystem::remove_all(path("case"));
    std::filesystem::create_directory(path("case"));
    // Only the first byte matters to the recognition; "rest" fills the file.
    std::ofstream(path("case/t.dbf"), std::ios::binary) << static_cast<char>(c.first) << "rest";
    if (c.memo != nullptr) std::ofstream(path("case") / c.memo) << "memo";
    if (c.index != nullptr) std::ofstream(path("case") / c.index) << "index";
    // The trailing slash is needed because `GetTableType` joins the database name and table name
    // directly.
    kr_SetDatabaseName((path("case").string() + "/").c_str());
    kr_SetTableName("t.dbf");
    // The same first byte answers 2 with its memo file in either case and 0 without it.
    EXPECT_EQ(kr_GetTableType(), c.type);
  }
  kr_SetTableName("nothere.dbf");
  // A file that cannot be read falls back to the default type 2.
  EXPECT_EQ(kr_GetTableType(), 2);
}

}  // namespace
}  // namespace flat_test
