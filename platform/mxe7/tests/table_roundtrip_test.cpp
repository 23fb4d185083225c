// A table created through the engine with C, N, D and L fields reads back
// identically, with both drivers: structure, values, record images,
// navigation in natural order, deletion marks and record replacement.
#include <cstring>
#include <string>

#include "engine_fixture.h"
#include "os/endian.h"

namespace mxe7_test {
namespace {

// Julian day number of a civil date (1 January of year 1 is 1721426).
int32_t julianDay(int y, int m, int d) {
  // Moving January and February to the end of the previous year puts any leap day last, so each
  // year counted from March has the same month lengths up to February.
  y -= m <= 2;
  // Rounds toward minus infinity for negative years, so each 400-year era of 146097 days starts on
  // a multiple of 400.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Day of the year counted from 1 March, so March 1 gives (0 + 2) / 5 = 0 and May 17 gives (306 +
  // 2) / 5 + 16 = 77.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 shifts the count to days since 1970-01-01, and 2440588 is that day's Julian number.
  // Traced for 2010-05-17: era 5, yoe 10, doe 3729, 730485 + 3729 - 719468 + 2440588 = 2455334.
  return era * 146097 + doe - 719468 + 2440588;
}

// Each test runs once per driver, given by GetParam() as the table type passed to every create and
// open call.
class EngineTable : public EngineTest, public ::testing::WithParamInterface<int16_t> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(GetParam());
    // requireDriver may skip the test, and then the engine's date settings are left alone.
    if (IsSkipped()) return;
    zr_SetDateFormat(ZR_DATE_GERMAN);
    // The date strings read and written below carry four-digit years, as in "17.05.2010".
    zr_SetCentury(-1);
  }

  // NAME C(300), AMOUNT N(10,2), BORN D, ACTIVE L, with three records.
  void createSample(const std::string& file) {
    // The 4 is the number of fields declared next. A failed ASSERT returns only from this helper,
    // so the callers check codes() afterwards.
    ASSERT_GT(zr_CreateNew(file.c_str(), "SAMPLE", GetParam(), 4), 0);
    zr_CreateField("NAME", "C", 300, 0);
    zr_CreateField("AMOUNT", "N", 10, 2);
    zr_CreateField("BORN", "D", 8, 0);
    zr_CreateField("ACTIVE", "L", 1, 0);
    ASSERT_NE(zr_CreateExec(), 0);

    // zr_AppendBlank returns the new record's number, so the records are 1, 2 and 3 in order.
    ASSERT_EQ(zr_AppendBlank(), 1);
    EXPECT_NE(zr_PutString("NAME", longName().c_str()), 0);
    EXPECT_NE(zr_PutDouble("AMOUNT", 1234.56), 0);
    EXPECT_NE(zr_PutDateString("BORN", "17.05.2010"), 0);
    // Logicals use -1 for true and 0 for false, both when written and when read back.
    EXPECT_NE(zr_PutLogical("ACTIVE", -1), 0);
    ASSERT_EQ(zr_AppendBlank(), 2);
    EXPECT_NE(zr_PutString("1", "M\xFCller"), 0);  // a field by its number, cp1252 text
    EXPECT_NE(zr_PutDouble("amount", -0.5), 0);     // names are case-insensitive
    EXPECT_NE(zr_PutLogical("ACTIVE", 0), 0);
    // Record 3 leaves NAME and ACTIVE unwritten, so the tests can check that they read as empty.
    ASSERT_EQ(zr_AppendBlank(), 3);
    EXPECT_NE(zr_PutLong("AMOUNT", 42), 0);
    int32_t day = julianDay(1999, 12, 31);
    // Writes the Julian day through a raw pointer instead of a date string; it reads back as
    // "31.12.1999".
    EXPECT_NE(zr_Replace("BORN", 32, &day), 0);
    EXPECT_NE(zr_Commit(), 0);
    EXPECT_NE(zr_Close(), 0);
  }

  static std::string longName() {
    std::string name;
    // Exactly 300 characters fill NAME with no padding. Every seventh byte, starting at 0, is the
    // non-ASCII 0xE4, so the high bytes must survive the round trip.
    for (int i = 0; i < 300; ++i) name += static_cast<char>(i % 7 == 0 ? '\xE4' : 'a' + i % 26);
    return name;
  }
};

