// Values a field cannot hold, through the entry points of every table
// format: a day beyond the years a date field shows, a number beyond the 4
// bytes of a "V" integer, a field read into a type too narrow for its value.
// Each is refused with 6200 and a report naming the field; the field, the
// table and the memo file stay as they were, and a read gives 0, never a
// cut or wrapped number the caller would take for the value.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int16_t kValueDouble = 8;     // zr_Replace's type codes
constexpr int16_t kValueJulian = 32;
constexpr int16_t kValueString = 1024;
constexpr int16_t kTextSdf = 22;        // zr_AppendFrom's kinds of text file
constexpr int16_t kTextDelimited = 21;

class EngineValuesBeyondFields : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
    requireDriver(ZR_TABLE_NZR);
    if (IsSkipped()) return;
    zr_SetCentury(-1);
    zr_SetDateFormat(ZR_DATE_STORED);
  }
  void TearDown() override {
    zr_CloseAll();
    EngineTest::TearDown();
  }

  // NAME C(8), DA D, VI a 4-byte "V" integer, VT a 10-byte "V" field, NN
  // N(12), NS N(6); one record: open exclusive and on it.
  std::string create(const Format& format) {
    const std::string file = path(std::string("v_") + format.name + ".dbf").string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "V", format.type, 6), 0);
    zr_CreateField("NAME", "C", 8, 0);
    zr_CreateField("DA", "D", 8, 0);
    zr_CreateField("VI", "I", 0, 0);
    zr_CreateField("VT", "V", 4, 0);
    zr_CreateField("NN", "N", 12, 0);
    zr_CreateField("NS", "N", 6, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    EXPECT_GT(zr_AppendBlank(), 0);
    return file;
  }

  std::string memoFile(const Format& format) const {
    return path(std::string("v_") + format.name + format.memoExt).string();
  }

  // A write through the entry point `call`; its result.
  static int16_t put(const std::string& call, const char* field, const std::string& argument) {
    if (call == "PutString") return zr_PutString(field, argument.c_str());
    if (call == "PutDateString") return zr_PutDateString(field, argument.c_str());
    if (call == "PutDouble") return zr_PutDouble(field, std::stod(argument));
    if (call == "ReplaceString") return zr_Replace(field, kValueString, argument.c_str());
    if (call == "ReplaceDouble") {
      const double value = std::stod(argument);
      return zr_Replace(field, kValueDouble, &value);
    }
    if (call == "ReplaceJulian") {
      const int32_t day = int32_t(std::stol(argument));
      return zr_Replace(field, kValueJulian, &day);
    }
    ADD_FAILURE() << call;
    return 0;
  }

  void expectRefusedFor(const char* field) {
    EXPECT_EQ(codes(), std::vector<int32_t>{6200});
    if (!reports().empty()) {
      EXPECT_NE(reports().back().text.find(std::string(field) + " ("), std::string::npos) << reports().back().text;
    }
  }
};

TEST_F(EngineValuesBeyondFields, AValueTheFieldCannotHoldIsRefusedAndTheTableStaysAsItWas) {
  struct Case {
    const char* field;
    const char* call;
    std::string argument;
  } cases[] = {
      // Julian days of 1 January 10000, of years before year 0, and far before:
      // a date field would take a blank for them.
      {"DA", "ReplaceJulian", "5373485"},
      {"DA", "ReplaceJulian", "1"},
      {"DA", "ReplaceJulian", "325204"},
      {"DA", "ReplaceJulian", "-917779"},
      // 31 December of year 0: the field's digits show it, but other programs
      // refuse every record of a table whose date field holds year 0.
      {"DA", "ReplaceJulian", "1721425"},
      {"DA", "PutDateString", "00001231"},
      {"VT", "ReplaceJulian", "5373485"},
      // One beyond each end of 32 bits, through every way a number comes in.
      {"VI", "PutString", "2147483648"},
      {"VI", "PutString", "-2147483649"},
      {"VI", "ReplaceString", "99999999999999999999"},
      {"VI", "PutDouble", "3e9"},
      {"VI", "ReplaceDouble", "-2147483649"},
      {"VI", "PutDouble", "nan"},
      {"VT", "PutString", "2147483648"},  // a 10-byte field of the integer kind
      {"VT", "ReplaceString", "-2147483649"},
  };
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = create(format);
    ASSERT_NE(zr_PutString("DA", "20100517"), 0);
    ASSERT_NE(zr_PutLong("VI", 7), 0);
    ASSERT_NE(zr_PutLong("VT", 9), 0);
    ASSERT_NE(zr_Close(), 0);
    const std::vector<uint8_t> table = readFile(file), memos = readFile(memoFile(format));

    ASSERT_GT(zr_Use(file.c_str(), "V", ZR_OPEN_EXCLUSIVE, format.type), 0);
    ASSERT_NE(zr_Go(1), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.call) + " " + c.field + " " + c.argument);
      clearReports();
      EXPECT_EQ(put(c.call, c.field, c.argument), 0);
      expectRefusedFor(c.field);
    }
    clearReports();
    EXPECT_STREQ(zr_GetString("DA"), "20100517");
    EXPECT_EQ(zr_GetLong("VI"), 7);
    EXPECT_EQ(zr_GetLong("VT"), 9);
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
    EXPECT_TRUE(codes().empty());
    EXPECT_EQ(readFile(file), table);
    EXPECT_EQ(readFile(memoFile(format)), memos);
  }
}

