// Record transfer through the CDX driver itself: one record into another
// area, delimited text with the area's own delimiter and its options, and
// the XML fragment's buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/ui.h"
#include "test_host.h"

namespace mxe::test {
namespace {

// Each test gets a fresh host with the CDX driver loaded, its own temporary folder and two tables
// of the same four fields, the source holding two records.
class DriverTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set on the task before either table is created, so that it is in place when create runs.
    host.task().memoBlockSize = 64;
    // Field numbers in the calls below count from 1 in this order: NAME 1, QTY 2, NOTES 3, OK 4.
    const std::vector<DriverHost::Field> fields = {{"NAME", MXE_VT_STRING, 0, 6, 0},
                                                   {"QTY", MXE_VT_NUMERIC, 'N', 5, 1},
                                                   {"NOTES", MXE_VT_MEMO, 0, 10, 0},
                                                   {"OK", MXE_VT_LOGICAL, 0, 1, 0}};
    source = host.create(folder.file("src.dbf"), "SRC", fields);
    target = host.create(folder.file("dst.dbf"), "DST", fields);
    ASSERT_NE(source, nullptr) << (host.errors.empty() ? "" : std::to_string(host.errors[0].number) + host.errors[0].text);
    ASSERT_NE(target, nullptr);
    // The leading blank of " one" shows that trimming keeps leading blanks of character values
    // while dropping trailing ones.
    for (const char* name : {" one", "two"}) {
      // An append answers 0 when it succeeds, unlike dbfPutValue, which answers 1.
      ASSERT_EQ(host.dbf().dbfAppend(source, 0), 0);
      put(source, 1, MXE_VT_STRING, name);
      put(source, 3, MXE_VT_MEMO, "memo");
      VALUE qty{};
      qty.type = MXE_VT_DOUBLE;
      qty.data.d = 2.5;
      // 2.5 in the 5-wide field with one decimal is stored as "  2.5", the text the read-back
      // checks expect.
      host.dbf().dbfPutValue(source, 2, &qty);
    }
    host.dbf().dbfFlush(source);
  }

  // The ASSERT inside this helper only leaves the helper; the calling test runs on with the
  // failure recorded.
  void put(WORKAREA* area, uint16_t field, uint16_t type, const char* text) {
    VALUE v{};
    v.type = type;
    v.data.ptr = const_cast<char*>(text);
    ASSERT_EQ(host.dbf().dbfPutValue(area, field, &v), 1);
  }
  // Returns the field as stored, padded to its width: "two" in NAME reads as "two   ".
  std::string text(WORKAREA* area, uint16_t field) {
    char buffer[1024] = {};
    VALUE v{};
    v.type = MXE_VT_STRING;
    v.data.ptr = buffer;
    host.dbf().dbfGetValue(area, field, &v, 0);
    return buffer;
  }
  // The call's answer is not checked; n stays 0 when nothing is written to it.
  int32_t count(WORKAREA* area) {
    int32_t n = 0;
    host.dbf().dbfRecCount(area, &n);
    return n;
  }

  DriverHost host{"libmxecdx7.so"};
  TempFolder folder;
  WORKAREA* source = nullptr;
  WORKAREA* target = nullptr;
};

// Only NAME and NOTES are paired, so QTY stays blank and the memo must be copied through the
// target's own memo file.
TEST_F(DriverTransfer, TransRecCopiesOnlyTheCurrentRecord) {
  ASSERT_EQ(host.dbf().dbfGo(source, 2), 1);
  DBTRANSPAIR pairs[] = {{1, 1}, {3, 3}};
  DBTRANSINFO info{};
  info.target = target;
  info.pairCount = 2;
  info.pairs = pairs;
  ASSERT_EQ(host.dbf().dbfTransRec(source, &info), 1);
  host.dbf().dbfFlush(target);
  EXPECT_EQ(count(target), 1);
  EXPECT_EQ(text(target, 1), "two   ");
  EXPECT_EQ(text(target, 2), "     ");  // not paired
  VALUE memo{};
  memo.type = MXE_VT_MEMO;
  host.dbf().dbfGetValue(target, 3, &memo, 0);
  ASSERT_NE(memo.data.ptr, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(memo.data.ptr), size_t(memo.memoLength)), "memo");
  // The memo text arrives in a buffer the test releases with std::free.
  std::free(memo.data.ptr);
  // A pair naming a field the table lacks is refused, not read past the fields.
  pairs[1] = {9, 1};
  // Source field 9 is past the four fields, so the pair is rejected before any field is copied,
  // and the host records report 1500.
  EXPECT_EQ(host.dbf().dbfTransRec(source, &info), 0);
  EXPECT_TRUE(host.reported(1500));
}

