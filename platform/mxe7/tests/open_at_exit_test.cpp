// A program that ends with tables of both drivers still open, after record
// locks, a committed memo, a number put into a "V" field, an uncommitted key
// change and appends to an exclusive table: it ends with status 0 and every
// change is on disk as dbfread sees it, whether it used the engine itself,
// the engine with the SQL library loaded on top, or the flat library (which
// frees its work areas at unload without closing them).
#include <filesystem>
#include <fstream>
#include <string>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

// Prints each record as NAME|NOTE|AMOUNT; AMOUNT is the number a "V" field
// holds (inline in a long field, in the memo file's number record in a short
// one), empty when it holds none.
constexpr const char* kPrintTable = R"PY(
import os, struct, sys
from dbfread import DBF
from dbfread.field_parser import FieldParser

class KeepV(FieldParser):
    def parseV(self, field, data):
        return bytes(data)

def vnumber(table, raw):
    if raw is None or struct.unpack('<H', raw[-2:])[0] != 0xFA04:
        return ''
    if len(raw) > 12:
        return repr(struct.unpack('<d', raw[2:10])[0])
    block = struct.unpack('<I', raw[-6:-2])[0]
    memo = open(os.path.splitext(table)[0] + '.fpt', 'rb').read()
    at = block * struct.unpack('>H', memo[6:8])[0]
    length = struct.unpack('>I', memo[at + 4:at + 8])[0]
    return repr(struct.unpack('<d', memo[at + 8 + 3:at + 8 + 11])[0]) if length == 11 else '?'

table = sys.argv[1]
for row in DBF(table, parserclass=KeepV, encoding='cp1252'):
    print('%s|%s|%s' % (row['NAME'], row['NOTE'] or '', vnumber(table, row.get('AMOUNT'))))
)PY";

class EngineOpenAtExit : public BothDriversTest {
 protected:
  // NAME C(10) with a tag on it, NOTE M and, unless `withNumber` is false,
  // AMOUNT V of `numberWidth`; records named A1 to A<rows>.
  void create(const std::string& file, int16_t type, int rows, int16_t numberWidth) {
    ASSERT_GT(zr_CreateNew(file.c_str(), "T", type, 3), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("NOTE", "M", 10, 0);
    if (numberWidth > 0) zr_CreateField("AMOUNT", "V", numberWidth, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int i = 1; i <= rows; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", ("A" + std::to_string(i)).c_str());
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    ASSERT_NE(zr_Close(), 0);
  }

  std::string rows(const std::string& table) {
    return runCommand("/usr/bin/python3 '" + path("print.py").string() + "' '" + table + "' 2>&1");
  }

  // The tag follows the name the program changed without committing it.
  void expectTagFollows(const std::string& table, int16_t type) {
    SCOPED_TRACE(table);
    ASSERT_GT(zr_Use(table.c_str(), "T", ZR_OPEN_SHARED, type), 0);
    ASSERT_NE(zr_SetOrder(1), 0);
    EXPECT_NE(zr_Seek("CHANGED"), 0);
    EXPECT_EQ(zr_RecNo(), 3);
    EXPECT_EQ(zr_Seek("A3"), 0);
    ASSERT_NE(zr_Close(), 0);
  }
};

TEST_F(EngineOpenAtExit, TablesLeftOpenAreClosedWithEveryChangeOnDisk) {
  std::ofstream(path("print.py")) << kPrintTable;
  std::string appended;
  for (int i = 1; i <= 40; ++i) appended += "E" + std::to_string(i) + "|appended " + std::to_string(i) + "|\n";
  for (const char* how : {"engine", "sql", "flat"}) {
    SCOPED_TRACE(how);
    const std::string folder = path(how).string();
    std::filesystem::create_directory(folder);
    // A V field of 10 bytes keeps its number in the memo file, one of 16 inline.
    create(folder + "/fox.dbf", ZR_TABLE_FOX, 3, 10);
    create(folder + "/nzr.dbf", ZR_TABLE_NZR_DBT, 3, 16);
    create(folder + "/excl.dbf", ZR_TABLE_FOX, 0, 0);

    EXPECT_EQ(runCommand("'" + (binFolder() / "exit_with_open_tables").string() + "' '" + folder + "' " + how + " 2>&1"),
              "");
    const std::string changed = "A1|note of one|\nA2||12.5\nCHANGED||\n";
    EXPECT_EQ(rows(folder + "/fox.dbf"), changed);
    EXPECT_EQ(rows(folder + "/nzr.dbf"), changed);
    EXPECT_EQ(rows(folder + "/excl.dbf"), appended);
    expectTagFollows(folder + "/fox.dbf", ZR_TABLE_FOX);
    expectTagFollows(folder + "/nzr.dbf", ZR_TABLE_NZR_DBT);
  }
  EXPECT_TRUE(codes().empty());
}

}  // namespace
}  // namespace mxe7_test
