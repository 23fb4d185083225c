// Text files through the engine: what a copy of each kind writes, an append
// of the same kind reads back into the same values, on each table format; a
// value a kind cannot carry is refused before any file is touched, and an
// append whose values its fields refuse fails and leaves the table as it was.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

void writeText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// The kinds of text file, with the delimiter kind 25 is given.
struct Kind {
  int16_t kind;
  const char* delimiter;
};
constexpr Kind kKinds[] = {{21, ","}, {22, ","}, {23, ","}, {24, ","}, {25, "|"}, {25, ";"}};

struct Row {
  const char* name;
  const char* amount;  // "" leaves the field blank
  const char* rate;
  const char* born;
  bool ok;
  const char* notes;
  int32_t number;
  const char* last;
};

// Values that meet each kind's separators: blanks around and inside texts
// and numbers, quotes, commas, tabs, empty fields.
const std::vector<Row> kRows = {
    {"ab", "1.50", "0.125", "20240131", true, "memo", 7, "end"},
    {" one", "-12.25", "-1", "19991231", false, "", -999999999, "x y"},
    {"th,\"ee", "0", "1234.5", "20000229", true, "more", 0, "\"q\"x"},
    {"", "", "", "", false, "", 0, ""},
    {"a\tb  c", "99999.99", "-0.001", "18991231", false, "", 2147483647, ",\"y z"},
};

class EngineTextFiles : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    zr_SetDateFormat(ZR_DATE_STORED);
  }
  void TearDown() override {
    zr_CloseAll();
    zr_SetUserDelimiter(",");
    zr_SetDateFormat(ZR_DATE_AMERICAN);
    EngineTest::TearDown();
  }

  // NAME C(8), AMT N(8,2), RATE F(10,4), BORN D, OK L, NOTES M, NUM (a
  // 4-byte integer), LAST C(6); open and current under `alias`.
  static void create(const std::string& file, const char* alias, int16_t type) {
    ASSERT_GT(zr_CreateNew(file.c_str(), alias, type, 8), 0);
    zr_CreateField("NAME", "C", 8, 0);
    zr_CreateField("AMT", "N", 8, 2);
    zr_CreateField("RATE", "F", 10, 4);
    zr_CreateField("BORN", "D", 8, 0);
    zr_CreateField("OK", "L", 1, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    zr_CreateField("NUM", "I", 0, 0);
    zr_CreateField("LAST", "C", 6, 0);
    ASSERT_NE(zr_CreateExec(), 0);
  }
  static void fill(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      ASSERT_GT(zr_AppendBlank(), 0);
      if (*row.name) {
        ASSERT_NE(zr_PutString("NAME", row.name), 0);
      }
      if (*row.amount) {
        ASSERT_NE(zr_PutDouble("AMT", std::stod(row.amount)), 0);
      }
      if (*row.rate) {
        ASSERT_NE(zr_PutDouble("RATE", std::stod(row.rate)), 0);
      }
      if (*row.born) {
        ASSERT_NE(zr_PutDateString("BORN", row.born), 0);
      }
      ASSERT_NE(zr_PutLogical("OK", row.ok ? -1 : 0), 0);
      if (*row.notes) {
        ASSERT_NE(zr_PutMemo("NOTES", row.notes), 0);
      }
      ASSERT_NE(zr_PutLong("NUM", row.number), 0);
      if (*row.last) {
        ASSERT_NE(zr_PutString("LAST", row.last), 0);
      }
      ASSERT_NE(zr_Commit(), 0);
    }
  }
  // Every field but the memo (text files carry none) of every record, as stored.
  static std::vector<std::string> contents() {
    std::vector<std::string> out;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) {
      std::string line;
      for (const char* field : {"NAME", "AMT", "RATE", "BORN", "OK", "NUM", "LAST"})
        line += std::string(zr_GetString(field)) + "|";
      out.push_back(line);
    }
    return out;
  }
  std::string firstReport() const {
    return reports().empty() ? "" : std::to_string(reports()[0].code) + " " + reports()[0].text;
  }
};