TEST_P(EngineTable, CreatedTableReadsBackIdentically) {
  std::string file = path("sample.dbf");
  createSample(file);
  // The streamed codes()[0] is evaluated only when the assertion fails, which means the vector is
  // non-empty.
  ASSERT_TRUE(codes().empty()) << codes()[0];

  int16_t area = zr_Use(file.c_str(), "SAMPLE", ZR_OPEN_SHARED, GetParam());
  ASSERT_GT(area, 0);
  // The alias is found regardless of case: "sample" finds the area opened as "SAMPLE".
  EXPECT_EQ(zr_WorkArea("sample"), area);
  EXPECT_STREQ(zr_Alias(area), "SAMPLE");

  EXPECT_EQ(zr_FieldCount(), 4);
  // 320 = 1 deletion byte + 300 + 10 + 8 + 1.
  EXPECT_EQ(zr_RecSize(), 320);
  EXPECT_EQ(zr_RecCount(), 3);
  struct Field {
    const char* name;
    const char* type;
    int width, decimals, offset;
  };
  // Offsets count from 1, where byte 1 is the deletion mark, so NAME starts at 2 and each next
  // field at the previous offset plus its width.
  const Field fields[] = {{"NAME", "C", 300, 0, 2},
                          {"AMOUNT", "N", 10, 2, 302},
                          {"BORN", "D", 8, 0, 312},
                          {"ACTIVE", "L", 1, 0, 320}};
  for (int i = 0; i < 4; ++i) {
    const Field& f = fields[i];
    EXPECT_STREQ(zr_FieldName(static_cast<int16_t>(i + 1)), f.name);
    EXPECT_EQ(zr_FieldNum(f.name), i + 1);
    EXPECT_STREQ(zr_FieldType(f.name), f.type);
    EXPECT_EQ(zr_FieldWidth(f.name), f.width);
    EXPECT_EQ(zr_FieldDecimals(f.name), f.decimals);
    EXPECT_EQ(zr_FieldOffset(f.name), f.offset);
  }

  ASSERT_NE(zr_GoTop(), 0);
  EXPECT_EQ(zr_RecNo(), 1);
  EXPECT_EQ(zr_GetString("NAME"), longName());
  EXPECT_DOUBLE_EQ(zr_GetDouble("AMOUNT"), 1234.56);
  // N(10,2) is stored right-aligned in 10 characters, so 1234.56 gets three leading spaces.
  EXPECT_STREQ(zr_GetString("AMOUNT"), "   1234.56");
  EXPECT_STREQ(zr_GetString("BORN"), "20100517");
  EXPECT_STREQ(zr_GetDateString("BORN"), "17.05.2010");
  EXPECT_EQ(zr_GetDateJulian("BORN"), julianDay(2010, 5, 17));
  EXPECT_EQ(zr_GetLogical("ACTIVE"), -1);
  // Filled with NULs so any byte zr_GetRecord leaves unwritten would show in the comparison.
  std::string image(320, '\0');
  ASSERT_NE(zr_GetRecord(image.data()), 0);
  // The leading space marks the record as not deleted, and "T" is the stored form of a true
  // logical.
  EXPECT_EQ(image, " " + longName() + "   1234.56" + "20100517" + "T");

  ASSERT_NE(zr_Skip(1), 0);
  EXPECT_EQ(zr_RecNo(), 2);
  EXPECT_STREQ(zr_GetTrimString("NAME"), "M\xFCller");
  EXPECT_DOUBLE_EQ(zr_GetDouble("AMOUNT"), -0.5);
  EXPECT_EQ(zr_GetLogical("ACTIVE"), 0);
  // BORN was never written on record 2: a blank date is empty and has Julian day 0.
  EXPECT_EQ(zr_Empty("BORN"), -1);
  EXPECT_EQ(zr_Empty("NAME"), 0);
  EXPECT_EQ(zr_GetDateJulian("BORN"), 0);

  ASSERT_NE(zr_GoBottom(), 0);
  EXPECT_EQ(zr_RecNo(), 3);
  EXPECT_EQ(zr_GetLong("AMOUNT"), 42);
  EXPECT_EQ(zr_GetInteger("AMOUNT"), 42);
  // An integer written to N(10,2) is still formatted with two decimals.
  EXPECT_STREQ(zr_GetString("AMOUNT"), "     42.00");
  EXPECT_STREQ(zr_GetDateString("BORN"), "31.12.1999");
  EXPECT_EQ(zr_Empty("NAME"), -1);
  EXPECT_EQ(zr_Empty("ACTIVE"), -1);

  // Moving past the last record sets Eof and leaves the record number at RecCount() + 1.
  zr_Skip(1);
  EXPECT_EQ(zr_Eof(), -1);
  EXPECT_EQ(zr_RecNo(), 4);
  zr_GoTop();
  zr_Skip(-1);
  EXPECT_EQ(zr_Bof(), -1);
  EXPECT_TRUE(codes().empty()) << codes()[0];
}

