// FoxPro's binary fields (I integer, B double, Y currency, T date-time) of a
// table python3-dbf wrote, through the value calls: read as the numbers,
// dates and texts they hold; written in their stored forms, which
// python3-dbf and dbfread read back; carried by record copies, text files
// and the XML fragment; and a value a field has no place for refused, the
// field left as it was.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int16_t kValueJulian = 32;  // zr_Replace's type code of a julian day number

void writeText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// argv[1]: the table to write; argv[2]: "rows" for the two records, else none.
const char* kWriteTable = R"(
import sys, dbf, datetime
from decimal import Decimal
t = dbf.Table(sys.argv[1], 'NAME C(6); K I; D B; M Y; S T', dbf_type='vfp')
t.open(dbf.READ_WRITE)
if sys.argv[2] == 'rows':
    t.append(('one', 10000000, 1.25, Decimal('12.5'), datetime.datetime(2010, 5, 17, 10, 30, 15, 250000)))
    t.append(('two', -5, -0.5, Decimal('-1.2345'), None))
t.close()
)";

// One line per record: NAME K D M S, in forms both readers print alike.
const char* kPrintWithDbfread = R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], ignore_missing_memofile=True):
    s = r['S'].strftime('%Y%m%d%H%M%S.%f') if r['S'] else None
    print(r['NAME'], r['K'], repr(r['D']), format(r['M'], '.4f'), s)
)";
const char* kPrintWithDbf = R"(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    s = r.s.strftime('%Y%m%d%H%M%S.%f') if r.s else None
    print(r.name.strip(), r.k, repr(r.d), format(r.m, '.4f'), s)
t.close()
)";

const std::string kFirstRecord = "one 10000000 1.25 12.5000 20100517103015.250000\n";
const std::string kSecondRecord = "two -5 -0.5 -1.2345 None\n";

class EngineBinaryFields : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
    if (IsSkipped()) return;
    zr_SetCentury(-1);
    zr_SetDateFormat(ZR_DATE_STORED);
    table_ = writeTable("bin", true);
  }

  // A table python3-dbf writes with the two records, or none.
  std::string writeTable(const std::string& name, bool rows) {
    writeText(path("write.py"), kWriteTable);
    const std::string file = path(name + ".dbf").string();
    EXPECT_EQ(runCommand("/usr/bin/python3 '" + path("write.py").string() + "' '" + file + "' " +
                         (rows ? "rows" : "none") + " 2>&1"),
              "");
    return file;
  }

  // What a reader's script prints for `table`.
  std::string readWith(const char* script, const std::string& table) {
    writeText(path("read.py"), script);
    return runCommand("/usr/bin/python3 '" + path("read.py").string() + "' '" + table + "' 2>&1");
  }

  static std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
  }

  // A value call that reads field `field` of the current record, as text.
  static std::string get(const std::string& call, const char* field) {
    if (call == "Long") return std::to_string(zr_GetLong(field));
    if (call == "Integer") return std::to_string(zr_GetInteger(field));
    if (call == "Double") return number(zr_GetDouble(field));
    if (call == "String") return zr_GetString(field);
    if (call == "Text") {
      const std::string text = zr_GetString(field);
      return text.substr(std::min(text.size(), text.find_first_not_of(' ')));
    }
    if (call == "DateString") return zr_GetDateString(field);
    if (call == "Julian") return std::to_string(zr_GetDateJulian(field));
    if (call == "IsNull") return std::to_string(zr_IsNull(field) != 0);
    if (call == "Empty") return std::to_string(zr_Empty(field) != 0);
    ADD_FAILURE() << call;
    return {};
  }

  // A value call that writes `argument` into field `field`; its result.
  static int16_t put(const std::string& call, const char* field, const std::string& argument) {
    if (call == "PutLong") return zr_PutLong(field, int32_t(std::stol(argument)));
    if (call == "PutDouble") return zr_PutDouble(field, std::stod(argument));
    if (call == "PutString") return zr_PutString(field, argument.c_str());
    if (call == "PutDateString") return zr_PutDateString(field, argument.c_str());
    if (call == "PutLogical") return zr_PutLogical(field, int16_t(std::stoi(argument)));
    if (call == "PutJulian") {
      const int32_t day = int32_t(std::stol(argument));
      return zr_Replace(field, kValueJulian, &day);
    }
    ADD_FAILURE() << call;
    return 0;
  }

  std::string table_;
};

