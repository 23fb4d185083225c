// Records through the CDX driver library: append, put and get values, write,
// delete and recall, and natural-order navigation.
#include <gtest/gtest.h>

#include <cstring>

#include "test_host.h"

namespace mxe::test {
namespace {

// Each test gets a new host, a new folder and a new REC table with NAME C10, AMOUNT N6.2, BORN D8
// and ACTIVE L1. With the delete flag, a record is 26 bytes.
class DriverRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder.file("rec.dbf");
    area = host.create(path, "REC",
                       {{"NAME", MXE_VT_STRING, 0, 10, 0},
                        {"AMOUNT", MXE_VT_NUMERIC, 'N', 6, 2},
                        {"BORN", MXE_VT_JULIAN, 0, 8, 0},
                        {"ACTIVE", MXE_VT_LOGICAL, 0, 1, 0}});
    ASSERT_NE(area, nullptr);
  }

  // Returns the put's result, 1 when it succeeds.
  uint16_t putText(uint16_t field, const char* text) {
    VALUE v{};
    v.type = MXE_VT_STRING;
    v.data.ptr = const_cast<char*>(text);
    return host.dbf().dbfPutValue(area, field, &v);
  }
  uint16_t putDouble(uint16_t field, double d) {
    VALUE v{};
    v.type = MXE_VT_DOUBLE;
    v.data.d = d;
    return host.dbf().dbfPutValue(area, field, &v);
  }
  // Returns the field text as the driver gives it, padded to the field's length.
  std::string text(uint16_t field) {
    char buffer[1024] = {};
    VALUE v{};
    v.type = MXE_VT_STRING;
    v.data.ptr = buffer;
    host.dbf().dbfGetValue(area, field, &v, 0);
    return buffer;
  }
  int32_t recNo() {
    VALUE v{};
    host.dbf().dbfRecno(area, &v);
    return v.data.i32;
  }
  // which is a member of the function table, such as dbfEof or dbfBof. The -1 start shows whether
  // the call wrote anything.
  int flag(uint16_t (*DRIVERFUNCTABLE::*which)(AREAP, int*)) {
    int out = -1;
    (host.dbf().*which)(area, &out);
    return out;
  }
  void appendNamed(const char* name) {
    ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
    ASSERT_EQ(putText(1, name), 1);
  }
  // The table's bytes on disk. An open area is exclusive and keeps changed
  // blocks in its cache: they are written first.
  std::vector<uint8_t> bytesOnDisk() {
    VALUE v{};
    // Info 99 writes the cached blocks. It is skipped once the area has been closed and set to
    // null.
    if (area) { EXPECT_EQ(host.dbf().dbfInfo(area, 99, &v), 1); }
    return readFile(path);
  }
  // The record bytes on disk.
  std::string recordOnDisk(int n) {
    const std::vector<uint8_t> bytes = bytesOnDisk();
    // The header is 32 bytes, plus 32 for each of the four fields, plus one end byte: 161. Record
    // 2, for example, starts at 187.
    const size_t header = 32 + 4 * 32 + 1;
    const size_t at = header + size_t(n - 1) * 26;
    // A record beyond the end of the file yields an empty string.
    if (bytes.size() < at + 26) return {};
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), 26);
  }

  DriverHost host{"libmxecdx7.so"};
  TempFolder folder;
  std::string path;
  WORKAREA* area = nullptr;
};