TEST_F(EngineTextFiles, EveryFieldComesBackFromEveryKindOnEveryFormat) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    if (!driverBuilt(format.type)) continue;
    const std::string source = path(std::string("src_") + format.name + ".dbf").string();
    create(source, "SRC", format.type);
    fill(kRows);
    const std::vector<std::string> expected = contents();
    const std::string target = path(std::string("dst_") + format.name + ".dbf").string();
    create(target, "DST", format.type);
    for (const Kind& k : kKinds) {
      SCOPED_TRACE(std::to_string(k.kind) + k.delimiter);
      clearReports();
      zr_SetUserDelimiter(k.delimiter);
      const std::string text = path("t.txt").string();
      ASSERT_NE(zr_Select(zr_WorkArea("SRC")), 0);
      ASSERT_NE(zr_CopyFileText(text.c_str(), k.kind), 0) << firstReport();
      ASSERT_NE(zr_Select(zr_WorkArea("DST")), 0);
      ASSERT_NE(zr_Zap(), 0);
      EXPECT_NE(zr_AppendFrom(text.c_str(), k.kind, ""), 0) << firstReport();
      EXPECT_EQ(contents(), expected) << readFileText(text);
      EXPECT_TRUE(codes().empty()) << firstReport();
    }
    zr_CloseAll();
  }
}

// A value whose characters would end its line, its file or its value (or
// that is too wide for its columns) is refused with a report that names the
// field and the record; a file of the name stays as it was.
TEST_F(EngineTextFiles, AValueAKindCannotCarryIsRefusedAndTheFileStays) {
  struct Case {
    Kind kind;
    const char* field;
    const char* value;  // a text, or the number for NUM
    int32_t code;
  } cases[] = {
      {{21, ","}, "NAME", "a\r\nb", 2800},  {{22, ","}, "NAME", "a\nb", 2800},
      {{23, ","}, "LAST", "x\ry", 2800},    {{24, ","}, "NAME", "end\x1A", 2800},
      {{22, ","}, "LAST", "\x1A", 2800},    {{25, "|"}, "NAME", "a\nb", 2800},
      {{21, ","}, "NAME", "a\",b", 2800},   {{23, ","}, "NAME", "a\"\tb", 2800},
      {{24, ","}, "NAME", "a\" b", 2800},   {{25, "|"}, "LAST", "a|b", 2800},
      {{25, " "}, "NAME", " one", 2800},    {{22, ","}, "NUM", "-1000000000", 1100},
  };
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    if (!driverBuilt(format.type)) continue;
    create(path(std::string("r_") + format.name + ".dbf").string(), "R", format.type);
    fill({kRows[0], kRows[1]});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.field) + " " + ::testing::PrintToString(c.value) + " " + std::to_string(c.kind.kind));
      ASSERT_NE(zr_Go(2), 0);
      if (std::string(c.field) == "NUM") {
        ASSERT_NE(zr_PutLong("NUM", std::stol(c.value)), 0);
      } else {
        ASSERT_NE(zr_PutString(c.field, c.value), 0);
      }
      ASSERT_NE(zr_Commit(), 0);
      zr_SetUserDelimiter(c.kind.delimiter);
      const std::filesystem::path text = path("keep.txt");
      writeText(text, "what was there\r\n");
      clearReports();
      EXPECT_EQ(zr_CopyFileText(text.string().c_str(), c.kind.kind), 0);
      EXPECT_EQ(codes(), std::vector<int32_t>{c.code});
      const std::string report = firstReport();
      EXPECT_NE(report.find(c.field), std::string::npos) << report;
      EXPECT_NE(report.find("record 2"), std::string::npos) << report;
      EXPECT_EQ(readFileText(text), "what was there\r\n");
      // Nothing of the refused copy is left beside it.
      size_t files = 0;
      for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder())) ++files;
      EXPECT_EQ(files, 3u);  // the table, its memo file and the text
      // The record as it was before makes a copy again.
      ASSERT_NE(zr_Go(2), 0);
      ASSERT_NE(zr_PutString("NAME", kRows[1].name), 0);
      ASSERT_NE(zr_PutString("LAST", kRows[1].last), 0);
      ASSERT_NE(zr_PutLong("NUM", kRows[1].number), 0);
      ASSERT_NE(zr_Commit(), 0);
    }
    zr_CloseAll();
    for (const auto& entry : std::filesystem::directory_iterator(folder())) std::filesystem::remove_all(entry);
  }
}

