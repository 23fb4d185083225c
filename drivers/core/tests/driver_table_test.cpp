// Creating, opening and closing tables through the CDX driver library.
#include <gtest/gtest.h>

#include <cstring>

#include "os/endian.h"
#include "test_host.h"

namespace mxe::test {
namespace {

using Field = DriverHost::Field;

// Each Field lists name, type code, type letter, length and decimals. The lengths 300 + 10 + 8 +
// 1, plus one byte, give the 320-byte record that goldenHeader states.
const std::vector<Field> kFourFields = {
    {"NAME", MXE_VT_STRING, 0, 300, 0},
    {"AMOUNT", MXE_VT_NUMERIC, 'N', 10, 2},
    {"BORN", MXE_VT_JULIAN, 0, 8, 0},
    {"ACTIVE", MXE_VT_LOGICAL, 0, 1, 0},
};

// The header a new table with kFourFields must have on disk, date bytes aside.
std::vector<uint8_t> goldenHeader() {
  // A 32-byte header, four 32-byte descriptors and one byte make 161 bytes of header, and the
  // 162nd byte is the end byte of a table without records.
  std::vector<uint8_t> h(162, 0);
  h[0] = 0x03;
  h[8] = 0xA1;  // header length 161
  h[10] = 0x40;
  h[11] = 0x01;  // record length 320
  // Descriptor i starts at 32 + 32 × i, with the name from byte 0, the type letter at byte 11, and
  // the length and decimals, or a 16-bit length, at bytes 16 and 17.
  auto descriptor = [&](int i, const char* name, char type, uint8_t b16, uint8_t b17) {
    uint8_t* d = h.data() + 32 + 32 * i;
    std::memcpy(d, name, std::strlen(name));
    d[11] = uint8_t(type);
    d[16] = b16;
    d[17] = b17;
  };
  descriptor(0, "NAME", 'C', 0x2C, 0x01);  // 300 as a 16-bit length
  descriptor(1, "AMOUNT", 'N', 10, 2);
  descriptor(2, "BORN", 'D', 8, 0);
  descriptor(3, "ACTIVE", 'L', 1, 0);
  // Offset 160 is the first byte after the four descriptors (32 + 4 × 32).
  h[160] = 0x0D;
  h[161] = 0x1A;
  return h;
}

class DriverTable : public ::testing::Test {
 protected:
  DriverHost host{"libmxecdx7.so"};
  TempFolder folder;
};

TEST_F(DriverTable, CreatesByteExactHeaderWithEndMarkAndReopensIt) {
  const std::string path = folder.file("people.dbf");
  WORKAREA* area = host.create(path, "PEOPLE", kFourFields);
  ASSERT_NE(area, nullptr) << (host.errors.empty() ? 0 : host.errors[0].number);
  ASSERT_EQ(host.dbf().dbfClose(area), 1);

  std::vector<uint8_t> bytes = readFile(path);
  ASSERT_EQ(bytes.size(), 162u);
  EXPECT_GE(bytes[1], 100);  // year - 1900 for a table without backlink area
  EXPECT_GE(bytes[2], 1);
  EXPECT_GE(bytes[3], 1);
  // Zeroes the date bytes once they are known to be set, so the rest of the file can be compared
  // byte for byte.
  bytes[1] = bytes[2] = bytes[3] = 0;
  EXPECT_EQ(bytes, goldenHeader());

  WORKAREA* again = host.open(path, "AGAIN");
  ASSERT_NE(again, nullptr);
  uint16_t count = 0;
  host.dbf().dbfFieldCount(again, &count);
  EXPECT_EQ(count, 4);
  char name[130];
  ASSERT_EQ(host.dbf().dbfFieldName(again, 2, name), 1);
  EXPECT_STREQ(name, "AMOUNT");
  int32_t records = -1;
  host.dbf().dbfRecCount(again, &records);
  EXPECT_EQ(records, 0);
  VALUE v{};
  // MXE_VT_GET asks for the field's own description. The reply carries the type letter in
  // data.bytes[0] together with the length and decimals.
  v.type = MXE_VT_GET;
  host.dbf().dbfGoTop(again);
  ASSERT_EQ(host.dbf().dbfGetValue(again, 2, &v, 0), 1);
  EXPECT_EQ(v.type, MXE_VT_NUMERIC);
  EXPECT_EQ(v.data.bytes[0], 'N');
  EXPECT_EQ(v.length, 10);
  EXPECT_EQ(v.decimals, 2);
  v = VALUE{};
  // With a zeroed VALUE, field 1 still reports the string type and its full 300-character length.
  host.dbf().dbfGetValue(again, 1, &v, 0);
  EXPECT_EQ(v.type, MXE_VT_STRING);
  EXPECT_EQ(v.length, 300);
  uint8_t sysName[32];
  host.dbf().dbfSysName(again, sysName);
  EXPECT_STREQ(reinterpret_cast<char*>(sysName), "ZORFOX 4.00.xx");
  EXPECT_TRUE(host.errors.empty());
}

// Writes a valid two-field table and lets the case spoil it.
std::vector<uint8_t> validTable() {
  // A 32-byte header, two descriptors and one byte make 97 bytes. That gives a header length of
  // 97, a record length of 1 + 5 + 3 = 9, and no records.
  std::vector<uint8_t> t(32 + 64 + 1, 0);
  t[0] = 0x03;
  os::store_le16(t.data() + 8, uint16_t(t.size()));
  os::store_le16(t.data() + 10, 1 + 5 + 3);
  std::memcpy(t.data() + 32, "A", 1);
  t[32 + 11] = 'C';
  t[32 + 16] = 5;
  std::memcpy(t.data() + 64, "B", 1);
  t[64 + 11] = 'N';
  t[64 + 16] = 3;
  t[96] = 0x0D;
  return t;
}

TEST_F(DriverTable, RefusesMalformedTablesWithoutWritingAnything) {
  // Each case spoils a fresh valid table. It must be refused with exactly its one error, and the
  // file must be left byte for byte as written.
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&);
    int32_t error;
  } cases[] = {
      {"truncated header", [](std::vector<uint8_t>& t) { t.resize(20); }, 700},
      {"header length 0x8000", [](std::vector<uint8_t>& t) { os::store_le16(t.data() + 8, 0x8000); }, 700},
      {"header length 0xFFFF", [](std::vector<uint8_t>& t) { os::store_le16(t.data() + 8, 0xFFFF); }, 700},
      {"header longer than the file", [](std::vector<uint8_t>& t) { os::store_le16(t.data() + 8, 5000); }, 700},
      {"header shorter than one descriptor", [](std::vector<uint8_t>& t) { os::store_le16(t.data() + 8, 20); }, 700},
      {"unknown version", [](std::vector<uint8_t>& t) { t[0] = 0x99; }, 700},
      {"NZR version in the CDX driver", [](std::vector<uint8_t>& t) { t[0] = 0xE5; }, 700},
      {"not a DBF at all",
       [](std::vector<uint8_t>& t) {
         const char text[] = "Hello, this is a text file and certainly no table.\n";
         t.assign(text, text + sizeof text - 1);
       },
       700},
      {"record length over the limit",
       [](std::vector<uint8_t>& t) {
         t[32 + 11] = 'C';
         os::store_le16(t.data() + 32 + 16, 32730);  // with B's 3 bytes: 1 + 32733 > 32733
       },
       3000},
      {"scrambled table with a torn record",
       [](std::vector<uint8_t>& t) {
         // The six-byte change leaves 11 bytes of data: one 9-byte record plus 2 bytes that form
         // no whole record.
         t[0] = 0x06;
         t.resize(t.size() + 9 + 2, ' ');
       },
       700},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = validTable();
    c.spoil(bytes);
    const std::string path = folder.file("bad.dbf");
    writeFile(path, bytes);
    host.clearErrors();
    EXPECT_EQ(host.open(path, "BAD"), nullptr) << c.what;
    EXPECT_EQ(host.errorNumbers(), std::vector<int32_t>{c.error}) << c.what;
    // The open must not have written anything to the refused file.
    EXPECT_EQ(readFile(path), bytes) << c.what;
  }
  // A scrambled table whose data ends in the end mark is whole.
  std::vector<uint8_t> bytes = validTable();
  bytes[0] = 0x06;
  // One 9-byte record plus one byte is accepted, where 9 + 2 bytes were refused.
  bytes.resize(bytes.size() + 9 + 1, ' ');
  writeFile(folder.file("ok.dbf"), bytes);
  host.clearErrors();
  EXPECT_NE(host.open(folder.file("ok.dbf"), "OK"), nullptr);
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(DriverTable, RefusesAnAliasInUseWhateverItsCase) {
  const std::string path = folder.file("t.dbf");
  ASSERT_NE(host.create(path, "FIRST", {{"A", MXE_VT_STRING, 0, 5, 0}}), nullptr);
  writeFile(folder.file("u.dbf"), validTable());
  host.clearErrors();
  // The alias check ignores case, so "first" clashes with the open "FIRST" and is refused with
  // error 200.
  EXPECT_EQ(host.open(folder.file("u.dbf"), "first"), nullptr);
  EXPECT_EQ(host.errorNumbers(), std::vector<int32_t>{200});
  // A 13-character alias is accepted and cut to its first 10 characters.
  WORKAREA* longAlias = host.open(folder.file("u.dbf"), "CUSTOMERS2024");
  ASSERT_NE(longAlias, nullptr);
  uint8_t alias[16];
  host.dbf().dbfAlias(longAlias, alias);
  EXPECT_STREQ(reinterpret_cast<char*>(alias), "CUSTOMERS2");
}

TEST_F(DriverTable, RefusesBadFieldDefinitions) {
  WORKAREA* area = host.newArea(9);
  const std::string path = folder.file("def.dbf");
  // The area number in the open info matches the one the work area was made with.
  DBOPENINFO info{9, path.c_str(), "DEF", 0, 0};
  ASSERT_EQ(host.dbf().dbfNew(area, &info), 1);
  // Three field slots are reserved, and refused definitions take none of them. After the five
  // refusals, three good fields still fit and a fourth does not.
  ASSERT_EQ(host.dbf().dbfSetFieldExtent(area, 3), 1);
  struct Case {
    const char* name;
    uint16_t code;
    char letter;
    int32_t error;
  } refused[] = {
      {"WHAT", 0, 'Q', 6100},        // unknown letter: a field without type is never added
      {"ODD", 999, 0, 6100},         // unknown type code
      {"BAD NAME", MXE_VT_STRING, 0, 1300},
      {"", MXE_VT_STRING, 0, 1300},
      {"NUM", MXE_VT_NUMERIC, 'X', 6100},
  };
  // Here dbfAddField returns 1 for a refused field and 0 for an accepted one, and each refusal
  // raises exactly one error.
  for (const Case& c : refused) {
    host.clearErrors();
    DBFIELDINFO fi{c.name, c.code, uint16_t(c.letter), 5, 0};
    EXPECT_EQ(host.dbf().dbfAddField(area, &fi), 1) << c.name;
    EXPECT_EQ(host.errorNumbers(), std::vector<int32_t>{c.error}) << c.name;
  }
  // A length of 25 is cut to 20 and 30 decimals to 18.
  DBFIELDINFO num{"N1", MXE_VT_NUMERIC, 'N', 25, 30};
  EXPECT_EQ(host.dbf().dbfAddField(area, &num), 0);
  EXPECT_EQ(num.length, 20);
  EXPECT_EQ(num.decimals, 18);
  // A two-wide F field with one decimal keeps no decimals.
  DBFIELDINFO small{"N2", MXE_VT_NUMERIC, 'F', 2, 1};
  EXPECT_EQ(host.dbf().dbfAddField(area, &small), 0);
  EXPECT_EQ(small.decimals, 0);
  std::string longName(300, 'X');  // longer than any name buffer: the copy is bounded
  DBFIELDINFO huge{longName.c_str(), MXE_VT_STRING, 0, 4, 0};
  EXPECT_EQ(host.dbf().dbfAddField(area, &huge), 0);
  host.clearErrors();
  DBFIELDINFO more{"MORE", MXE_VT_STRING, 0, 4, 0};
  // Error 1100 is raised once the three reserved slots are full.
  EXPECT_EQ(host.dbf().dbfAddField(area, &more), 1);
  EXPECT_EQ(host.errorNumbers(), std::vector<int32_t>{1100});
  ASSERT_EQ(host.dbf().dbfCreate(area), 1);
  char name[130];
  ASSERT_EQ(host.dbf().dbfFieldName(area, 3, name), 1);
  EXPECT_EQ(std::string(name), std::string(127, 'X'));  // names have at most 127 characters
}

TEST_F(DriverTable, RecordLengthLimitAndDuplicateNamesAtCreate) {
  // 32732 bytes of fields make the longest record there is.
  ASSERT_NE(host.create(folder.file("max.dbf"), "MAX",
                        {{"A", MXE_VT_STRING, 0, 30000, 0}, {"B", MXE_VT_STRING, 0, 2732, 0}}),
            nullptr);
  host.clearErrors();
  // One byte more (30000 + 2733 = 32733 bytes of fields) is refused with error 3000, and no file
  // is left behind.
  EXPECT_EQ(host.create(folder.file("over.dbf"), "OVER", {{"A", MXE_VT_STRING, 0, 30000, 0}, {"B", MXE_VT_STRING, 0, 2733, 0}}),
            nullptr);
  EXPECT_EQ(host.errorNumbers(), std::vector<int32_t>{3000});
  EXPECT_FALSE(std::filesystem::exists(folder.file("over.dbf")));
  host.clearErrors();
  // Names clash regardless of case. Error 1400 carries the second name, and again no file is left.
  EXPECT_EQ(host.create(folder.file("dup.dbf"), "DUP", {{"a", MXE_VT_STRING, 0, 1, 0}, {"A", MXE_VT_STRING, 0, 1, 0}}),
            nullptr);
  ASSERT_EQ(host.errorNumbers(), std::vector<int32_t>{1400});
  EXPECT_EQ(host.errors[0].text, "A");
  EXPECT_FALSE(std::filesystem::exists(folder.file("dup.dbf")));
}

TEST_F(DriverTable, LongFieldNamesLiveInTheLfnFile) {
  const std::string path = folder.file("long.dbf");
  WORKAREA* area = host.create(path, "LONG",
                               {{"CustomerNumber1", MXE_VT_STRING, 0, 5, 0}, {"CUSTOMERNUMBER2", MXE_VT_STRING, 0, 5, 0},
                                {"short", MXE_VT_STRING, 0, 5, 0}});
  ASSERT_NE(area, nullptr);
  host.dbf().dbfClose(area);
  const std::vector<uint8_t> bytes = readFile(path);
  // The table header keeps upper-case names of at most 10 characters. The second long name becomes
  // CUSTOMERN2 rather than repeating CUSTOMERNU, and short is only upper-cased.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 32)), "CUSTOMERNU");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 64)), "CUSTOMERN2");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 96)), "SHORT");
  ASSERT_TRUE(std::filesystem::exists(folder.file("long.lfn")));

  // Reopening restores the full names, upper-cased, from long.lfn.
  WORKAREA* again = host.open(path, "L2");
  ASSERT_NE(again, nullptr);
  char name[130];
  host.dbf().dbfFieldName(again, 1, name);
  EXPECT_STREQ(name, "CUSTOMERNUMBER1");
  host.dbf().dbfFieldName(again, 2, name);
  EXPECT_STREQ(name, "CUSTOMERNUMBER2");
  host.dbf().dbfFieldName(again, 3, name);
  EXPECT_STREQ(name, "SHORT");
  host.clearErrors();
  // Field numbers count from 1, so 0 and 4 both fail and each raises error 1500.
  EXPECT_EQ(host.dbf().dbfFieldName(again, 0, name), 0);
  EXPECT_EQ(host.dbf().dbfFieldName(again, 4, name), 0);
  EXPECT_EQ(host.errorNumbers(), (std::vector<int32_t>{1500, 1500}));

  // Without long names in use a new table leaves no .LFN file behind.
  host.dbf().dbfClose(again);
  ASSERT_NE(host.create(path, "L3", {{"A", MXE_VT_STRING, 0, 5, 0}}), nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder.file("long.lfn")));
}