TEST_F(DriverRecords, AppendWritesTheRecordWithTheEndMarkAndValuesRoundTrip) {
  appendNamed("Anna");
  ASSERT_EQ(putDouble(2, 123.456), 1);
  VALUE date{};
  date.type = MXE_VT_JULIAN;
  date.data.i32 = 2455334;  // 17 May 2010
  ASSERT_EQ(host.dbf().dbfPutValue(area, 3, &date), 1);
  VALUE logical{};
  logical.type = MXE_VT_LOGICAL;
  logical.data.i32 = 5;
  ASSERT_EQ(host.dbf().dbfPutValue(area, 4, &logical), 1);
  ASSERT_EQ(host.dbf().dbfFlush(area), 1);

  // The record reads: the flag space, "Anna" padded to 10, 123.456 rounded to "123.46", the date
  // as YYYYMMDD, and 'T' for the logical 5.
  EXPECT_EQ(recordOnDisk(1), " Anna      123.4620100517T");
  const std::vector<uint8_t> bytes = bytesOnDisk();
  EXPECT_EQ(bytes.back(), 0x1A);
  // The file is the 161-byte header, one 26-byte record and the 0x1A end mark.
  EXPECT_EQ(bytes.size(), 161u + 26 + 1);

  EXPECT_EQ(text(1), "Anna      ");
  VALUE d{};
  d.type = MXE_VT_DOUBLE;
  host.dbf().dbfGetValue(area, 2, &d, 0);
  EXPECT_DOUBLE_EQ(d.data.d, 123.46);
  VALUE j{};
  j.type = MXE_VT_JULIAN;
  host.dbf().dbfGetValue(area, 3, &j, 0);
  EXPECT_EQ(j.data.i32, 2455334);
  char shown[32] = {};
  VALUE pic{};
  pic.type = MXE_VT_DATE_STRING;
  pic.data.ptr = shown;
  host.dbf().dbfGetValue(area, 3, &pic, 0);
  // A date-string read gives day.month.year.
  EXPECT_STREQ(shown, "17.05.2010");
  VALUE l{};
  l.type = MXE_VT_LOGICAL;
  // A last argument of 1 also fills in the empty flag, which is 0 for a stored T.
  host.dbf().dbfGetValue(area, 4, &l, 1);
  EXPECT_EQ(l.data.i32, 1);
  EXPECT_EQ(l.empty, 0);

  // Puts that do not fit or clear the field.
  ASSERT_EQ(putDouble(2, 1234.5), 1);
  // 1234.5 fits only with one decimal. 12345.6 does not fit six characters at all and is stored as
  // stars.
  EXPECT_EQ(text(2), "1234.5");
  ASSERT_EQ(putDouble(2, 12345.6), 1);
  EXPECT_EQ(text(2), "******");
  // Day 0 blanks the date field.
  date.data.i32 = 0;
  host.dbf().dbfPutValue(area, 3, &date);
  EXPECT_EQ(text(3), "        ");
  VALUE fromPicture{};
  fromPicture.type = MXE_VT_DATE_STRING;
  fromPicture.data.ptr = const_cast<char*>("01.02.2003");
  // A date string is read day first, so 01.02.2003 stores 20030201.
  host.dbf().dbfPutValue(area, 3, &fromPicture);
  EXPECT_EQ(text(3), "20030201");
  ASSERT_EQ(putText(1, "A text much longer than ten"), 1);
  EXPECT_EQ(text(1), "A text muc");
}

// Append mode 1 starts record 2 with the current record's values. Moving to the top commits it,
// and the two records are then equal on disk.
TEST_F(DriverRecords, ACopyAppendTakesTheCurrentValues) {
  appendNamed("original");
  putDouble(2, 7.5);
  ASSERT_EQ(host.dbf().dbfAppend(area, 1), 0);
  EXPECT_EQ(recNo(), 2);
  host.dbf().dbfGoTop(area);
  EXPECT_EQ(recordOnDisk(2), recordOnDisk(1));
  // The first 17 bytes are the flag, "original" padded to 10, and 7.5 as "  7.50".
  EXPECT_EQ(recordOnDisk(2).substr(0, 17), " original    7.50");
  int32_t count = 0;
  host.dbf().dbfRecCount(area, &count);
  EXPECT_EQ(count, 2);
}

TEST_F(DriverRecords, EmptyTestsOfNumbersAndLogicals) {
  appendNamed("x");
  VALUE d{};
  d.type = MXE_VT_DOUBLE;
  // A new record's number reads as 0 and counts as empty.
  host.dbf().dbfGetValue(area, 2, &d, 1);
  EXPECT_EQ(d.data.d, 0);
  EXPECT_EQ(d.empty, 1);
  // An explicit zero is stored as "  0.00" and no longer counts as empty. A new logical reads as 0
  // and counts as empty.
  putDouble(2, 0);
  d = VALUE{};
  d.type = MXE_VT_DOUBLE;
  host.dbf().dbfGetValue(area, 2, &d, 1);
  EXPECT_EQ(text(2), "  0.00");
  EXPECT_EQ(d.empty, 0);
  VALUE l{};
  l.type = MXE_VT_LOGICAL;
  host.dbf().dbfGetValue(area, 4, &l, 1);
  EXPECT_EQ(l.data.i32, 0);
  EXPECT_EQ(l.empty, 1);
}