// What does fit is stored in full: the ends of 32 bits, and an integer
// whose leading zeros make its text longer than 11 characters.
TEST_F(EngineValuesBeyondFields, ValuesAtTheEndsOfTheirRangesAreStored) {
  struct Case {
    const char* field;
    const char* call;
    std::string argument;
    std::string read;  // zr_GetString, leading blanks dropped
  } cases[] = {
      {"VI", "PutString", "2147483647", "2147483647"},
      {"VI", "ReplaceString", "-2147483648", "-2147483648"},
      {"VI", "PutDouble", "-2147483648.9", "-2147483648"},  // places cut toward zero
      {"VI", "PutString", "-00000000000042", "-42"},
      {"VT", "PutString", "-2147483648", "-2147483648"},
      {"DA", "ReplaceJulian", "5373484", "99991231"},
      {"DA", "ReplaceJulian", "1721426", "00010101"},
      {"VT", "ReplaceJulian", "5373484", "99991231"},
  };
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    create(format);
    ASSERT_NE(zr_PutLong("VT", 1), 0);  // the integer kind
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.call) + " " + c.field + " " + c.argument);
      EXPECT_NE(put(c.call, c.field, c.argument), 0);
      const std::string text = zr_GetString(c.field);
      EXPECT_EQ(text.substr(std::min(text.size(), text.find_first_not_of(' '))), c.read);
    }
    ASSERT_NE(zr_Close(), 0);
    EXPECT_TRUE(codes().empty());
  }
}

TEST_F(EngineValuesBeyondFields, AReadIntoANarrowerTypeIsRefusedNeverCut) {
  struct Case {
    const char* field;
    bool narrow;  // zr_GetInteger, else zr_GetLong
    int32_t expected;
    bool refused;
  } cases[] = {
      {"NS", true, 0, true},  // 100000: no 16-bit number
      {"NS", false, 100000, false},
      {"NN", false, 0, true},  // 41,706,200,000: no 32-bit number
      {"NN", true, 0, true},
      {"DA", true, 0, true},  // a date's digits 20100517
      {"DA", false, 20100517, false},
      {"VI", true, 0, true},  // 100000
      {"VI", false, 100000, false},
      {"VT", false, 0, true},  // the number 3e9
      {"VT", true, 0, true},
      {"NAME", true, -32768, false},
  };
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    create(format);
    ASSERT_NE(zr_PutString("NAME", "-32768"), 0);
    ASSERT_NE(zr_PutString("DA", "20100517"), 0);
    ASSERT_NE(zr_PutLong("VI", 100000), 0);
    ASSERT_NE(zr_PutDouble("VT", 3e9), 0);
    ASSERT_NE(zr_PutDouble("NN", 41706200000.0), 0);
    ASSERT_NE(zr_PutLong("NS", 100000), 0);
    ASSERT_NE(zr_Commit(), 0);
    EXPECT_TRUE(codes().empty());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.narrow ? "GetInteger " : "GetLong ") + c.field);
      clearReports();
      EXPECT_EQ(c.narrow ? int32_t(zr_GetInteger(c.field)) : zr_GetLong(c.field), c.expected);
      if (c.refused) {
        expectRefusedFor(c.field);
      } else {
        EXPECT_TRUE(codes().empty());
      }
    }
    EXPECT_DOUBLE_EQ(zr_GetDouble("NN"), 41706200000.0);  // the wider read still has it
    ASSERT_NE(zr_Close(), 0);
  }
}