// The numbers of a delimited file go into their fields digit for digit,
// rounded to the places on their own digits (a tie away from zero), never
// through a double that holds 17 digits at most: each value an N field has
// room for comes in whole. One whose integer digits the field has no room
// for fails the append before any record goes in, never stored as asterisks.
TEST_F(EngineTextFiles, NumbersComeInWithEveryDigitTheirFieldsHold) {
  const std::vector<std::vector<std::string>> lines = {
      {"a", "12345678901234567", "-99999999999999.999", "12345.678"},
      {"b", "99999999999999999999", "0.0005", "-0.005"},
      {"c", "-1234567890123456789", "1e3", "12.5"},
  };
  const std::vector<std::string> expected = {
      "a|   12345678901234567|-99999999999999.999|12345.68|",
      "b|99999999999999999999|              0.001|   -0.01|",
      "c|-1234567890123456789|           1000.000|   12.50|",
  };
  const Kind kinds[] = {{21, ","}, {23, "\t"}, {24, " "}, {25, "|"}};
  for (const Format& format : kFormats) {
    if (!driverBuilt(format.type)) continue;
    const std::string table = path(std::string("n_") + format.name + ".dbf").string();
    ASSERT_GT(zr_CreateNew(table.c_str(), "NUM", format.type, 4), 0);
    zr_CreateField("NAME", "C", 1, 0);
    zr_CreateField("BIG", "N", 20, 0);
    zr_CreateField("DEC", "N", 19, 3);
    zr_CreateField("AMT", "N", 8, 2);
    ASSERT_NE(zr_CreateExec(), 0);
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(format.name) + " " + std::to_string(k.kind));
      zr_SetUserDelimiter(k.delimiter);
      const char delimiter = k.kind == 23 ? '\t' : k.delimiter[0];
      auto textOf = [&](const std::vector<std::vector<std::string>>& rows) {
        std::string text;
        for (const auto& row : rows) {
          text += k.kind == 25 ? row[0] : "\"" + row[0] + "\"";
          for (size_t i = 1; i < row.size(); ++i) text += delimiter + row[i];
          text += "\r\n";
        }
        return text;
      };
      ASSERT_NE(zr_Zap(), 0);
      writeText(path("in.txt"), textOf(lines));
      clearReports();
      EXPECT_NE(zr_AppendFrom(path("in.txt").string().c_str(), k.kind, nullptr), 0) << firstReport();
      std::vector<std::string> stored;
      for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) {
        std::string line;
        for (const char* field : {"NAME", "BIG", "DEC", "AMT"}) line += std::string(zr_GetString(field)) + "|";
        stored.push_back(line);
      }
      EXPECT_EQ(stored, expected);
      EXPECT_TRUE(codes().empty()) << firstReport();

      writeText(path("in.txt"), textOf({lines[0], {"d", "123456789012345678901", "1", "1"}}));
      clearReports();
      EXPECT_EQ(zr_AppendFrom(path("in.txt").string().c_str(), k.kind, nullptr), 0);
      EXPECT_EQ(codes(), std::vector<int32_t>{6200});
      const std::string report = firstReport();
      EXPECT_NE(report.find("BIG (N)"), std::string::npos) << report;
      EXPECT_NE(report.find("line 2"), std::string::npos) << report;
      EXPECT_EQ(zr_RecCount(), 3);
    }
    zr_CloseAll();
  }
}