TEST_F(DriverRecords, NumbersReadFromFieldTextsKeepEveryDigit) {
  // The usual right-aligned forms and the unusual ones, read as double and
  // as long from a 10-character field: the exact value, never a rounding.
  struct Case {
    const char* text;
    double number;
    int32_t whole;
  };
  const Case cases[] = {
      {"     12.25", 12.25, 12},          {"      -0.5", -0.5, 0},
      {"1234567.89", 1234567.89, 1234567}, {"       0.1", 0.1, 0},
      {"0.30000001", 0.30000001, 0},      {"  -9.87654", -9.87654, -9},
      {" 999999999", 999999999, 999999999}, {"9999999999", 9999999999.0, 0},  // beyond 32 bits: refused, never cut
      {"       1e3", 1000, 1},            {"       12.", 12, 12},
      {"        +5", 5, 5},               {"          ", 0, 0},
      {"     1 2.5", 1, 1},               {"      abc", 0, 0},
  };
  appendNamed("x");
  for (const Case& c : cases) {
    ASSERT_EQ(putText(1, c.text), 1) << c.text;
    VALUE d{};
    d.type = MXE_VT_DOUBLE;
    host.dbf().dbfGetValue(area, 1, &d, 0);
    // The comparison is exact and not within a tolerance.
    EXPECT_EQ(d.data.d, c.number) << c.text;
    VALUE l{};
    l.type = MXE_VT_LONG;
    // Errors are cleared before each read of a long, so only that read's errors are compared.
    host.clearErrors();
    host.dbf().dbfGetValue(area, 1, &l, 0);
    // The read of a long stops at the first character that does not continue the number. "1e3"
    // gives 1 and "     1 2.5" gives 1. "9999999999" gives 0 together with error 6200.
    EXPECT_EQ(l.data.i32, c.whole) << c.text;
    const bool beyond32Bits = std::string(c.text) == "9999999999";
    EXPECT_EQ(host.errorNumbers(), beyond32Bits ? std::vector<int32_t>{6200} : std::vector<int32_t>{}) << c.text;
  }
}

TEST_F(DriverRecords, DeleteRecallAndWholeRecordImages) {
  appendNamed("one");
  appendNamed("two");
  ASSERT_EQ(host.dbf().dbfGo(area, 1), 1);
  // Deleting sets the flag byte to '*'. Moving to record 2 commits it to disk.
  ASSERT_EQ(host.dbf().dbfDelete(area), 1);
  uint16_t deleted = 0;
  host.dbf().dbfDeleted(area, &deleted);
  EXPECT_EQ(deleted, 1);
  host.dbf().dbfGo(area, 2);
  EXPECT_EQ(recordOnDisk(1)[0], '*');
  host.dbf().dbfGo(area, 1);
  // Recall, followed by a flush, puts the space back.
  ASSERT_EQ(host.dbf().dbfRecall(area), 1);
  host.dbf().dbfFlush(area);
  EXPECT_EQ(recordOnDisk(1)[0], ' ');

  std::vector<uint8_t> image(26);
  VALUE all{};
  all.data.ptr = image.data();
  // Field 0 reads the whole 26-byte record, flag included, into the buffer.
  ASSERT_EQ(host.dbf().dbfGetValue(area, 0, &all, 0), 1);
  EXPECT_EQ(std::string(image.begin(), image.end()), recordOnDisk(1));
  // Changing byte 1 changes the name's first character. dbfPutRec writes the whole image back,
  // which the move then commits.
  image[1] = 'Z';
  ASSERT_EQ(host.dbf().dbfPutRec(area, image.data()), 1);
  host.dbf().dbfGo(area, 2);
  EXPECT_EQ(recordOnDisk(1).substr(0, 5), " Zne ");
}

TEST_F(DriverRecords, MovesCommitTheChangedRecordAndNeverGrowTheTable) {
  for (const char* name : {"a", "b", "c", "d", "e"}) appendNamed(name);
  // Record 5 is changed and then Go 0 is asked for. The move returns 0, yet it still commits the
  // change.
  host.dbf().dbfGo(area, 5);
  putText(1, "changed");
  EXPECT_EQ(host.dbf().dbfGo(area, 0), 0);
  EXPECT_EQ(recordOnDisk(5).substr(1, 7), "changed");
  int32_t count = 0;
  host.dbf().dbfRecCount(area, &count);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(flag(&DRIVERFUNCTABLE::dbfEof), 1);
  // A failed move leaves the phantom record, count + 1 = 6, at end of file. Go 6 also returns 0
  // and sets end of file but not beginning of file.
  EXPECT_EQ(recNo(), 6);
  EXPECT_EQ(host.dbf().dbfGo(area, 6), 0);
  EXPECT_EQ(flag(&DRIVERFUNCTABLE::dbfEof), 1);
  EXPECT_EQ(flag(&DRIVERFUNCTABLE::dbfBof), 0);
}