TEST_F(DriverTable, ReleaseAndFailedCreateLeaveTheHostsWorkAreaAlone) {
  WORKAREA* area = host.newArea(7);
  VALUE result{};
  area->result = &result;
  DBOPENINFO info{7, folder.file("r.dbf").c_str(), "R", 0, 0};
  const std::string path = folder.file("r.dbf");
  info.fileName = path.c_str();
  ASSERT_EQ(host.dbf().dbfNew(area, &info), 1);
  // Release drops only the driver's part: driverArea becomes null while the host's result pointer
  // and area number stay.
  ASSERT_EQ(host.dbf().dbfRelease(area), 1);
  EXPECT_EQ(area->driverArea, nullptr);
  EXPECT_EQ(area->result, &result);  // still the host's
  EXPECT_EQ(area->areaNumber, 7);

  ASSERT_EQ(host.dbf().dbfNew(area, &info), 1);
  host.dbf().dbfSetFieldExtent(area, 2);
  DBFIELDINFO a{"X", MXE_VT_STRING, 0, 1, 0};
  DBFIELDINFO b{"x", MXE_VT_STRING, 0, 1, 0};
  host.dbf().dbfAddField(area, &a);
  host.dbf().dbfAddField(area, &b);
  // X and x clash, so the create fails and unwinds the area the same way a release does.
  EXPECT_EQ(host.dbf().dbfCreate(area), 0);
  EXPECT_EQ(area->driverArea, nullptr);
  EXPECT_EQ(area->result, &result);
  // The work area can define a table again.
  ASSERT_EQ(host.dbf().dbfNew(area, &info), 1);
  host.dbf().dbfSetFieldExtent(area, 1);
  host.dbf().dbfAddField(area, &a);
  EXPECT_EQ(host.dbf().dbfCreate(area), 1);
}

