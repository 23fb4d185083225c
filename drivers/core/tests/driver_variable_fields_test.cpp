// "V" fields through the CDX driver library: the bytes each kind of value
// leaves in the record, reading them back by type, texts that spill into the
// FPT file, and the values a field refuses without changing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "test_host.h"

namespace mxe::test {
namespace {

// Field numbers start at 1 in the order of the definitions in SetUp, so index 0 of the tables
// below is unused.
enum Field : uint16_t { kDate3 = 1, kInt4, kVar10, kVar16 };
// Offsets count from 1 within the record, and 1 + 3 + 4 + 10 + 16 = 34 gives kRecordLength.
constexpr uint16_t kOffsets[] = {0, 1, 4, 8, 18};
// The two V fields were declared with data areas of 4 and 10 bytes, and each takes 6 more in the
// record.
constexpr uint16_t kLengths[] = {0, 3, 4, 10, 16};
constexpr uint16_t kRecordLength = 34;

// Writes uppercase byte pairs joined by single spaces, the form of every expected byte string
// here.
std::string hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// A zeroed VALUE of one type, so every unused member starts at 0.
VALUE cell(uint16_t type) {
  VALUE v{};
  v.type = type;
  return v;
}
VALUE longValue(int32_t i) {
  VALUE v = cell(MXE_VT_LONG);
  v.data.i32 = i;
  return v;
}
VALUE doubleValue(double d) {
  VALUE v = cell(MXE_VT_DOUBLE);
  v.data.d = d;
  return v;
}
VALUE julianValue(int32_t j) {
  VALUE v = cell(MXE_VT_JULIAN);
  v.data.i32 = j;
  return v;
}
VALUE logicalValue(bool b) {
  VALUE v = cell(MXE_VT_LOGICAL);
  v.data.i32 = b;
  return v;
}
// The VALUE points at the caller's text, which must outlive the put that reads it.
VALUE textValue(const char* text, uint16_t type = MXE_VT_STRING) {
  VALUE v = cell(type);
  v.data.ptr = const_cast<char*>(text);
  return v;
}

constexpr int32_t k17May2010 = 2455334;

class DriverVariableFields : public ::testing::Test {
 protected:
  void SetUp() override {
    // 64-byte memo blocks put a block at offset block * 64 in the FPT file, which the tests use
    // when they read that file directly.
    host.task().memoBlockSize = 64;
    path = folder.file("vf.dbf");
    area = host.create(path, "VF",
                       {{"D3", MXE_VT_JULIAN, 0, 3, 0},
                        {"I4", MXE_VT_GET, 'I', 0, 0},
                        {"V10", MXE_VT_GET, 'V', 4, 0},
                        {"V16", MXE_VT_GET, 'V', 10, 0}});
    ASSERT_NE(area, nullptr);
  }

  // Each append gives a fresh record, so every case starts from an empty field.
  void append() { ASSERT_EQ(host.dbf().dbfAppend(area, 0), 0); }
  // Returns the driver's result: 1 when stored, 0 when refused.
  uint16_t put(uint16_t field, VALUE v) { return host.dbf().dbfPutValue(area, field, &v); }
  VALUE get(uint16_t field, uint16_t type) {
    VALUE v = cell(type);
    host.dbf().dbfGetValue(area, field, &v, 0);
    return v;
  }
  // The buffer is prefilled and read with strnlen, so a reply without a terminator stops at 1024
  // bytes.
  std::string text(uint16_t field) {
    std::vector<char> buffer(1024, 'x');
    VALUE v = textValue(buffer.data());
    host.dbf().dbfGetValue(area, field, &v, 0);
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
  }
  // Field 0, read as a string, copies the whole record image of kRecordLength bytes.
  std::vector<uint8_t> record() {
    std::vector<uint8_t> image(kRecordLength);
    VALUE v = cell(MXE_VT_STRING);
    v.data.ptr = image.data();
    host.dbf().dbfGetValue(area, 0, &v, 0);
    return image;
  }
  std::string fieldHex(uint16_t field) { return hex(record().data() + kOffsets[field], kLengths[field]); }