// Records 1 and 4 are deleted. While the task's deleted setting is 0, top is 1. Once the setting
// is 1, top is 2 and bottom is 3.
TEST_F(DriverRecords, NaturalOrderNavigationHonoursTheDeletedSetting) {
  for (const char* name : {"a", "b", "c", "d"}) appendNamed(name);
  host.dbf().dbfGo(area, 1);
  host.dbf().dbfDelete(area);
  host.dbf().dbfGo(area, 4);
  host.dbf().dbfDelete(area);
  ASSERT_EQ(host.dbf().dbfGoTop(area), 1);
  EXPECT_EQ(recNo(), 1);
  host.task().deleted = 1;
  ASSERT_EQ(host.dbf().dbfGoTop(area), 1);
  EXPECT_EQ(recNo(), 2);
  ASSERT_EQ(host.dbf().dbfGoBottom(area), 1);
  EXPECT_EQ(recNo(), 3);
  // Skipping past 3 reaches the phantom 5 at end of file. Going back one returns to 3.
  ASSERT_EQ(host.dbf().dbfSkip(area, 1), 1);
  EXPECT_EQ(flag(&DRIVERFUNCTABLE::dbfEof), 1);
  EXPECT_EQ(recNo(), 5);
  ASSERT_EQ(host.dbf().dbfSkip(area, -1), 1);
  EXPECT_EQ(recNo(), 3);
  // Skipping back five stops at the first visible record, 2, with beginning of file set.
  ASSERT_EQ(host.dbf().dbfSkip(area, -5), 1);
  EXPECT_EQ(recNo(), 2);
  EXPECT_EQ(flag(&DRIVERFUNCTABLE::dbfBof), 1);
  EXPECT_EQ(text(1), "b         ");
  ASSERT_EQ(host.dbf().dbfSkipFilter(area, 3), 1);
  EXPECT_EQ(flag(&DRIVERFUNCTABLE::dbfEof), 1);
  // Every record deleted: top is the phantom, with result 1.
  host.dbf().dbfGo(area, 2);
  host.task().deleted = 0;
  host.dbf().dbfDelete(area);
  host.dbf().dbfGo(area, 3);
  host.dbf().dbfDelete(area);
  host.task().deleted = 1;
  EXPECT_EQ(host.dbf().dbfGoTop(area), 1);
  EXPECT_EQ(flag(&DRIVERFUNCTABLE::dbfEof), 1);
  EXPECT_EQ(recNo(), 5);
}

// An empty table's top is the phantom record 1, with both beginning and end of file set. Go 0
// still returns 0.
TEST_F(DriverRecords, EmptyTableTopIsThePhantomWithBofAndEof) {
  EXPECT_EQ(host.dbf().dbfGoTop(area), 1);
  EXPECT_EQ(flag(&DRIVERFUNCTABLE::dbfBof), 1);
  EXPECT_EQ(flag(&DRIVERFUNCTABLE::dbfEof), 1);
  EXPECT_EQ(recNo(), 1);
  EXPECT_EQ(host.dbf().dbfGoBottom(area), 1);
  EXPECT_EQ(host.dbf().dbfGo(area, 0), 0);
  EXPECT_EQ(flag(&DRIVERFUNCTABLE::dbfBof), 1);
}

TEST_F(DriverRecords, ReadOnlyTablesRefuseChanges) {
  appendNamed("keep");
  host.dbf().dbfClose(area);
  // The table is reopened as RO, and none of the refused calls below may change a byte of the
  // file.
  area = host.open(path, "RO", false, true);
  ASSERT_NE(area, nullptr);
  const std::vector<uint8_t> before = readFile(path);
  host.clearErrors();
  EXPECT_EQ(putText(1, "no"), 0);
  EXPECT_EQ(host.dbf().dbfDelete(area), 0);
  // Both append modes return 5. The four refused calls leave three errors of 2000.
  EXPECT_EQ(host.dbf().dbfAppend(area, 0), 5);
  EXPECT_EQ(host.dbf().dbfAppend(area, 2), 5);
  EXPECT_EQ(host.errorNumbers(), (std::vector<int32_t>{2000, 2000, 2000}));
  VALUE mode{};
  host.dbf().dbfInfo(area, 6, &mode);
  // Info 6 gives 1 here and 2 for the exclusive table tested further down.
  EXPECT_EQ(mode.data.i16, 1);
  host.dbf().dbfClose(area);
  area = nullptr;
  EXPECT_EQ(readFile(path), before);
}