// A date, a logical or a number a line brings is stored as the value it
// names, as a put of its text stores it, in a line of either kind: a date
// in its stored form or laid out as the date setting says (German here,
// with and without the century), a logical T, Y, F or N in either case, a
// number with its sign, point and exponent. A value that names none of its
// field (a date of another layout or none, a logical of another letter, a
// number with other characters) fails the append with the field and the
// line named, before any record goes in: a file read in again after it is
// mended stores each line once, and no table holds a value other
// programs refuse. (The lines' dates and logicals used to go in as their
// bytes stood, cut to the field.)
TEST_F(EngineTextFiles, DatesLogicalsAndNumbersComeInAsTheValuesTheyName) {
  struct Case {
    Kind kind;
    const char* born;  // D(8)
    const char* ok;    // L
    const char* amt;   // N(8,2)
    const char* stored;  // BORN|OK|AMT as read back, or "" where refused
    int32_t code;
  } cases[] = {
      {{21, ","}, "17.05.2010", "t", "1.5", "20100517|T|    1.50|", 0},
      {{21, ","}, "20100517", "Y", "-2e1", "20100517|T|  -20.00|", 0},
      {{25, "|"}, "17.05.10", "n", "", "19100517|F|        |", 0},
      {{21, ","}, "2010-05-17", "T", "1", "", 2800},
      {{21, ","}, "20101332", "T", "1", "", 2800},
      {{23, ","}, "00000517", "T", "1", "", 6200},
      {{21, ","}, "20100517", "x", "1", "", 2800},
      {{24, ","}, "20100517", ".T.", "1", "", 2800},
      {{21, ","}, "20100517", "T", "12.5abc", "", 2800},
      {{21, ","}, "20100517", "T", "123456789", "", 6200},
  };
  for (const Format& format : kFormats) {
    if (!driverBuilt(format.type)) continue;
    const std::string table = path(std::string("v_") + format.name + ".dbf").string();
    ASSERT_GT(zr_CreateNew(table.c_str(), "V", format.type, 3), 0);
    zr_CreateField("BORN", "D", 8, 0);
    zr_CreateField("OK", "L", 1, 0);
    zr_CreateField("AMT", "N", 8, 2);
    ASSERT_NE(zr_CreateExec(), 0);
    zr_SetDateFormat(ZR_DATE_GERMAN);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format.name) + " " + c.born + " " + c.ok + " " + c.amt);
      zr_SetUserDelimiter(c.kind.delimiter);
      zr_SetCentury(std::strlen(c.born) == 8 && c.born[2] == '.' ? 0 : 1);
      const char delimiter = c.kind.kind == 23 ? '\t' : c.kind.kind == 24 ? ' ' : c.kind.delimiter[0];
      ASSERT_NE(zr_Zap(), 0);
      // A good line first: a refused value on line 2 takes nothing in.
      writeText(path("in.txt"), std::string("20000101") + delimiter + "F" + delimiter + "0\r\n" + c.born + delimiter +
                                    c.ok + delimiter + c.amt + "\r\n");
      clearReports();
      const bool read = zr_AppendFrom(path("in.txt").string().c_str(), c.kind.kind, nullptr) != 0;
      zr_SetCentury(1);
      if (c.code == 0) {
        ASSERT_TRUE(read) << firstReport();
        EXPECT_EQ(zr_RecCount(), 2);
        ASSERT_NE(zr_Go(2), 0);
        std::string line;
        for (const char* field : {"BORN", "OK", "AMT"}) {
          zr_SetDateFormat(ZR_DATE_STORED);
          line += std::string(zr_GetString(field)) + "|";
          zr_SetDateFormat(ZR_DATE_GERMAN);
        }
        EXPECT_EQ(line, c.stored);
      } else {
        EXPECT_FALSE(read);
        EXPECT_EQ(codes(), std::vector<int32_t>{c.code});
        EXPECT_NE(firstReport().find("line 2"), std::string::npos) << firstReport();
        EXPECT_EQ(zr_RecCount(), 0);
      }
    }
    // SDF: the columns of each field take the value they name too.
    const auto sdf = [&](const std::string& line) {
      ASSERT_NE(zr_Zap(), 0);
      writeText(path("in.sdf"), "20000101F    0.00\r\n" + line + "\r\n");
      clearReports();
    };
    sdf("20100517t    1.50");
    EXPECT_NE(zr_AppendFrom(path("in.sdf").string().c_str(), 22, nullptr), 0) << firstReport();
    EXPECT_EQ(zr_RecCount(), 2);
    sdf("20100517T   x1.50");
    EXPECT_EQ(zr_AppendFrom(path("in.sdf").string().c_str(), 22, nullptr), 0);
    EXPECT_EQ(codes(), std::vector<int32_t>{2800});
    EXPECT_EQ(zr_RecCount(), 0);
    zr_SetDateFormat(ZR_DATE_STORED);
    zr_CloseAll();
  }
}

// FoxPro's binary fields (I, B, Y, T) of tables python3-dbf writes: every
// kind carries their values, a date-time's milliseconds included, as
// dbfread reads them from the table appended to.
const char* kWriteBinaryTable = R"(
import sys, dbf, datetime
from decimal import Decimal
t = dbf.Table(sys.argv[1], 'NAME C(8); K I; D B; M Y; S T', dbf_type='vfp')
t.open(dbf.READ_WRITE)
if sys.argv[2] == 'rows':
    t.append(('one', 10000000, 1.25, Decimal('12.5'), datetime.datetime(2010, 5, 17, 10, 30, 15, 250000)))
    t.append(('two', -5, -0.5, Decimal('-1.2345'), None))
    t.append(('th,"ee', -2147483647, 1e-300, Decimal('123456789.0001'), datetime.datetime(9999, 12, 31, 23, 59, 59, 999000)))
    t.append(('', 0, 0, Decimal('0'), datetime.datetime(1, 1, 1, 0, 0, 0, 1000)))