// A version 0x30 table (backlink area) with the given header year byte.
std::vector<uint8_t> backlinkTable(uint8_t yearByte) {
  // The header length covers all 328 bytes, so the table has no records. The record length is 1 +
  // 4, and the date is the year byte, month 5, day 17.
  std::vector<uint8_t> t(32 + 32 + 1 + 263, 0);
  t[0] = 0x30;
  t[1] = yearByte;
  t[2] = 5;
  t[3] = 17;
  os::store_le16(t.data() + 8, uint16_t(t.size()));
  os::store_le16(t.data() + 10, 1 + 4);
  std::memcpy(t.data() + 32, "A", 1);
  t[32 + 11] = 'C';
  t[32 + 16] = 4;
  t[64] = 0x0D;
  return t;
}

TEST_F(DriverTable, HeaderYearsKeepTheirCenturyPerTable) {
  struct Case {
    uint8_t yearByte;
    const char* shown;
  } cases[] = {{9, "17.05.2009"}, {24, "17.05.2024"}, {110, "17.05.2010"}, {124, "17.05.2024"}, {99, "17.05.1999"}};
  for (const Case& c : cases) {
    const std::string path = folder.file("y" + std::to_string(c.yearByte) + ".dbf");
    writeFile(path, backlinkTable(c.yearByte));
    WORKAREA* area = host.open(path, "Y" + std::to_string(c.yearByte));
    ASSERT_NE(area, nullptr);
    char text[256] = {};
    VALUE v{};
    v.data.ptr = text;
    // Info code 3 writes the header date as text into the caller's buffer.
    ASSERT_EQ(host.dbf().dbfInfo(area, 3, &v), 1);
    EXPECT_STREQ(text, c.shown) << int(c.yearByte);
    host.dbf().dbfClose(area);
  }
  // Opening a 0x30 table leaves the task's year rule for other tables alone.
  EXPECT_EQ(host.task().twoDigitHeaderYear, 0);
  const std::string other = folder.file("plain.dbf");
  WORKAREA* plain = host.create(other, "PLAIN", {{"A", MXE_VT_STRING, 0, 2, 0}});
  ASSERT_NE(plain, nullptr);
  host.dbf().dbfClose(plain);
  EXPECT_GE(readFile(other)[1], 100);
  // ... while the 0x30 table itself is stamped with year mod 100 when it changes.
  const std::string back = folder.file("back.dbf");
  writeFile(back, backlinkTable(9));
  WORKAREA* area = host.open(back, "BACK");
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0);
  host.dbf().dbfClose(area);
  EXPECT_LT(readFile(back)[1], 100);
}