  DriverHost host{"libmxecdx7.so"};
  TempFolder folder;
  std::string path;
  WORKAREA* area = nullptr;
};

// The table is closed first so its header is on disk. Descriptors are 32 bytes each from offset
// 32, with the type letter at byte 11 and the length at byte 16. Every field, the date and the
// integer included, is stored as 'V'.
TEST_F(DriverVariableFields, DefinitionGivesEachKindItsLengthAndTheTableAMemoFile) {
  host.dbf().dbfClose(area);
  const std::vector<uint8_t> file = readFile(path);
  ASSERT_GT(file.size(), 32u * 5);
  EXPECT_EQ(file[0], 0xF5);  // a table with a memo file
  for (uint16_t f = kDate3; f <= kVar16; ++f) {
    const uint8_t* descriptor = file.data() + 32 * f;
    EXPECT_EQ(descriptor[11], 'V') << f;
    EXPECT_EQ(descriptor[16], kLengths[f]) << f;
  }
  EXPECT_TRUE(std::filesystem::exists(folder.file("vf.fpt")));

  // A data area so long that the field's length would wrap is refused, not cut short.
  EXPECT_EQ(host.create(folder.file("wrap.dbf"), "WRAP", {{"W", MXE_VT_GET, 'V', 65530, 0}}), nullptr);
  // The refusal is reported as error 6100.
  EXPECT_TRUE(host.reported(6100));
}

// Each layout as the record holds it, and the value read back.
TEST_F(DriverVariableFields, EachKindLeavesItsLayoutAndReadsBack) {
  struct Case {
    const char* what;
    uint16_t field;
    VALUE value;
    const char* bytes;
    const char* asText;
    double asDouble;
  } cases[] = {
      {"date in 3 bytes", kDate3, julianValue(k17May2010), "0F B4 B1", "20100517", 0},
      {"date text in 3 bytes", kDate3, textValue("01.01.2000", MXE_VT_DATE_STRING), "0F A0 21", "20000101", 0},
      {"integer in 4 bytes", kInt4, longValue(-2), "FE FF FF FF", "        -2", -2},
      {"number truncated in 4 bytes", kInt4, doubleValue(-7.9), "F9 FF FF FF", "        -7", -7},
      {"text of 4 bytes", kInt4, textValue("  123x"), "7B 00 00 00", "       123", 123},
      {"short text", kVar10, textValue("ABC"), "41 42 43 20 20 20 20 20 04 00", "ABC ", 0},
      {"text into the extension area", kVar10, textValue("ABCDEFGH"), "41 42 43 44 45 46 47 48 08 00", "ABCDEFGH", 0},
      {"integer", kVar10, longValue(300), "2C 01 00 00 20 20 20 20 02 FA", "       300", 300},
      {"logical", kVar10, logicalValue(true), "01 20 20 20 20 20 20 20 03 FA", "", 1},
      {"date", kVar16, julianValue(k17May2010),
       "0F B4 B1 20 20 20 20 20 20 20 20 20 20 20 01 FA", "20100517", 0},
      {"number inline", kVar16, doubleValue(2.5),
       "03 01 00 00 00 00 00 00 04 40 20 20 20 20 04 FA", "", 2.5},
      {"large number inline", kVar16, doubleValue(-1234.0625),
       "09 04 00 00 00 00 40 48 93 C0 20 20 20 20 04 FA", "", -1234.0625},
  };
  // Integers sit little-endian, so "2C 01" is 300. -7.9 stores -7, cut toward zero, and "  123x"
  // stores its leading 123. A number kept inline holds its double's eight bytes, little-endian,
  // from the field's third byte, so 2.5 gives "00 00 00 00 00 00 04 40".
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    append();
    ASSERT_EQ(put(c.field, c.value), 1);
    EXPECT_EQ(fieldHex(c.field), c.bytes);
    EXPECT_EQ(text(c.field), c.asText);
    // Texts and dates read as a double give 0, while a logical true gives 1.
    EXPECT_DOUBLE_EQ(get(c.field, MXE_VT_DOUBLE).data.d, c.asDouble);
  }
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(DriverVariableFields, ValuesSurviveTheWriteAndReadByEveryType) {
  append();
  ASSERT_EQ(put(kDate3, julianValue(k17May2010)), 1);
  ASSERT_EQ(put(kInt4, longValue(70000)), 1);
  ASSERT_EQ(put(kVar10, doubleValue(0.125)), 1);  // too short: the number goes to the memo file
  ASSERT_EQ(put(kVar16, logicalValue(true)), 1);
  ASSERT_EQ(host.dbf().dbfClose(area), 1);
  // Reopened, so every value below is read back after the table was closed and opened again.
  area = host.open(path, "VF");
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(host.dbf().dbfGoTop(area), 1);

  EXPECT_EQ(get(kDate3, MXE_VT_JULIAN).data.i32, k17May2010);
  char date[MXE_DATE_PICTURE_SIZE] = {};
  // The date text follows the task's picture, DD.MM.CCYY as the host sets it.
  VALUE dateText = textValue(date, MXE_VT_DATE_STRING);
  host.dbf().dbfGetValue(area, kDate3, &dateText, 0);
  EXPECT_STREQ(date, "17.05.2010");
  EXPECT_EQ(get(kInt4, MXE_VT_LONG).data.i32, 70000);
  // 70,000 is no 16-bit number: refused, never wrapped into another.
  EXPECT_EQ(get(kInt4, MXE_VT_SHORT).data.i16, 0);
  EXPECT_EQ(host.errorNumbers(), std::vector<int32_t>{6200});
  host.clearErrors();
  EXPECT_DOUBLE_EQ(get(kVar10, MXE_VT_DOUBLE).data.d, 0.125);
  // Reading the stored 0.125 as a long gives 0 and reports nothing, as the empty error list at the
  // end shows.
  EXPECT_EQ(get(kVar10, MXE_VT_LONG).data.i32, 0);
  EXPECT_EQ(get(kVar16, MXE_VT_LOGICAL).data.i32, 1);
  // The number's extension area holds the block of its memo record.
  const std::vector<uint8_t> image = record();
  EXPECT_EQ(hex(image.data() + kOffsets[kVar10] + 8, 2), "04 FA");
  // The block number is the little-endian 16-bit value at bytes 4 and 5 of the field, right after
  // its 4-byte data area.
  const uint32_t block = image[kOffsets[kVar10] + 4] | uint32_t(image[kOffsets[kVar10] + 5]) << 8;
  const std::vector<uint8_t> fpt = readFile(folder.file("vf.fpt"));
  // Guards the reads below against a short file. The block begins at block * 64, and its length at
  // offset 4 is big-endian.
  ASSERT_GE(fpt.size(), block * 64 + 8 + 11);
  EXPECT_EQ(hex(fpt.data() + block * 64 + 4, 4 + 3), "00 00 00 0B 03 05 03");  // 11 bytes: kind 3, width 5, 3 places
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(DriverVariableFields, TypeQueryFollowsTheStoredKind) {
  struct Case {
    uint16_t field;
    VALUE value;
    uint16_t type, length, decimals;
  } cases[] = {
      {kDate3, julianValue(k17May2010), MXE_VT_JULIAN, 8, 0},
      {kInt4, longValue(1), MXE_VT_NUMERIC, 10, 0},
      {kVar16, doubleValue(1.5), MXE_VT_NUMERIC, 10, 2},
      {kVar16, logicalValue(false), MXE_VT_LOGICAL, 1, 0},
      {kVar16, textValue("x"), MXE_VT_STRING, 10, 0},
      {kVar10, textValue("a much longer text"), MXE_VT_STRING, 18, 0},
  };
  // Asking with MXE_VT_GET returns the stored kind, its length and its places. A text reports its
  // own length, 18 for "a much longer text", even beyond the 4-byte data area.
  for (Case& c : cases) {
    append();
    ASSERT_EQ(put(c.field, c.value), 1);
    const VALUE query = get(c.field, MXE_VT_GET);
    EXPECT_EQ(query.type, c.type) << c.field;
    EXPECT_EQ(query.length, c.length) << c.field;
    EXPECT_EQ(query.decimals, c.decimals) << c.field;
  }
  // A fresh field is an empty text of its data area's length.
  append();
  EXPECT_EQ(get(kVar10, MXE_VT_GET).length, 4);
  EXPECT_EQ(text(kVar10), "    ");
  EXPECT_EQ(text(kDate3), "        ");
  // The integer field reads as a 0 right-aligned in 10 characters.
  EXPECT_EQ(text(kInt4), "         0");
}

TEST_F(DriverVariableFields, LongTextSpillsIntoTheMemoFileAndReadsBackWhole) {
  append();
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  ASSERT_EQ(put(kVar10, textValue(twenty.c_str())), 1);
  std::vector<uint8_t> image = record();
  // After a spill only the first 4 characters stay in the data area.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image.data()) + kOffsets[kVar10], 4), "ABCD");
  // 14 00 is 20 read little-endian, the spilled text's length.
  EXPECT_EQ(hex(image.data() + kOffsets[kVar10] + 8, 2), "14 00");
  const uint32_t first = image[kOffsets[kVar10] + 4] | uint32_t(image[kOffsets[kVar10] + 5]) << 8;
  // The first spill gets a nonzero block.
  EXPECT_GT(first, 0u);
  EXPECT_EQ(text(kVar10), twenty);

  // A second spill never reuses the block of the first.
  ASSERT_EQ(put(kVar10, textValue("abcdefghijklmnopqrstuvwxyz")), 1);
  image = record();
  const uint32_t second = image[kOffsets[kVar10] + 4] | uint32_t(image[kOffsets[kVar10] + 5]) << 8;
  EXPECT_NE(second, first);
  EXPECT_EQ(text(kVar10), "abcdefghijklmnopqrstuvwxyz");

  // Reading hands out at most what a 1024-byte buffer holds.
  std::string longText(3000, 'x');
  // The characters cycle from a to z, so any shifted or cut copy differs.
  for (size_t i = 0; i < longText.size(); ++i) longText[i] = char('a' + i % 26);
  ASSERT_EQ(put(kVar16, textValue(longText.c_str())), 1);
  ASSERT_EQ(host.dbf().dbfClose(area), 1);
  area = host.open(path, "VF");
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(host.dbf().dbfGoTop(area), 1);
  EXPECT_EQ(text(kVar10), "abcdefghijklmnopqrstuvwxyz");
  // The 1024-byte read buffer yields 1023 characters, one byte short, while the length query still
  // reports all 3000.
  EXPECT_EQ(text(kVar16), longText.substr(0, 1023));
  EXPECT_EQ(get(kVar16, MXE_VT_GET).length, 3000);
  // The memo holds the rest after the 10 inline characters.
  const std::vector<uint8_t> fpt = readFile(folder.file("vf.fpt"));
  image = record();
  // For V16 the block sits at bytes 10 and 11, after its 10-byte data area, and the memo data
  // starts 8 bytes into the block.
  const uint32_t block = image[kOffsets[kVar16] + 10] | uint32_t(image[kOffsets[kVar16] + 11]) << 8;
  ASSERT_GE(fpt.size(), block * 64 + 8 + 2990);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fpt.data()) + block * 64 + 8, 2990), longText.substr(10));
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(DriverVariableFields, RefusedValuesLeaveTheFieldAsItWas) {
  append();
  ASSERT_EQ(put(kDate3, julianValue(k17May2010)), 1);
  ASSERT_EQ(put(kInt4, longValue(9)), 1);
  ASSERT_EQ(put(kVar10, textValue("keep")), 1);
  ASSERT_EQ(put(kVar16, doubleValue(4.25)), 1);
  const std::string tooLong(64001, 'z');
  VALUE blob = cell(MXE_VT_BLOB);
  blob.data.ptr = const_cast<char*>("data");
  blob.memoLength = 4;
  struct Case {
    const char* what;
    uint16_t field;
    VALUE value;
    int32_t error;
  } cases[] = {
      {"number into a date", kDate3, longValue(5), 2800},
      {"logical into an integer", kInt4, logicalValue(true), 2800},
      {"date into an integer", kInt4, julianValue(k17May2010), 2800},
      {"number beyond 32 bits into an integer", kInt4, doubleValue(3e9), 6200},
      {"no number into an integer", kInt4, doubleValue(std::nan("")), 6200},
      {"day beyond the year 9999", kDate3, julianValue(5373485), 6200},
      {"not a number", kVar16, doubleValue(std::nan("")), 2800},
      {"text into a number", kVar16, textValue("text"), 2800},
      {"binary data", kVar10, blob, 3600},
      {"text beyond the longest", kVar10, textValue(tooLong.c_str()), 3700},
  };
  // Every refused put must leave this image byte for byte.
  const std::vector<uint8_t> before = record();
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.clearErrors();
    EXPECT_EQ(put(c.field, c.value), 0);
    // Errors are cleared before each case, so each refusal must report exactly one error.
    EXPECT_EQ(host.errorNumbers(), std::vector<int32_t>{c.error});
    EXPECT_EQ(record(), before);
  }
  // An empty date writes nothing.
  EXPECT_EQ(put(kDate3, julianValue(0)), 1);
  EXPECT_EQ(record(), before);
}

