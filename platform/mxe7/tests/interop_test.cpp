// Independent readers and writers of DBF tables against the engine: tables
// written through zr_ read back identically with Python's dbfread and Perl's
// XBase, and tables written by Python's dbf (dBase III and FoxPro kinds) read
// correctly through zr_, cp1252 umlauts included.
#include <cstdio>
#include <fstream>
#include <string>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

// cp1252 text as UTF-8 (the tests use only ASCII and Latin-1 letters).
std::string utf8(const std::string& cp1252) {
  std::string out;
  for (unsigned char c : cp1252) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void writeText(const std::filesystem::path& file, const std::string& text) {
  // The temporary stream is flushed and closed at the end of this statement, so the script is
  // complete before it is run; binary mode keeps the newlines unchanged.
  std::ofstream(file, std::ios::binary) << text;
}

// NAME fills the whole C(300) field: 13 bytes with three cp1252 umlauts, then letters picked by
// the current length mod 26 (the first added is 'n', since 13 % 26 = 13). It ends in a letter, so
// trimming readers give back all 300 bytes.
const std::string kLongName = [] {
  std::string name = "Gr\xF6\xDF" "e M\xFCller ";
  while (name.size() < 300) name += static_cast<char>('a' + name.size() % 26);
  return name;
}();

class EngineInterop : public EngineTest, public ::testing::WithParamInterface<int16_t> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(GetParam());
    // A skipped driver returns before the engine is touched any further.
    if (IsSkipped()) return;
    zr_SetDateFormat(ZR_DATE_STORED);
  }

  // NAME C(300), AMOUNT N(10,2), BORN D, ACTIVE L: three records, the second deleted.
  std::string writeSample() {
    std::string file = path("zr.dbf");
    EXPECT_GT(zr_CreateNew(file.c_str(), "ZR", GetParam(), 4), 0);
    zr_CreateField("NAME", "C", 300, 0);
    zr_CreateField("AMOUNT", "N", 10, 2);
    zr_CreateField("BORN", "D", 8, 0);
    zr_CreateField("ACTIVE", "L", 1, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    // Record two never gets BORN, so its date stays blank; readers should report it as None or
    // undef.
    zr_AppendBlank();
    zr_PutString("NAME", kLongName.c_str());
    zr_PutDouble("AMOUNT", 1234.56);
    zr_PutDateString("BORN", "20100517");
    zr_PutLogical("ACTIVE", -1);
    zr_AppendBlank();
    zr_PutString("NAME", "\xC4rger");
    zr_PutDouble("AMOUNT", -0.5);
    zr_PutLogical("ACTIVE", 0);
    // The deleted record stays in the file. dbfread lists it in t.deleted, and XBase returns it
    // with its deleted flag set to 1.
    zr_Delete();
    zr_AppendBlank();
    zr_PutString("NAME", "plain");
    zr_PutLong("AMOUNT", 42);
    zr_PutDateString("BORN", "19991231");
    zr_PutLogical("ACTIVE", 0);
    EXPECT_NE(zr_Commit(), 0);
    EXPECT_NE(zr_Close(), 0);
    // No engine reports were raised anywhere while writing the table.
    EXPECT_TRUE(codes().empty());
    return file;
  }
};

TEST_P(EngineInterop, ZrTableReadsBackWithDbfread) {
  std::string file = writeSample();
  writeText(path("read.py"),
            "import sys, dbfread\n"
            "t = dbfread.DBF(sys.argv[1], encoding='cp1252', load=True)\n"
            "for r in t.records + t.deleted:\n"
            "    print('%s|%r|%s|%s' % (r['NAME'], r['AMOUNT'], r['BORN'], r['ACTIVE']))\n"
            "print(len(t.records), len(t.deleted))\n");
  // The paths are single-quoted for the shell. With 2>&1 a Python traceback lands in the output
  // and fails the comparison.
  std::string output = runCommand("/usr/bin/python3 '" + path("read.py").string() + "' '" + file + "' 2>&1");
  // dbfread decodes with cp1252 and Python prints UTF-8, hence utf8(). The deleted record comes
  // last because the script prints t.records before t.deleted.
  EXPECT_EQ(output, utf8(kLongName) + "|1234.56|2010-05-17|True\n" +
                        "plain|42.0|1999-12-31|False\n" + utf8("\xC4rger") + "|-0.5|None|False\n" +
                        "2 1\n");
}