TEST_F(DriverTable, HandlesFitTheCallersArray) {
  WORKAREA* area = host.create(folder.file("h.dbf"), "H", {{"A", MXE_VT_STRING, 0, 2, 0}});
  ASSERT_NE(area, nullptr);
  // The table has two handles, and dbfHandles fills no more slots than the count it is given.
  EXPECT_EQ(host.dbf().dbfHandleCount(area), 2);
  int handles[3] = {-7, -7, -7};
  host.dbf().dbfHandles(area, handles, 1);
  EXPECT_GT(handles[0], 0);
  EXPECT_EQ(handles[1], -7);
  host.dbf().dbfHandles(area, handles, 2);
  // The second handle reads 0 for this table, and the third slot is never touched.
  EXPECT_EQ(handles[1], 0);
  EXPECT_EQ(handles[2], -7);
}

}  // namespace
}  // namespace mxe::test

namespace mxe::test {
namespace {

TEST_F(DriverTable, AnAreaWhoseCreateFailedLateStaysUsable) {
  // A memo block size of 0 stops the create at the memo file.
  host.task().memoBlockSize = 0;
  const std::string path = folder.file("memo.dbf");
  WORKAREA* area = host.newArea(5);
  DBOPENINFO info{5, path.c_str(), "MEMO", 0, 0};
  ASSERT_EQ(host.dbf().dbfNew(area, &info), 1);
  host.dbf().dbfSetFieldExtent(area, 2);
  DBFIELDINFO text{"TEXT", MXE_VT_MEMO, 0, 10, 0};
  DBFIELDINFO name{"NAME", MXE_VT_STRING, 0, 5, 0};
  host.dbf().dbfAddField(area, &name);
  host.dbf().dbfAddField(area, &text);
  // The create fails with report 2850 at the memo step, after the table file has already been
  // written.
  EXPECT_EQ(host.dbf().dbfCreate(area), 0);
  EXPECT_TRUE(host.reported(2850));
  EXPECT_EQ(readFile(path)[0], 0xF5);  // the table file stays, as a memo table
  EXPECT_FALSE(std::filesystem::exists(folder.file("memo.fpt")));
  // The area stays open on an empty table: GoTop succeeds, Eof is set and Close succeeds.
  EXPECT_EQ(host.dbf().dbfGoTop(area), 1);
  int eof = 0;
  host.dbf().dbfEof(area, &eof);
  EXPECT_EQ(eof, 1);
  EXPECT_EQ(host.dbf().dbfClose(area), 1);
}

}  // namespace
}  // namespace mxe::test