t.close()
)";
const char* kPrintBinaryTable = R"(
import sys, dbfread
for r in dbfread.DBF(sys.argv[1], ignore_missing_memofile=True):
    s = r['S'].strftime('%Y%m%d%H%M%S.%f') if r['S'] else None
    print(repr(r['NAME']), r['K'], repr(r['D']), format(r['M'], '.4f'), s)
)";

class EngineTextBinaryFields : public EngineTextFiles {
 protected:
  void SetUp() override {
    EngineTextFiles::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }
  std::string writeTable(const std::string& name, bool rows) {
    writeText(path("write.py"), kWriteBinaryTable);
    const std::string file = path(name + ".dbf").string();
    EXPECT_EQ(runCommand("/usr/bin/python3 '" + path("write.py").string() + "' '" + file + "' " +
                         (rows ? "rows" : "none") + " 2>&1"),
              "");
    return file;
  }
  std::string print(const std::string& table) {
    writeText(path("print.py"), kPrintBinaryTable);
    return runCommand("/usr/bin/python3 '" + path("print.py").string() + "' '" + table + "' 2>&1");
  }
};

TEST_F(EngineTextBinaryFields, EveryKindCarriesTheValuesAndTheMilliseconds) {
  const std::string source = writeTable("src", true);
  const std::string expected = print(source);
  ASSERT_NE(expected.find("20100517103015.250000"), std::string::npos) << expected;
  int made = 0;
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(std::to_string(k.kind) + k.delimiter);
    zr_SetUserDelimiter(k.delimiter);
    const std::string text = path("b" + std::to_string(++made) + ".txt").string();
    ASSERT_GT(zr_Use(source.c_str(), "SRC", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
    ASSERT_NE(zr_CopyFileText(text.c_str(), k.kind), 0) << firstReport();
    ASSERT_NE(zr_Close(), 0);
    const std::string into = writeTable("into" + std::to_string(made), false);
    ASSERT_GT(zr_Use(into.c_str(), "INTO", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
    EXPECT_NE(zr_AppendFrom(text.c_str(), k.kind, nullptr), 0) << firstReport();
    ASSERT_NE(zr_Close(), 0);
    EXPECT_EQ(print(into), expected) << readFileText(text);
  }
  EXPECT_TRUE(codes().empty()) << firstReport();
  // Whole seconds keep the 14 digits other programs read.
  EXPECT_NE(readFileText(path("b1.txt")).find(",20100517103015.250\r\n"), std::string::npos);
}

// Values the fields refuse fail the append before any record goes in: the
// report names the field and the line, and the table stays as it was.
TEST_F(EngineTextBinaryFields, AnAppendOfValuesTheFieldsRefuseFailsAndAddsNothing) {
  struct Case {
    int16_t kind;
    std::string text;
    int32_t code;
    const char* field;
    const char* line;
  } cases[] = {
      {21, "\"x\",abc,1,1,20100517\r\n", 2800, "K", "line 1"},
      {21, "\"x\",1,1,1,20100517\r\n\"y\",1,1,1e300,\r\n", 6200, "M", "line 2"},
      {24, "\"x\" 1 1 1 20100517\r\n\"y\" 1 1 1 2010-05-17\r\n", 2800, "S", "line 2"},
      {22, "x       " + std::string(10, ' ') + "1" + std::string(23, ' ') + "1" + std::string(20, ' ') + "1" +
               "20101317000000    \r\n",
       2800, "S", "line 1"},
  };
  const std::string table = writeTable("bin", true);
  const std::vector<uint8_t> before = readFile(table);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writeText(path("in.txt"), c.text);
    ASSERT_GT(zr_Use(table.c_str(), "BIN", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
    clearReports();
    EXPECT_EQ(zr_AppendFrom(path("in.txt").string().c_str(), c.kind, nullptr), 0);
    EXPECT_EQ(zr_RecCount(), 4);
    ASSERT_NE(zr_Close(), 0);
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports()[0].code, c.code);
    EXPECT_NE(reports()[0].text.find(std::string(c.field) + " ("), std::string::npos) << reports()[0].text;
    EXPECT_NE(reports()[0].text.find(c.line), std::string::npos) << reports()[0].text;
    EXPECT_TRUE(readFile(table) == before);
  }
}

}  // namespace
}  // namespace mxe7_test