// A date packs as year << 9 | month << 5 | day in three bytes, high byte first. 2010 << 9 is
// 0xFB400, May adds 5 << 5 = 0xA0 and the 17th adds 0x11, giving 0x0FB4B1.
TEST_F(DriverVariableFields, PackedDatesAreYearMonthDayBitFields) {
  struct Case {
    const char* date;
    const char* bytes;
  } cases[] = {{"20100517", "0F B4 B1"}, {"00010101", "00 02 21"}, {"99991231", "4E 1F 9F"}, {"20000229", "0F A0 5D"}};
  for (const Case& c : cases) {
    append();
    ASSERT_EQ(put(kDate3, textValue(c.date)), 1);
    EXPECT_EQ(fieldHex(kDate3), c.bytes) << c.date;
    EXPECT_EQ(text(kDate3), c.date);
  }
}

// The NZR driver keeps no memo files yet: a text that would spill is refused
// and the field keeps its value; what fits the record is stored as usual.
TEST(DriverVariableFieldsNzr, TextBeyondTheRecordIsRefusedWithoutAMemoFile) {
  TempFolder folder;
  const std::string path = folder.file("plain.dbf");
  // The file holds a 32-byte header, one 32-byte descriptor, the 0x0D terminator, one 11-byte
  // record (a flag byte plus the 10-byte field) and the 0x1A end mark: 77 bytes.
  std::vector<uint8_t> dbf(32 + 32 + 1 + 11 + 1, 0);
  // 0x03, unlike the 0xF5 that the CDX table with its memo file shows above.
  dbf[0] = 0x03;
  dbf[1] = 124;
  dbf[2] = dbf[3] = 1;
  dbf[4] = 1;    // one record
  dbf[8] = 65;   // header length
  dbf[10] = 11;  // record length
  std::memcpy(&dbf[32], "TXT", 3);
  dbf[32 + 11] = 'V';
  dbf[32 + 16] = 10;
  dbf[64] = 0x0D;
  // The record's flag and its field start as blanks.
  std::memset(&dbf[65], ' ', 11);
  dbf[76] = 0x1A;
  writeFile(path, dbf);

  DriverHost host{"libmxenzr7.so"};
  WORKAREA* area = host.open(path, "PLAIN");
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(host.dbf().dbfGoTop(area), 1);
  VALUE shortText = textValue("short");
  ASSERT_EQ(host.dbf().dbfPutValue(area, 1, &shortText), 1);
  VALUE longer = textValue("far too long for ten bytes");
  // 26 characters exceed the 10-byte field, so this text would need a memo file.
  EXPECT_EQ(host.dbf().dbfPutValue(area, 1, &longer), 0);
  // The table names no memo file, so the text that needs one cannot be stored.
  EXPECT_EQ(host.errorNumbers(), (std::vector<int32_t>{1800, 3900}));
  char buffer[1024] = {};
  VALUE read = textValue(buffer);
  host.dbf().dbfGetValue(area, 1, &read, 0);
  // The field still holds "short", because the refused put left it unchanged.
  EXPECT_STREQ(buffer, "short");
}

}  // namespace
}  // namespace mxe::test