TEST_P(EngineTable, DeletionMarksAndRecordImagesAreWritten) {
  std::string file = path("marks.dbf");
  createSample(file);
  ASSERT_GT(zr_Use(file.c_str(), "MARKS", ZR_OPEN_EXCLUSIVE, GetParam()), 0);
  EXPECT_EQ(zr_OpenMode(), ZR_OPEN_EXCLUSIVE);
  zr_Go(2);
  ASSERT_NE(zr_Delete(), 0);
  // The image is built with zero-based indexes, one less than zr_FieldOffset's: NAME at 1, AMOUNT
  // at 301, BORN at 311, ACTIVE at 319. Byte 0 stays a space, so record 3 is not deleted.
  std::string image(320, ' ');
  std::memcpy(image.data() + 1, "Replaced", 8);
  std::memcpy(image.data() + 301, "     -7.25", 10);
  // A leap day, so the date must come back as 29.02.2024 and not be rejected or shifted.
  std::memcpy(image.data() + 311, "20240229", 8);
  image[319] = 'F';
  zr_Go(3);
  ASSERT_NE(zr_PutRecord(image.data()), 0);
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_NE(zr_Close(), 0);

  // Reopened shared so that the deletion mark and the image are read from the file, not from the
  // exclusive session.
  ASSERT_GT(zr_Use(file.c_str(), "MARKS", ZR_OPEN_SHARED, GetParam()), 0);
  zr_Go(2);
  EXPECT_EQ(zr_Deleted(), -1);
  ASSERT_NE(zr_Recall(), 0);
  EXPECT_EQ(zr_Deleted(), 0);
  zr_Go(3);
  EXPECT_EQ(zr_Deleted(), 0);
  EXPECT_STREQ(zr_GetTrimString("NAME"), "Replaced");
  EXPECT_DOUBLE_EQ(zr_GetDouble("AMOUNT"), -7.25);
  EXPECT_STREQ(zr_GetDateString("BORN"), "29.02.2024");
  // Moving away and back shows that the recall was kept in the record, not only in the current
  // buffer.
  zr_Go(2);
  EXPECT_EQ(zr_Deleted(), 0);

  // A copy of the current record, and a blank one.
  zr_Go(3);
  // The new record 4 is a copy of record 3, so it reads the replaced values.
  ASSERT_EQ(zr_Append(), 4);
  EXPECT_STREQ(zr_GetTrimString("NAME"), "Replaced");
  EXPECT_DOUBLE_EQ(zr_GetDouble("AMOUNT"), -7.25);
  ASSERT_EQ(zr_AppendBlankEx(2), 5);
  EXPECT_EQ(zr_Empty("NAME"), -1);
  EXPECT_NE(zr_Commit(), 0);
  EXPECT_EQ(zr_RecCount(), 5);
  EXPECT_TRUE(codes().empty()) << codes()[0];
}

TEST_P(EngineTable, ReadOnlyTableRefusesWrites) {
  std::string file = path("readonly.dbf");
  createSample(file);
  ASSERT_GT(zr_Use(file.c_str(), "RO", ZR_OPEN_READONLY, GetParam()), 0);
  EXPECT_EQ(zr_OpenMode(), ZR_OPEN_READONLY);
  zr_GoTop();
  EXPECT_EQ(zr_PutString("NAME", "changed"), 0);
  // Both writes fail with 0 and report code 2000.
  EXPECT_EQ(zr_AppendBlank(), 0);
  EXPECT_TRUE(reported(2000));
  zr_Close();
  // Reopening writable shows that neither the changed name nor the blank record reached the file.
  ASSERT_GT(zr_Use(file.c_str(), "RO", ZR_OPEN_SHARED, GetParam()), 0);
  EXPECT_EQ(zr_RecCount(), 3);
  EXPECT_EQ(zr_GetString("NAME"), longName());
}