// Flags 0 keep fields padded, as in " one  ;  2.5"; flag 1 trims to " one;2.5"; flags 3 also give
// NOTES an empty position, as in "2.5;;F"; lines end in CR LF and the file in 0x1A.
TEST_F(DriverTransfer, OwnDelimiterWithItsTrimAndMemoPlaceholderOptions) {
  struct Case {
    int32_t flags;
    const char* expected;
  } cases[] = {
      {0, " one  ;  2.5;F\r\ntwo   ;  2.5;F\r\n\x1A"},
      {1, " one;2.5;F\r\ntwo;2.5;F\r\n\x1A"},
      {3, " one;2.5;;F\r\ntwo;2.5;;F\r\n\x1A"},
  };
  const std::string file = folder.file("out.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Kind 25 takes its delimiter and options from the work area, so they are set on the area
    // rather than on info.
    source->textDelimiter = ';';
    source->textTransferFlag = c.flags;
    DBTRANSINFO info{};
    info.textFile = file.c_str();
    info.textKind = 25;
    // Mode 4 writes the text file; mode 0, set below, reads it back.
    info.mode = 4;
    ASSERT_EQ(host.dbf().dbfTrans(source, &info), 1);
    const std::vector<uint8_t> bytes = readFile(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    // Read back into the other table with the same options.
    target->textDelimiter = ';';
    target->textTransferFlag = c.flags;
    info.mode = 0;
    // Each case appends two more records to the target, so the bottom record is the last line
    // read: "two" padded back to 6 and 2.5 to "  2.5".
    ASSERT_EQ(host.dbf().dbfTrans(target, &info), 1);
    ASSERT_EQ(host.dbf().dbfGoBottom(target), 1);
    EXPECT_EQ(text(target, 1), "two   ");
    EXPECT_EQ(text(target, 2), "  2.5");
  }
  EXPECT_TRUE(host.errors.empty());
}

// The memo placeholder stands for memo fields alone, as the writer gives
// them: a general field takes no place when the line is read either.
TEST_F(DriverTransfer, TheMemoPlaceholderIsReadWhereItWasWritten) {
  // A general field sits between NAME and NOTES; with flags 3 the line is "ab;;42", where the G
  // field takes no place and NOTES takes the one empty position.
  WORKAREA* area = host.create(folder.file("pic.dbf"), "PIC",
                               {{"NAME", MXE_VT_STRING, 0, 4, 0}, {"PIC", 0, 'G', 10, 0}, {"NOTES", MXE_VT_MEMO, 0, 10, 0},
                                {"QTY", MXE_VT_NUMERIC, 'N', 3, 0}});
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
  put(area, 1, MXE_VT_STRING, "ab");
  VALUE qty{};
  qty.type = MXE_VT_DOUBLE;
  qty.data.d = 42;
  ASSERT_EQ(host.dbf().dbfPutValue(area, 4, &qty), 1);
  host.dbf().dbfFlush(area);
  area->textDelimiter = ';';
  area->textTransferFlag = 3;
  const std::string file = folder.file("pic.txt");
  DBTRANSINFO info{};
  info.textFile = file.c_str();
  info.textKind = 25;
  info.mode = 4;
  ASSERT_EQ(host.dbf().dbfTrans(area, &info), 1);
  const std::vector<uint8_t> bytes = readFile(file);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ab;;42\r\n\x1A");
  info.mode = 0;
  // Reading the file back into the same area appends a second record, which GoBottom reaches.
  ASSERT_EQ(host.dbf().dbfTrans(area, &info), 1);
  ASSERT_EQ(host.dbf().dbfGoBottom(area), 1);
  EXPECT_EQ(text(area, 1), "ab  ");
  EXPECT_EQ(text(area, 4), " 42");
  EXPECT_TRUE(host.errors.empty());
}

// Two records give the progress values 50 then 100 on the write and the same again on the read.
TEST_F(DriverTransfer, TextTransfersTellTheProgressWindowPerRecordAndLine) {
  int window = 0;
  std::vector<int> told;
  os::ui::Hooks hooks;
  hooks.isWindow = [&](void* w) { return w == &window; };
  hooks.windowProgress = [&](void*, int percent) { told.push_back(percent); };
  // installHooks answers the hooks it replaces; they are put back before the expectations, so
  // later tests see the previous hooks.
  const os::ui::Hooks saved = os::ui::installHooks(hooks);
  const std::string file = folder.file("out.txt");
  DBTRANSINFO info{};
  info.textFile = file.c_str();
  info.textKind = 22;
  info.mode = 4;
  source->progressWindow = &window;
  EXPECT_EQ(host.dbf().dbfTrans(source, &info), 1);
  target->progressWindow = &window;
  info.mode = 0;
  EXPECT_EQ(host.dbf().dbfTrans(target, &info), 1);
  os::ui::installHooks(saved);
  EXPECT_EQ(told, (std::vector<int>{50, 100, 50, 100}));
  EXPECT_EQ(count(target), 2);
}

// A 3-byte date is written as 8 digits, a 4-byte integer as its digits
// (10 columns in SDF), and both are read back; other "V" fields take no place.
TEST_F(DriverTransfer, VariableDatesAndIntegersInTextFiles) {
  // In SDF the date takes 8 columns and the integer 10, left-aligned ("-42" then 7 blanks); an
  // empty record writes 8 blanks and 0; the 4-byte "V" field never appears.
  struct Case {
    uint16_t kind;
    std::string expected;
  } cases[] = {{22, "20240131-42       \r\n        0         \r\n\x1A"},
               {21, "20240131,-42\r\n        ,0\r\n\x1A"},
               // Blanks delimit: an empty date is an empty value, not 8 of them.
               {24, "20240131 -42\r\n 0\r\n\x1A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string name = "var" + std::to_string(c.kind);
    WORKAREA* area = host.create(folder.file(name + ".dbf"), name,
                                 {{"DAY", MXE_VT_JULIAN, 0, 3, 0}, {"NUM", 0, 'I', 4, 0}, {"TXT", 0, 'V', 4, 0}});
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
    VALUE value{};
    value.type = MXE_VT_JULIAN;
    value.data.i32 = 2460341;  // 31 January 2024
    ASSERT_EQ(host.dbf().dbfPutValue(area, 1, &value), 1);
    value.type = MXE_VT_LONG;
    value.data.i32 = -42;
    ASSERT_EQ(host.dbf().dbfPutValue(area, 2, &value), 1);
    put(area, 3, MXE_VT_STRING, "abc");
    // The second record stays empty, giving a blank date and an integer of 0.
    ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);  // left empty
    host.dbf().dbfFlush(area);

    const std::string file = folder.file(name + ".txt");
    DBTRANSINFO info{};
    info.textFile = file.c_str();
    info.textKind = c.kind;
    info.mode = 4;
    ASSERT_EQ(host.dbf().dbfTrans(area, &info), 1);
    const std::vector<uint8_t> bytes = readFile(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    info.mode = 0;
    // The read appends records 3 and 4, and record 3 holds the first line.
    ASSERT_EQ(host.dbf().dbfTrans(area, &info), 1);
    ASSERT_EQ(host.dbf().dbfGo(area, 3), 1);
    VALUE day{};
    day.type = MXE_VT_JULIAN;
    host.dbf().dbfGetValue(area, 1, &day, 0);
    EXPECT_EQ(day.data.i32, 2460341);
    // The integer reads back as text right-aligned in 10 columns.
    EXPECT_EQ(text(area, 2), "       -42");
    EXPECT_EQ(text(area, 3), "    ");  // a long "V" field is not in the text
  }
  EXPECT_TRUE(host.errors.empty());
}

// A date the field cannot hold fails the append before any record goes in,
// with a report naming the field and the line.
TEST_F(DriverTransfer, AnAppendOfADateThatIsNoneAddsNothing) {
  WORKAREA* area = host.create(folder.file("days.dbf"), "DAYS", {{"DAY", MXE_VT_JULIAN, 0, 3, 0}, {"NUM", 0, 'I', 4, 0}});
  ASSERT_NE(area, nullptr);
  const std::string file = folder.file("days.txt");
  for (uint16_t kind : {21, 22}) {
    SCOPED_TRACE(kind);
    const std::string text = kind == 21 ? "20240131,1\r\n20241301,2\r\n" : "20240131         1\r\n20241301         2\r\n";
    writeFile(file, std::vector<uint8_t>(text.begin(), text.end()));
    // Reports are cleared for each kind, so errors[0] is this round's report.
    host.errors.clear();
    DBTRANSINFO info{};
    info.textFile = file.c_str();
    info.textKind = kind;
    EXPECT_EQ(host.dbf().dbfTrans(area, &info), 0);
    EXPECT_EQ(count(area), 0);
    ASSERT_TRUE(host.reported(2800));
    EXPECT_NE(host.errors[0].text.find("line 2"), std::string::npos) << host.errors[0].text;
    EXPECT_NE(host.errors[0].text.find("field DAY"), std::string::npos) << host.errors[0].text;
  }
}

// A 4-byte integer has 10 SDF columns, as other programs' SDF files have it:
// every value that fits them comes back with the fields after it; one that
// needs 11 is refused with a report and leaves no file, where writing it
// would shift the rest of its line. A delimited file takes any of them.
TEST_F(DriverTransfer, IntegersTooWideForTheirSdfColumnsAreRefused) {
  // 2147483647 and -999999999 each need 10 characters and fit; -1000000000 needs 11; the last
  // value is written as a sum because the literal 2147483648 does not fit an int.
  struct Case {
    int32_t value;
    bool fitsSdf;
  } cases[] = {{2147483647, true}, {-999999999, true}, {-1000000000, false}, {-2147483647 - 1, false}};
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string name = "wide" + std::to_string(++made);
    WORKAREA* area = host.create(folder.file(name + ".dbf"), name,
                                 {{"NUM", 0, 'I', 4, 0}, {"NAME", MXE_VT_STRING, 0, 6, 0}});
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
    VALUE value{};
    value.type = MXE_VT_LONG;
    value.data.i32 = c.value;
    ASSERT_EQ(host.dbf().dbfPutValue(area, 1, &value), 1);
    put(area, 2, MXE_VT_STRING, "first");
    host.dbf().dbfFlush(area);

    for (uint16_t kind : {22, 21}) {
      SCOPED_TRACE(kind);
      host.errors.clear();
      const std::string file = folder.file(name + "_" + std::to_string(kind) + ".txt");
      DBTRANSINFO info{};
      info.textFile = file.c_str();
      info.textKind = kind;
      info.mode = 4;
      // An SDF value that is too wide fails with report 1100 and leaves no file behind.
      if (kind == 22 && !c.fitsSdf) {
        EXPECT_EQ(host.dbf().dbfTrans(area, &info), 0);
        EXPECT_TRUE(host.reported(1100));
        EXPECT_FALSE(std::filesystem::exists(file));
        continue;
      }
      ASSERT_EQ(host.dbf().dbfTrans(area, &info), 1);
      info.mode = 0;
      ASSERT_EQ(host.dbf().dbfTrans(area, &info), 1);
      // The read appended a copy, and NAME reading "first " shows the integer's columns did not
      // shift the rest of the line.
      ASSERT_EQ(host.dbf().dbfGoBottom(area), 1);
      VALUE back{};
      back.type = MXE_VT_LONG;
      host.dbf().dbfGetValue(area, 1, &back, 0);
      EXPECT_EQ(back.data.i32, c.value);
      EXPECT_EQ(text(area, 2), "first ");
      EXPECT_TRUE(host.errors.empty());
    }
  }
}

// The call answers 0 here and hands out the fragment text through its out argument.
TEST_F(DriverTransfer, XmlTextStaysInOneBufferReplacedByTheNextCall) {
  char* first = nullptr;
  char* second = nullptr;
  ASSERT_EQ(host.dbf().dbfGo(source, 1), 1);
  EXPECT_EQ(host.dbf().dbfXmlRec(source, &first), 0);
  ASSERT_NE(first, nullptr);
  // The stored " one  " keeps its leading blank in the fragment and loses its trailing ones.
  EXPECT_NE(std::string(first).find("<FIELD name=\"NAME\"> one</FIELD>"), std::string::npos);
  ASSERT_EQ(host.dbf().dbfGo(source, 2), 1);
  EXPECT_EQ(host.dbf().dbfXmlRec(source, &second), 0);
  // The same pointer comes back, so the first record's text has been replaced by the second's.
  EXPECT_EQ(second, first);
  // The first 21 characters are the record element for record 2, its CR LF, and the opening
  // bracket of the first field element.
  EXPECT_EQ(std::string(second).substr(0, 21), "<RECORD recno=\"2\">\r\n<");
}

}  // namespace
}  // namespace mxe::test