TEST_F(EngineBinaryFields, ReadsGiveTheValuesTheFieldsHold) {
  ASSERT_GT(zr_Use(table_.c_str(), "BIN", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  struct Case {
    int32_t record;
    const char* call;
    const char* field;
    std::string expected;
  } cases[] = {
      {1, "Long", "K", "10000000"},
      {2, "Long", "K", "-5"},
      {1, "String", "K", "   10000000"},  // right-aligned in the 11 places of -2147483648
      {2, "Integer", "K", "-5"},
      {1, "Double", "K", "10000000"},
      {1, "Double", "D", "1.25"},
      {2, "Long", "D", "0"},  // -0.5 toward zero, as a number field's digits read
      {2, "Text", "D", "-0.5"},
      {1, "Double", "M", "12.5"},
      {2, "Long", "M", "-1"},
      {2, "Text", "M", "-1.2345"},
      {1, "String", "S", "20100517103015"},
      {2, "String", "S", std::string(14, ' ')},
      {1, "DateString", "S", "20100517"},
      {1, "Julian", "S", "2455334"},
      // A number read gives the date's digits, as a date field's do.
      {1, "Long", "S", "20100517"},
      {1, "Double", "S", "20100517"},
      {2, "Long", "S", "0"},
      {1, "IsNull", "S", "0"},
      {2, "IsNull", "S", "1"},
      {2, "Empty", "S", "1"},
      {2, "IsNull", "K", "0"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(zr_Go(c.record), 0);
    EXPECT_EQ(get(c.call, c.field), c.expected) << c.call << " " << c.field << " of record " << c.record;
  }
  EXPECT_TRUE(codes().empty());
  // 10,000,000 is no 16-bit number: refused, never cut to another.
  ASSERT_NE(zr_Go(1), 0);
  EXPECT_EQ(zr_GetInteger("K"), 0);
  EXPECT_EQ(codes(), std::vector<int32_t>{6200});
  ASSERT_FALSE(reports().empty());
  EXPECT_NE(reports().back().text.find("Integer overflow"), std::string::npos) << reports().back().text;
}

TEST_F(EngineBinaryFields, WritesAreStoredAsOtherProgramsReadThem) {
  struct Case {
    const char* field;
    const char* call;
    std::string argument;
    std::string ours;    // what zr_GetString reads back, leading blanks dropped
    std::string theirs;  // the field as the readers print it
  } cases[] = {
      {"K", "PutLong", "123456", "123456", "123456"},
      {"K", "PutLong", "-2147483648", "-2147483648", "-2147483648"},
      {"K", "PutDouble", "2.5", "3", "3"},  // a tie away from zero
      {"K", "PutString", " 42 ", "42", "42"},
      {"D", "PutDouble", "0.1", "0.1", "0.1"},
      {"D", "PutLong", "7", "7", "7.0"},
      {"D", "PutString", "-1.5e3", "-1500", "-1500.0"},
      {"M", "PutString", "922337203685477.5807", "922337203685477.5807", "922337203685477.5807"},
      {"M", "PutDouble", "0.00005", "0.0001", "0.0001"},
      {"M", "PutLong", "-3", "-3.0000", "-3.0000"},
      {"S", "PutString", "20240229235959.123", "20240229235959", "20240229235959.123000"},
      {"S", "PutDateString", "20100517", "20100517000000", "20100517000000.000000"},
      {"S", "PutJulian", "2455334", "20100517000000", "20100517000000.000000"},
      {"S", "PutLong", "20100517", "20100517000000", "20100517000000.000000"},
      {"S", "PutString", "", "", "None"},
      {"", "", "", "", ""},  // nothing put: a new record's values
  };
  ASSERT_GT(zr_Use(table_.c_str(), "BIN", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  std::string expected = kFirstRecord + kSecondRecord;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string name = "w" + std::to_string(i);
    ASSERT_GT(zr_AppendBlank(), 0);
    ASSERT_NE(zr_PutString("NAME", name.c_str()), 0);
    std::string line[4] = {"0", "0.0", "0.0000", "None"};
    if (*c.field) {
      EXPECT_NE(put(c.call, c.field, c.argument), 0) << c.call << " " << c.field << " " << c.argument;
      EXPECT_EQ(get("Text", c.field), c.ours) << c.call << " " << c.field << " " << c.argument;
      line[std::string("KDMS").find(c.field[0])] = c.theirs;
    }
    expected += name + " " + line[0] + " " + line[1] + " " + line[2] + " " + line[3] + "\n";
  }
  ASSERT_NE(zr_Close(), 0);
  EXPECT_TRUE(codes().empty());
  EXPECT_EQ(readWith(kPrintWithDbfread, table_), expected);
  EXPECT_EQ(readWith(kPrintWithDbf, table_), expected);
}

// A value a field has no place for, or a number too large for it: the put
// fails with a report that names the field, and not a byte of the table changes.
TEST_F(EngineBinaryFields, RefusedWritesLeaveTheTableAsItWas) {
  struct Case {
    const char* field;
    const char* call;
    std::string argument;
    int32_t code;
  } cases[] = {
      {"S", "PutLong", "1", 2800},
      {"S", "PutDouble", "1.5", 2800},
      {"S", "PutLong", "20100230", 2800},
      {"K", "PutLogical", "-1", 2800},
      {"K", "PutDateString", "20100517", 2800},
      {"D", "PutJulian", "2455334", 2800},
      {"K", "PutString", "abc", 2800},
      {"S", "PutString", "20241301", 2800},
      {"K", "PutDouble", "3e9", 6200},
      {"K", "PutDouble", "nan", 6200},
      {"K", "PutString", "2147483648", 6200},
      {"M", "PutDouble", "1e15", 6200},
      {"M", "PutString", "922337203685477.5808", 6200},
  };
  const std::vector<uint8_t> before = readFile(table_);
  ASSERT_GT(zr_Use(table_.c_str(), "BIN", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  ASSERT_NE(zr_Go(1), 0);
  for (const Case& c : cases) {
    clearReports();
    EXPECT_EQ(put(c.call, c.field, c.argument), 0) << c.call << " " << c.field << " " << c.argument;
    EXPECT_EQ(codes(), std::vector<int32_t>{c.code}) << c.call << " " << c.field << " " << c.argument;
    if (!reports().empty()) {
      EXPECT_NE(reports().back().text.find(std::string(c.field) + " ("), std::string::npos) << reports().back().text;
    }
  }
  EXPECT_EQ(get("Long", "K"), "10000000");
  ASSERT_NE(zr_Close(), 0);
  EXPECT_EQ(readFile(table_), before);
}

// A day outside the years 1 to 9999 has no date-time other programs can
// read (they refuse the whole table), and beyond 9999 no date text either:
// refused with 6200, and both readers read the table after every step. A
// date field's digits can show year 0, but the readers refuse a table that
// holds it just the same: year 0 is refused there too. The first and the
// last day of those years are stored.
TEST_F(EngineBinaryFields, DaysBeyondFourDigitYearsAreRefused) {
  writeText(path("dates.py"), R"(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1], 'NAME C(6); S T; DA D', dbf_type='vfp')
t.open(dbf.READ_WRITE)
t.append(('one', datetime.datetime(2010, 5, 17, 10, 30, 15), datetime.date(2010, 5, 17)))
t.close()
)");
  // Both readers in one run: each prints the record as it reads it.
  const char* printWithBoth = R"(
import sys, dbf, dbfread
for r in dbfread.DBF(sys.argv[1]):
    print(r['NAME'], r['S'].isoformat(), r['DA'].isoformat())
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
for r in t:
    print(r.name.strip(), r.s.isoformat(), r.da.isoformat())
t.close()
)";
  const std::string file = path("dates.dbf").string();
  ASSERT_EQ(runCommand("/usr/bin/python3 '" + path("dates.py").string() + "' '" + file + "' 2>&1"), "");
  struct Case {
    const char* field;
    int32_t day;
    const char* stored;  // what the readers then read, null when refused
  } cases[] = {
      {"S", 5373485, nullptr},  // 1 January 10000
      {"S", 1, nullptr},
      {"S", 325204, nullptr},
      {"S", -917779, nullptr},
      {"S", 1721425, nullptr},  // 31 December of year 0
      {"DA", 5373485, nullptr},
      {"DA", 1, nullptr},
      {"DA", -917779, nullptr},
      {"DA", 1721425, nullptr},  // 31 December of year 0
      {"DA", 1721060, nullptr},  // 1 January of year 0
      {"S", 1721426, "0001-01-01T00:00:00"},
      {"S", 5373484, "9999-12-31T00:00:00"},
      {"DA", 5373484, "9999-12-31"},
      {"DA", 1721426, "0001-01-01"},
  };
  std::string time = "2010-05-17T10:30:15", date = "2010-05-17";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.day));
    ASSERT_GT(zr_Use(file.c_str(), "DATES", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
    ASSERT_NE(zr_Go(1), 0);
    clearReports();
    EXPECT_EQ(zr_Replace(c.field, kValueJulian, &c.day) != 0, c.stored != nullptr);
    if (c.stored) {
      EXPECT_TRUE(codes().empty());
      (c.field == std::string("S") ? time : date) = c.stored;
    } else {
      EXPECT_EQ(codes(), std::vector<int32_t>{6200});
      if (!reports().empty()) {
        EXPECT_NE(reports().back().text.find(std::string(c.field) + " ("), std::string::npos) << reports().back().text;
      }
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
    const std::string expected = "one " + time + " " + date + "\n";
    EXPECT_EQ(readWith(printWithBoth, file), expected + expected);
  }
  // The refusal is the writer's: year 0 that another program stored reads
  // as it stands.
  std::vector<uint8_t> bytes = readFile(file);
  const std::string stored(bytes.begin(), bytes.end());
  const size_t at = stored.find(date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2));
  ASSERT_NE(at, std::string::npos);
  std::memcpy(bytes.data() + at, "00001231", 8);
  writeFile(file, bytes);
  ASSERT_GT(zr_Use(file.c_str(), "DATES", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  ASSERT_NE(zr_Go(1), 0);
  clearReports();
  EXPECT_STREQ(zr_GetString("DA"), "00001231");
  EXPECT_NE(zr_GetDateJulian("DA"), 0);
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_Close(), 0);
}

// A FoxPro table's field of a type the engine has no conversion for (a
// picture's binary block number here) takes no value: text would turn it
// into the number of another block.
TEST_F(EngineBinaryFields, FieldsOfUnknownTypesTakeNoValue) {
  writeText(path("pic.py"), R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'NAME C(6); PIC P', dbf_type='vfp')
t.open(dbf.READ_WRITE)
t.append(('one',))
t.close()
)");
  const std::string file = path("pic.dbf").string();
  ASSERT_EQ(runCommand("/usr/bin/python3 '" + path("pic.py").string() + "' '" + file + "' 2>&1"), "");
  const std::vector<uint8_t> before = readFile(file);
  ASSERT_GT(zr_Use(file.c_str(), "PIC", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  ASSERT_NE(zr_Go(1), 0);
  for (const char* call : {"PutString", "PutLong", "PutDouble", "PutLogical"}) {
    clearReports();
    EXPECT_EQ(put(call, "PIC", call == std::string("PutString") ? "x" : "1"), 0) << call;
    EXPECT_EQ(codes(), std::vector<int32_t>{2800}) << call;
  }
  ASSERT_NE(zr_Close(), 0);
  EXPECT_EQ(readFile(file), before);
}

// A record appended as a copy of the phantom record (the area at the end
// of the table) holds each field's empty value, as a blank append does: a
// binary number 0 and a memo reference of no block, never blanks, which
// other programs read as 538976288 or as a memo block of that number.
TEST_F(EngineBinaryFields, AnAppendFromTheEndOfTheTableHoldsEmptyValues) {
  writeText(path("memo.py"), R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'NAME C(6); K I; D B; M Y; S T; N M', dbf_type='vfp')
t.open(dbf.READ_WRITE)
t.append(('one', 7, 1.5))
t.close()
)");
  const std::string file = path("memo.dbf").string();
  ASSERT_EQ(runCommand("/usr/bin/python3 '" + path("memo.py").string() + "' '" + file + "' 2>&1"), "");
  for (const int16_t mode : {ZR_OPEN_EXCLUSIVE, ZR_OPEN_SHARED}) {
    SCOPED_TRACE(mode);
    ASSERT_GT(zr_Use(file.c_str(), "MEMO", mode, ZR_TABLE_FOX), 0);
    zr_GoBottom();
    zr_Skip(1);
    ASSERT_NE(zr_Eof(), 0);
    ASSERT_GT(zr_Append(), 0);
    EXPECT_EQ(get("Long", "K"), "0");
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
  }
  writeText(path("print.py"), R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1]):
    print(r['NAME'], r['K'], r['D'], r['M'], r['S'], repr(r['N']))
)");
  EXPECT_EQ(runCommand("/usr/bin/python3 '" + path("print.py").string() + "' '" + file + "' 2>&1"),
            "one 7 1.5 0 None None\n 0 0.0 0 None None\n 0 0.0 0 None None\n");
}

TEST_F(EngineBinaryFields, CopiesTextFilesAndTheXmlFragmentCarryTheValues) {
  // A record copy between two such tables keeps every value exactly.
  const std::string copy = writeTable("copy", false);
  ASSERT_GT(zr_Use(copy.c_str(), "COPY", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  ASSERT_NE(zr_AppendFrom(table_.c_str(), ZR_TABLE_FOX, nullptr), 0);
  ASSERT_NE(zr_Close(), 0);
  EXPECT_EQ(readWith(kPrintWithDbfread, copy), kFirstRecord + kSecondRecord);

  // Text files hold the values' texts, and read back into the values (a
  // date-time's milliseconds after its 14 digits; in SDF it has 18 columns).
  const std::string readBack = kFirstRecord + kSecondRecord;
  struct Case {
    int16_t kind;
    std::string text;
  } cases[] = {
      {22, "one      10000000" + std::string(20, ' ') + "1.25" + std::string(14, ' ') + "12.5000" +
               "20100517103015.250\r\n" + "two            -5" + std::string(20, ' ') + "-0.5" +
               std::string(14, ' ') + "-1.2345" + std::string(18, ' ') + "\r\n\x1A"},
      {21, "\"one\",10000000,1.25,12.5000,20100517103015.250\r\n\"two\",-5,-0.5,-1.2345," + std::string(14, ' ') +
               "\r\n\x1A"},
  };
  for (const Case& c : cases) {
    const std::string text = path("out" + std::to_string(c.kind) + ".txt").string();
    ASSERT_GT(zr_Use(table_.c_str(), "BIN", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
    ASSERT_NE(zr_CopyFileText(text.c_str(), c.kind), 0);
    if (c.kind == 22) {
      ASSERT_NE(zr_Go(1), 0);
      const std::string xml = zr_GetXML();
      for (const char* field : {"\"K\">10000000<", "\"D\">1.25<", "\"M\">12.5000<", "\"S\">20100517103015<"})
        EXPECT_NE(xml.find(field), std::string::npos) << field << " in " << xml;
    }
    ASSERT_NE(zr_Close(), 0);
    EXPECT_EQ(readFileText(text), c.text) << c.kind;
    const std::string into = writeTable("in" + std::to_string(c.kind), false);
    ASSERT_GT(zr_Use(into.c_str(), "INTO", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
    ASSERT_NE(zr_AppendFrom(text.c_str(), c.kind, nullptr), 0);
    ASSERT_NE(zr_Close(), 0);
    EXPECT_EQ(readWith(kPrintWithDbf, into), readBack) << c.kind;
  }
  EXPECT_TRUE(codes().empty());
}

}  // namespace
}  // namespace mxe7_test
