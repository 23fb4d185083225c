// NZR tables against independent readers: DBT memo tables written through zr_
// read back with dbfread, a dBASE III table with memos written by Python's
// dbf read through zr_, and records copied between a CDX and an NZR table in
// both directions with every value, memos included.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

void writeText(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

const std::vector<std::string> kTexts = {"short", "", std::string(700, 'x') + "|end", "zwei\r\nZeilen \xe4\xf6\xfc"};

const char* kPrintWithDbfread =
    "import sys, dbfread\n"
    "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
    "    sys.stdout.buffer.write((r['NAME'].rstrip() + '|' + str(r['QTY']) + '|' + (r['NOTES'] or '') + "
    "'\\x1e').encode('cp1252'))\n";

const char* kWriteDbase3 =
    "import os, sys, dbf\n"
    "t = dbf.Table(sys.argv[1], 'NAME C(8); QTY N(5,1); NOTES M', dbf_type='db3', codepage='cp1252')\n"
    "t.open(dbf.READ_WRITE)\n"
    "for i, text in enumerate(os.fsencode(a).decode('cp1252') for a in sys.argv[2:]):\n"
    "    t.append(('row%d' % i, i + 0.5) + ((text,) if text else ()))\n"
    "t.close()\n";

class EngineNzrInterop : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
    requireDriver(ZR_TABLE_NZR);
  }
  void TearDown() override {
    zr_CloseAll();
    EngineTest::TearDown();
  }

  // NAME C(8), QTY N(5,1), NOTES M with a row for each of kTexts; left open.
  std::string createSample(const std::string& name, int16_t tableType) {
    const std::string file = path(name).string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "SAMPLE", tableType, 3), 0);
    zr_CreateField("NAME", "C", 8, 0);
    zr_CreateField("QTY", "N", 5, 1);
    zr_CreateField("NOTES", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (size_t i = 0; i < kTexts.size(); ++i) {
      EXPECT_NE(zr_AppendBlank(), 0);
      zr_PutString("NAME", ("row" + std::to_string(i)).c_str());
      zr_PutDouble("QTY", double(i) + 0.5);
      if (!kTexts[i].empty()) {
        EXPECT_NE(zr_PutMemo("NOTES", kTexts[i].c_str()), 0);
      }
      EXPECT_NE(zr_Commit(), 0);
    }
    return file;
  }

  static std::string expected() {
    std::string out;
    for (size_t i = 0; i < kTexts.size(); ++i)
      out += "row" + std::to_string(i) + "|" + std::to_string(i) + ".5|" + kTexts[i] + "\x1e";
    return out;
  }

  // The same rows as read through zr_ from the current area.
  static std::string contents() {
    std::string out;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) {
      const std::string text = memo("NOTES");
      std::string name = zr_GetString("NAME");
      name.erase(name.find_last_not_of(' ') + 1);
      out += name + "|" + zr_GetString("QTY") + "|" + (text == "<null>" ? "" : text) +
             "\x1e";
    }
    return out;
  }

  std::string readWithDbfread(const std::string& table) {
    writeText(path("read.py"), kPrintWithDbfread);
    return runCommand("/usr/bin/python3 '" + path("read.py").string() + "' '" + table + "' 2>&1");
  }
};

std::string trimmedQty(std::string rows) {
  // zr_GetString gives the stored width (" 0.5"); the readers give the number.
  std::string out;
  size_t start = 0;
  while (start < rows.size()) {
    const size_t end = rows.find('\x1e', start);
    std::string row = rows.substr(start, end - start);
    const size_t bar = row.find('|');
    size_t q = bar + 1;
    while (q < row.size() && row[q] == ' ') ++q;
    out += row.substr(0, bar + 1) + row.substr(q) + "\x1e";
    start = end + 1;
  }
  return out;
}

TEST_F(EngineNzrInterop, DbtMemosWrittenThroughZrReadBackWithDbfread) {
  const std::string file = createSample("dbt.dbf", ZR_TABLE_NZR_DBT);
  EXPECT_TRUE(codes().empty());
  zr_CloseAll();
  EXPECT_EQ(readFile(file).at(0), 0x83) << "a DBT table says so in its version";
  EXPECT_TRUE(std::filesystem::exists(path("dbt.dbt")));
  EXPECT_EQ(readWithDbfread(file), expected());
}

TEST_F(EngineNzrInterop, DbaseThreeMemosWrittenByPythonDbfReadThroughZr) {
  const std::string base = path("py3").string();
  std::string command = "/usr/bin/python3 '" + path("write.py").string() + "' '" + base + "'";
  writeText(path("write.py"), kWriteDbase3);
  for (const std::string& text : kTexts) command += " '" + text + "'";
  ASSERT_EQ(runCommand(command + " 2>&1"), "");
  ASSERT_GT(zr_Use((base + ".dbf").c_str(), "PY", ZR_OPEN_SHARED, ZR_TABLE_NZR_DBT), 0) << codes().size();
  // dBASE III keeps no memo length: a text ends at its 0x1A, so trailing line ends survive as written.
  EXPECT_EQ(trimmedQty(contents()), expected());
}

// Each direction: every value, the memos included, crosses the drivers and
// an independent reader sees them in the target.
TEST_F(EngineNzrInterop, CdxAndNzrTablesAppendFromEachOther) {
  struct Case {
    int16_t sourceType;
    int16_t targetType;
  };
  for (const Case c : {Case{ZR_TABLE_FOX, ZR_TABLE_NZR}, Case{ZR_TABLE_NZR, ZR_TABLE_FOX},
                       Case{ZR_TABLE_FOX, ZR_TABLE_NZR_DBT}, Case{ZR_TABLE_NZR_DBT, ZR_TABLE_FOX}}) {
    SCOPED_TRACE(std::to_string(c.sourceType) + " -> " + std::to_string(c.targetType));
    const std::string tag = std::to_string(c.sourceType) + std::to_string(c.targetType);
    const std::string source = createSample("src" + tag + ".dbf", c.sourceType);
    zr_CloseAll();
    const std::string target = path("dst" + tag + ".dbf").string();
    ASSERT_GT(zr_CreateNew(target.c_str(), "TARGET", c.targetType, 3), 0);
    zr_CreateField("NAME", "C", 8, 0);
    zr_CreateField("QTY", "N", 5, 1);
    zr_CreateField("NOTES", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    ASSERT_NE(zr_AppendFrom(source.c_str(), c.sourceType, ""), 0) << (codes().empty() ? 0 : codes()[0]);
    EXPECT_EQ(trimmedQty(contents()), expected());
    zr_CloseAll();
    if (c.targetType != ZR_TABLE_NZR) {
      EXPECT_EQ(readWithDbfread(target), expected());
    }
    EXPECT_TRUE(codes().empty());
  }
}

}  // namespace
}  // namespace mxe7_test