TEST_P(EngineTable, AFullCommitPutsTheRecordsOfAnExclusiveTableInTheFile) {
  std::string file = path("full.dbf");
  createSample(file);
  ASSERT_GT(zr_UseEx(file.c_str(), "FULL", ZR_OPEN_EXCLUSIVE, GetParam(), ZR_COMMIT_FULL), 0);
  ASSERT_EQ(zr_AppendBlank(), 4);
  EXPECT_NE(zr_PutString("NAME", "ON DISK"), 0);
  EXPECT_NE(zr_Commit(), 0);
  // The read happens before zr_Close, so only the full commit can have put the record on disk.
  const std::vector<uint8_t> bytes = readFile(file);  // the table is still open
  ASSERT_GE(bytes.size(), 8u);
  // Bytes 4 to 7 of a DBF header hold the little-endian record count, here 3 created plus 1
  // appended.
  EXPECT_EQ(os::load_le32(bytes.data() + 4), 4u);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("ON DISK"), std::string::npos);
  zr_Close();
}

TEST_P(EngineTable, FieldsOfAWideTableAreFoundByNameInAnyCaseAndByNumber) {
  // Wide enough for the names to be looked up in a map, which must follow
  // the table open in the area.
  const std::string file = path("wide.dbf");
  constexpr int kFields = 20;
  ASSERT_GT(zr_CreateNew(file.c_str(), "WIDE", GetParam(), kFields), 0);
  for (int i = 1; i <= kFields; ++i) zr_CreateField(("F" + std::to_string(i)).c_str(), "C", 3, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  ASSERT_EQ(zr_AppendBlank(), 1);
  for (int i = 1; i <= kFields; ++i) EXPECT_NE(zr_PutString(("F" + std::to_string(i)).c_str(), std::to_string(i * 7).c_str()), 0);
  EXPECT_NE(zr_Close(), 0);
  // NARROW is opened first and WIDE second, so WIDE is the current area and NARROW holds the
  // same-named NAME field elsewhere.
  createSample(path("narrow.dbf"));
  ASSERT_GT(zr_Use(path("narrow.dbf").c_str(), "NARROW", ZR_OPEN_SHARED, GetParam()), 0);
  ASSERT_GT(zr_Use(file.c_str(), "WIDE", ZR_OPEN_SHARED, GetParam()), 0);
  zr_GoTop();
  for (int i = 1; i <= kFields; ++i) {
    // C values are left-aligned and padded to width 3: field 1 holds "7  ", field 20 holds "140".
    const std::string expected = std::to_string(i * 7) + std::string(3 - std::to_string(i * 7).size(), ' ');
    EXPECT_EQ(zr_GetString(("F" + std::to_string(i)).c_str()), expected) << i;
    EXPECT_EQ(zr_GetString(("f" + std::to_string(i)).c_str()), expected) << i;
    EXPECT_EQ(zr_GetString(std::to_string(i).c_str()), expected) << i;
    // A trailing space and lower case still find the field.
    EXPECT_EQ(zr_FieldNum(("f" + std::to_string(i) + " ").c_str()), i);
  }
  EXPECT_EQ(zr_FieldNum("NAME"), 0);  // a field of the other area
  EXPECT_EQ(zr_GetString("NARROW->NAME"), longName());
  clearReports();
  EXPECT_STREQ(zr_GetString("F21"), "");
  EXPECT_TRUE(reported(1500));
  // Digits name a field only within the count; anything after them makes
  // the designator a name, and a name never begins with a digit.
  for (const char* designator : {"21", "0", "00", "1x", "3 x", "99999999999"}) {
    clearReports();
    EXPECT_STREQ(zr_GetString(designator), "") << designator;
    EXPECT_TRUE(reported(1500)) << designator;
  }
  // A trailing space alone keeps "3" a number: field 3 holds 21, padded to "21 ".
  EXPECT_EQ(zr_GetString("3 "), std::string("21 "));
  EXPECT_EQ(zr_GetString("WIDE->3"), std::string("21 "));
  // A leading zero still counts: "020" is field 20, which holds 20 * 7 = 140.
  EXPECT_EQ(zr_GetString("020"), std::string("140"));
}

// The name generator gives each instance a readable suffix, Cdx or Nzr, instead of an index.
INSTANTIATE_TEST_SUITE_P(Drivers, EngineTable, ::testing::Values(int16_t{ZR_TABLE_FOX}, int16_t{ZR_TABLE_NZR}),
                         [](const auto& info) { return info.param == ZR_TABLE_FOX ? "Cdx" : "Nzr"; });

}  // namespace
}  // namespace mxe7_test