// Closing after appends rewrites the header. Byte 4 holds the count of 2, and the year byte is at
// least 100.
TEST_F(DriverRecords, ClosingAfterAChangeRewritesTheHeaderCountAndDate) {
  appendNamed("a");
  appendNamed("b");
  ASSERT_EQ(host.dbf().dbfClose(area), 1);
  area = nullptr;
  const std::vector<uint8_t> bytes = readFile(path);
  EXPECT_EQ(bytes[4], 2);
  EXPECT_GE(bytes[1], 100);
  EXPECT_EQ(bytes[12], '0');  // reserved bytes of a table created here after its first rewrite
  EXPECT_EQ(bytes[28], 0);
}

TEST_F(DriverRecords, ExclusiveTablesGoThroughTheBlockCacheAndReachTheDiskAtClose) {
  // The table is reopened with open's default arguments, which makes the area exclusive.
  host.dbf().dbfClose(area);
  area = host.open(path, "EXCL");
  ASSERT_NE(area, nullptr);
  // Enough records to span several 1024-byte blocks.
  for (int i = 0; i < 200; ++i) appendNamed(("n" + std::to_string(i)).c_str());
  host.dbf().dbfGo(area, 77);
  EXPECT_EQ(text(1), "n76       ");
  putText(1, "seventy6");
  // Moving to the top commits the changed record 77 into the cache. Only the close writes it to
  // disk.
  host.dbf().dbfGoTop(area);
  int32_t count = 0;
  host.dbf().dbfRecCount(area, &count);
  EXPECT_EQ(count, 200);
  ASSERT_EQ(host.dbf().dbfClose(area), 1);
  area = nullptr;
  EXPECT_EQ(recordOnDisk(77).substr(0, 10), " seventy6 ");
  EXPECT_EQ(recordOnDisk(200).substr(0, 6), " n199 ");
  const std::vector<uint8_t> bytes = readFile(path);
  // The file is the header, 200 records and the end mark. The count of 200 still fits in byte 4.
  EXPECT_EQ(bytes.size(), 161u + 200 * 26 + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  EXPECT_EQ(bytes[4], 200);
}

}  // namespace
}  // namespace mxe::test

namespace mxe::test {
namespace {

TEST_F(DriverRecords, InformationAboutTheTable) {
  appendNamed("info");
  host.dbf().dbfFlush(area);
  char text[256] = {};
  VALUE v{};
  v.data.ptr = text;
  // Info 1 gives the canonical path of the table and info 2 the alias.
  ASSERT_EQ(host.dbf().dbfInfo(area, 1, &v), 1);
  EXPECT_EQ(std::string(text), std::filesystem::canonical(path).string());
  ASSERT_EQ(host.dbf().dbfInfo(area, 2, &v), 1);
  EXPECT_STREQ(text, "REC");
  v = VALUE{};
  host.dbf().dbfInfo(area, 4, &v);
  // Info 4 gives the record length of 26.
  EXPECT_EQ(v.data.i32, 26);
  v = VALUE{};
  host.dbf().dbfInfo(area, 5, &v);
  // Info 5 gives 0 both when asked about the table and when asked about the current record.
  EXPECT_EQ(v.data.i32, 0);  // not a scrambled table
  v.data.i32 = 1;
  host.dbf().dbfInfo(area, 5, &v);
  EXPECT_EQ(v.data.i32, 0);  // the current record is not scrambled
  v = VALUE{};
  host.dbf().dbfInfo(area, 6, &v);
  EXPECT_EQ(v.data.i16, 2);  // exclusive
  // Info 98 and 99 both return 1. After 99, the record is on disk.
  EXPECT_EQ(host.dbf().dbfInfo(area, 98, &v), 1);
  EXPECT_EQ(host.dbf().dbfInfo(area, 99, &v), 1);
  EXPECT_EQ(recordOnDisk(1).substr(0, 6), " info ");
  // A code with no meaning still returns 1.
  EXPECT_EQ(host.dbf().dbfInfo(area, 12345, &v), 1);
}

}  // namespace
}  // namespace mxe::test