// A value put as text into a number, date or logical field is the value the
// text names, in the field's own form, or it is refused with the field as it
// was: 6200 for a number whose digits the field has no room for (and a date
// of year 0), 2800 for a text that names no value of the field. A text cut
// to the field would be another number or day, or bytes that other
// programs refuse the whole table for. Dates are read in their stored form
// and in the date setting's picture, with or without its century.
TEST_F(EngineValuesBeyondFields, ATextPutStoresTheValueItNamesOrIsRefused) {
  struct Case {
    int16_t dateFormat;
    bool century;
    const char* field;
    const char* text;
    const char* stored;  // the field's bytes afterwards, null when refused
    int32_t refusal;
  } cases[] = {
      {ZR_DATE_STORED, true, "N7", "1234567", "1234567", 0},
      {ZR_DATE_STORED, true, "N7", "-123456", "-123456", 0},
      {ZR_DATE_STORED, true, "N7", "12345678", nullptr, 6200},
      {ZR_DATE_STORED, true, "N7", "-1234567", nullptr, 6200},
      {ZR_DATE_STORED, true, "N7", "  +42  ", "     42", 0},
      {ZR_DATE_STORED, true, "N7", "4.5", "      5", 0},  // rounded to no places, a tie away from zero
      {ZR_DATE_STORED, true, "N7", "1e3", "   1000", 0},
      {ZR_DATE_STORED, true, "N82", "12345.678", "12345.68", 0},
      {ZR_DATE_STORED, true, "N82", "12345.675", "12345.68", 0},  // its double lies below the tie
      {ZR_DATE_STORED, true, "N82", "-0.005", "   -0.01", 0},
      {ZR_DATE_STORED, true, "N82", "-0.004", "    0.00", 0},
      {ZR_DATE_STORED, true, "N82", "123456.5", "123456.5", 0},  // a zero place gives way
      {ZR_DATE_STORED, true, "N82", "123456.56", nullptr, 6200},
      {ZR_DATE_STORED, true, "N82", "abc", nullptr, 2800},
      {ZR_DATE_STORED, true, "N82", "12abc", nullptr, 2800},
      {ZR_DATE_STORED, true, "N82", "1,5", nullptr, 2800},  // the decimal separator is '.'
      {ZR_DATE_STORED, true, "N82", "1.2.3", nullptr, 2800},
      {ZR_DATE_STORED, true, "N82", "-", nullptr, 2800},
      {ZR_DATE_STORED, true, "N82", "   ", "        ", 0},
      {ZR_DATE_STORED, true, "N20", "12345678901234567890", "12345678901234567890", 0},
      {ZR_DATE_STORED, true, "N20", "-1234567890123456789", "-1234567890123456789", 0},
      {ZR_DATE_STORED, true, "N20", "123456789012345678901", nullptr, 6200},
      {ZR_DATE_STORED, true, "DA", "20100517", "20100517", 0},
      {ZR_DATE_STORED, true, "DA", "17.05.2010", nullptr, 2800},
      {ZR_DATE_STORED, true, "DA", "20100230", nullptr, 2800},
      {ZR_DATE_STORED, true, "DA", "00000101", nullptr, 6200},
      {ZR_DATE_STORED, true, "DA", "", "        ", 0},
      {ZR_DATE_GERMAN, true, "DA", "17.05.2010", "20100517", 0},
      {ZR_DATE_GERMAN, true, "DA", " 20100517 ", "20100517", 0},
      {ZR_DATE_GERMAN, true, "DA", "2010-05-17", nullptr, 2800},
      {ZR_DATE_GERMAN, true, "DA", "17.05.10", nullptr, 2800},  // the picture has its century
      {ZR_DATE_GERMAN, true, "DA", "31.02.2010", nullptr, 2800},
      {ZR_DATE_GERMAN, false, "DA", "17.05.2010", "20100517", 0},
      {ZR_DATE_GERMAN, false, "DA", "17.05.10", "19100517", 0},  // no base year: the 1900s
      {ZR_DATE_AMERICAN, true, "DA", "17.05.2010", nullptr, 2800},
      {ZR_DATE_AMERICAN, true, "DA", "05/17/2010", "20100517", 0},
      {ZR_DATE_ANSI, true, "DA", "2010.05.17", "20100517", 0},
      {ZR_DATE_STORED, true, "OK", "T", "T", 0},
      {ZR_DATE_STORED, true, "OK", "y", "T", 0},
      {ZR_DATE_STORED, true, "OK", " n ", "F", 0},
      {ZR_DATE_STORED, true, "OK", "f", "F", 0},
      {ZR_DATE_STORED, true, "OK", "yes", nullptr, 2800},
      {ZR_DATE_STORED, true, "OK", ".T.", nullptr, 2800},
      {ZR_DATE_STORED, true, "OK", "", " ", 0},
  };
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = path(std::string("p_") + format.name + ".dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "P", format.type, 5), 0);
    zr_CreateField("N7", "N", 7, 0);
    zr_CreateField("N82", "N", 8, 2);
    zr_CreateField("N20", "N", 20, 0);
    zr_CreateField("DA", "D", 8, 0);
    zr_CreateField("OK", "L", 1, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    ASSERT_GT(zr_AppendBlank(), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\", date format " + std::to_string(c.dateFormat) +
                   (c.century ? " with century" : ""));
      zr_SetDateFormat(c.dateFormat);
      zr_SetCentury(c.century ? -1 : 0);
      // A value the refusal must leave in place.
      ASSERT_NE(zr_PutString("N7", "7"), 0);
      ASSERT_NE(zr_PutString("N82", "8"), 0);
      ASSERT_NE(zr_PutString("N20", "20"), 0);
      ASSERT_NE(zr_PutDateString("DA", c.dateFormat == ZR_DATE_STORED ? "19991231" : "31.12.1999"), 0);
      ASSERT_NE(zr_PutLogical("OK", -1), 0);
      const std::string before = zr_GetString(c.field);
      clearReports();
      const int16_t stored = zr_PutString(c.field, c.text);
      if (c.stored) {
        EXPECT_NE(stored, 0);
        EXPECT_TRUE(codes().empty());
        EXPECT_EQ(zr_GetString(c.field), std::string(c.stored));
      } else {
        EXPECT_EQ(stored, 0);
        EXPECT_EQ(codes(), std::vector<int32_t>{c.refusal});
        EXPECT_EQ(zr_GetString(c.field), before);
      }
    }
    zr_SetDateFormat(ZR_DATE_STORED);
    zr_SetCentury(-1);
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
    EXPECT_TRUE(codes().empty());
    // Other programs read every value the puts stored.
    EXPECT_EQ(runCommand("/usr/bin/python3 -c \"import dbfread, sys; list(dbfread.DBF(sys.argv[1]))\" '" + file +
                         "' 2>&1"),
              "");
  }
}