TEST_P(EngineInterop, ZrTableReadsBackWithPerlXBase) {
  std::string file = writeSample();
  writeText(path("read.pl"),
            "use strict; use XBase;\n"
            "my $t = XBase->new($ARGV[0]) or die XBase->errstr;\n"
            "binmode STDOUT;\n"
            "for my $i (0 .. $t->last_record) {\n"
            "  my ($deleted, $name, $amount, $born, $active) = $t->get_record($i);\n"
            "  print join('|', $deleted, $name, $amount, defined $born ? $born : 'undef',\n"
            "             defined $active ? $active : 'undef'), \"\\n\";\n"
            "}\n");
  // Perl prints the raw bytes under binmode, so the expected text keeps the cp1252 bytes. Records
  // come in file order, each led by its deleted flag.
  std::string output = runCommand("perl '" + path("read.pl").string() + "' '" + file + "' 2>&1");
  EXPECT_EQ(output, "0|" + kLongName + "|1234.56|20100517|1\n" + "1|\xC4rger|-0.5|undef|0\n" +
                        "0|plain|42|19991231|0\n");
}

// Tables of the other kinds that Python's dbf writes; FoxPro kinds only for the CDX driver.
struct ForeignKind {
  const char* dbfType;
  const char* spec;
  bool foxProOnly;
};

TEST_P(EngineInterop, TablesWrittenByPythonDbfReadThroughZr) {
  // The fp kind adds a memo field NOTE. The appended rows give only four values, so the memo stays
  // empty.
  const ForeignKind kinds[] = {
      {"db3", "NAME C(20); QTY N(8,2); DAY D; FLAG L", false},
      {"vfp", "NAME C(20); QTY N(8,2); DAY D; FLAG L", true},
      {"fp", "NAME C(20); QTY N(8,2); DAY D; FLAG L; NOTE M", true},
  };
  for (const ForeignKind& kind : kinds) {
    // Only the CDX driver reads the FoxPro kinds. The NZR run checks db3 alone.
    if (kind.foxProOnly && GetParam() != ZR_TABLE_FOX) continue;
    SCOPED_TRACE(kind.dbfType);
    // The base path has no extension; the file that gets read is base + ".dbf".
    std::string base = path(std::string("py_") + kind.dbfType).string();
    writeText(path("write.py"),
              std::string("import sys, dbf, datetime\n") +
                  "t = dbf.Table(sys.argv[1], '" + kind.spec + "', dbf_type='" + kind.dbfType +
                  "', codepage='cp1252')\n"
                  "t.open(dbf.READ_WRITE)\n"
                  "t.append(('M\\u00fcller', 12.5, datetime.date(2021, 3, 4), True))\n"
                  "t.append(('Gr\\u00f6\\u00dfe', -3.25, None, False))\n"
                  "t.close()\n");
    // An empty output means the writer script ran without printing or raising anything.
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + path("write.py").string() + "' '" + base + "' 2>&1"), "");

    std::string file = base + ".dbf";
    // Reports are cleared so that codes() covers only this kind.
    clearReports();
    ASSERT_GT(zr_Use(file.c_str(), "PY", ZR_OPEN_SHARED, GetParam()), 0) << codes().size();
    EXPECT_EQ(zr_RecCount(), 2);
    EXPECT_STREQ(zr_FieldType("NAME"), "C");
    EXPECT_EQ(zr_FieldWidth("NAME"), 20);
    EXPECT_EQ(zr_FieldWidth("QTY"), 8);
    EXPECT_EQ(zr_FieldDecimals("QTY"), 2);
    EXPECT_STREQ(zr_FieldType("DAY"), "D");
    EXPECT_STREQ(zr_FieldType("FLAG"), "L");
    zr_GoTop();
    // Python stored u00fc as the single cp1252 byte FC, and the engine returns that byte
    // unchanged.
    EXPECT_STREQ(zr_GetTrimString("NAME"), "M\xFCller");
    EXPECT_DOUBLE_EQ(zr_GetDouble("QTY"), 12.5);
    EXPECT_STREQ(zr_GetDateString("DAY"), "20210304");
    EXPECT_EQ(zr_GetLogical("FLAG"), -1);
    zr_Skip(1);
    EXPECT_STREQ(zr_GetTrimString("NAME"), "Gr\xF6\xDF" "e");
    EXPECT_DOUBLE_EQ(zr_GetDouble("QTY"), -3.25);
    // A None date from Python reads as empty, and -1 stands for true.
    EXPECT_EQ(zr_Empty("DAY"), -1);
    EXPECT_EQ(zr_GetLogical("FLAG"), 0);
    zr_Skip(1);
    // After the second record, one more skip reaches the end, which confirms there are exactly two
    // records.
    EXPECT_EQ(zr_Eof(), -1);
    EXPECT_NE(zr_Close(), 0);
    EXPECT_TRUE(codes().empty());
  }
}

// The name generator gives each instantiation a Cdx or Nzr suffix, following its driver.
INSTANTIATE_TEST_SUITE_P(Drivers, EngineInterop,
                         ::testing::Values(int16_t{ZR_TABLE_FOX}, int16_t{ZR_TABLE_NZR}),
                         [](const auto& info) { return info.param == ZR_TABLE_FOX ? "Cdx" : "Nzr"; });

}  // namespace
}  // namespace mxe7_test
