// A packed table against independent readers: Python's dbf and dbfread read
// the records that stay, each with its own memo text, out of the table and
// the memo file that pack wrote anew.
#include <cstdio>
#include <fstream>
#include <string>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

// Prints each record's NAME and memo, one record per 0x1E.
const char* kPrintWithDbf =
    "import sys, dbf\n"
    "t = dbf.Table(sys.argv[1], codepage='cp1252')\n"
    "t.open(dbf.READ_ONLY)\n"
    "for r in t:\n"
    "    sys.stdout.buffer.write((r.name.rstrip() + '|' + r.notes + '\\x1e').encode('cp1252'))\n"
    "t.close()\n";
const char* kPrintWithDbfread =
    "import sys, dbfread\n"
    "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
    "    sys.stdout.buffer.write((r['NAME'] + '|' + (r['NOTES'] or '') + '\\x1e').encode('cp1252'))\n";

using EnginePackInterop = EngineTest;

TEST_F(EnginePackInterop, PackedTableAndMemosReadBackWithPythonDbfAndDbfread) {
  requireDriver(ZR_TABLE_FOX);
  const std::string file = path("packed.dbf").string();
  ASSERT_GT(zr_CreateNew(file.c_str(), "P", ZR_TABLE_FOX, 2), 0);
  zr_CreateField("NAME", "C", 10, 0);
  zr_CreateField("NOTES", "M", 10, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  std::string expected;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "row" + std::to_string(i);
    const std::string text = std::string(size_t(i) * 40, char('a' + i)) + "\xC4nde " + std::to_string(i);
    ASSERT_GT(zr_AppendBlank(), 0);
    zr_PutString("NAME", name.c_str());
    ASSERT_NE(zr_PutMemo("NOTES", text.c_str()), 0);
    if (i % 3 == 0) {
      ASSERT_NE(zr_Delete(), 0);
    } else {
      expected += name + "|" + text + "\x1e";
    }
  }
  ASSERT_NE(zr_Close(), 0);
  ASSERT_GT(zr_UseEx(file.c_str(), "P", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  ASSERT_EQ(zr_Pack(), -1);
  ASSERT_NE(zr_Close(), 0);
  EXPECT_TRUE(codes().empty());

  std::ofstream(path("read_dbf.py"), std::ios::binary) << kPrintWithDbf;
  std::ofstream(path("read_dbfread.py"), std::ios::binary) << kPrintWithDbfread;
  EXPECT_EQ(runCommand("/usr/bin/python3 '" + path("read_dbf.py").string() + "' '" + file + "' 2>&1"), expected);
  EXPECT_EQ(runCommand("/usr/bin/python3 '" + path("read_dbfread.py").string() + "' '" + file + "' 2>&1"), expected);
}

}  // namespace
}  // namespace mxe7_test