namespace mxe::test {
namespace {

// Damaged tables either open or are refused; nothing read from them may
// reach outside the driver's buffers, whatever the bytes say.
TEST_F(DriverTable, DamagedTablesAreReadOrRefusedButNeverOverrun) {
  // A valid table with three 9-byte records and the end byte is the starting point for every
  // round.
  std::vector<uint8_t> good = validTable();
  good.resize(good.size() + 3 * 9, ' ');
  good.push_back(0x1A);
  // A fixed seed makes the 300 rounds the same on every run, and random yields 15-bit values from
  // 0 to 32767.
  uint32_t seed = 12345;
  auto random = [&seed] {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) & 0x7FFF;
  };
  const std::string path = folder.file("damaged.dbf");
  const uint16_t codes[] = {MXE_VT_GET, MXE_VT_SHORT, MXE_VT_LONG, MXE_VT_DOUBLE, MXE_VT_JULIAN, MXE_VT_LOGICAL,
                            MXE_VT_STRING, MXE_VT_DATE_STRING, MXE_VT_MEMO, MXE_VT_BLOB};
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes = good;
    const int flips = 1 + int(random() % 6);
    // Each round overwrites 1 to 6 random bytes and, one time in four, cuts the file to a random
    // length, which may be zero.
    for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = uint8_t(random());
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    writeFile(path, bytes);
    host.clearErrors();
    WORKAREA* area = host.open(path, "DMG");
    // A refused table must explain itself through at least one error.
    if (!area) {
      ASSERT_FALSE(host.errors.empty()) << round;
      continue;
    }
    uint16_t fields = 0;
    host.dbf().dbfFieldCount(area, &fields);
    host.dbf().dbfGoTop(area);
    for (int step = 0; step < 5; ++step) {
      for (uint16_t f = 1; f <= fields; ++f) {
        for (uint16_t code : codes) {
          // Every field is read five records deep with every type code. Each read gets a fresh
          // 1100-byte buffer, larger than the 64-byte length and 16-byte memo length the VALUE
          // states.
          std::vector<char> buffer(1100, 0);
          VALUE v{};
          v.type = code;
          v.data.ptr = buffer.data();
          v.memoLength = 16;
          v.length = 64;
          host.dbf().dbfGetValue(area, f, &v, 1);
        }
      }
      host.dbf().dbfSkip(area, 1);
    }
    host.dbf().dbfClose(area);
  }
}

}  // namespace
}  // namespace mxe::test