// A text file's number goes through the field's own conversion: one beyond
// the 4 bytes of a "V" integer is reported and leaves the field empty.
TEST_F(EngineValuesBeyondFields, TextAppendsRefuseANumberBeyondAVariableInteger) {
  struct Case {
    int16_t kind;
    std::string text;
  } cases[] = {
      {kTextSdf, "big 2147483648\r\nok  1234567890\r\n\x1A"},
      {kTextDelimited, "\"big\",2147483648\r\n\"ok\",1234567890\r\n\"neg\",-2147483649\r\n\x1A"},
  };
  for (const Format& format : kFormats) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format.name) + " " + std::to_string(c.kind));
      const std::string text = path("in.txt").string();
      std::ofstream(text, std::ios::binary) << c.text;
      const std::string file = path(std::string("t_") + format.name + std::to_string(c.kind) + ".dbf").string();
      ASSERT_GT(zr_CreateNew(file.c_str(), "T", format.type, 2), 0);
      zr_CreateField("NAME", "C", 4, 0);
      zr_CreateField("VI", "I", 0, 0);
      ASSERT_NE(zr_CreateExec(), 0);
      clearReports();
      // The append checks every value before its first record: the file
      // holding one its field refuses adds nothing.
      EXPECT_EQ(zr_AppendFrom(text.c_str(), c.kind, nullptr), 0);
      EXPECT_TRUE(reported(6200));
      EXPECT_EQ(zr_RecCount(), 0);
      ASSERT_NE(zr_Close(), 0);
    }
  }
}

}  // namespace
}  // namespace mxe7_test
