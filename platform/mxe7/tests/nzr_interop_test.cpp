// NZR tables against independent readers: DBT memo tables written through zr_
// read back with dbfread and Perl's XBase, dBASE III tables with memos
// written by Python's dbf and by Perl's XBase read through zr_, tags built
// over a table of Python's dbf listing their keys in the order of the test's
// own sort, pictures that round-trip, and records copied between a CDX and
// an NZR table in both directions with every value, memos included.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

void writeText(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

const std::vector<std::string> kTexts = {"short", "", std::string(700, 'x') + "|end", "zwei\r\nZeilen \xe4\xf6\xfc"};

// Row i: NAME "row<i>", QTY i + 0.5, DAY 2010-05-1<i> on even rows and blank
// on odd ones, OK true on even rows, NOTES kTexts[i]. Each reader prints a
// row as NAME|QTY|DAY|OK|NOTES with DAY as YYYYMMDD and OK as T or F.
std::string dayOf(size_t i) { return i % 2 == 0 ? "2010051" + std::to_string(i) : ""; }

const char* kPrintWithDbfread =
    "import sys, dbfread\n"
    "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
    "    day = r['DAY'].strftime('%Y%m%d') if r['DAY'] else ''\n"
    "    row = [r['NAME'].rstrip(), str(r['QTY']), day, 'T' if r['OK'] else 'F', r['NOTES'] or '']\n"
    "    sys.stdout.buffer.write(('|'.join(row) + '\\x1e').encode('cp1252'))\n";

const char* kPrintWithXBase =
    "use strict; use XBase;\n"
    "my $t = XBase->new($ARGV[0]) or die XBase->errstr;\n"
    "binmode STDOUT;\n"
    "for my $i (0 .. $t->last_record) {\n"
    "  my ($deleted, $name, $qty, $day, $ok, $notes) = $t->get_record($i);\n"
    "  $name =~ s/ +$//;\n"
    "  print join('|', $name, $qty + 0, $day // '', $ok ? 'T' : 'F', $notes // ''), \"\\x1e\";\n"
    "}\n";

const char* kWriteDbase3 =
    "import datetime, os, sys, dbf\n"
    "t = dbf.Table(sys.argv[1], 'NAME C(8); QTY N(5,1); DAY D; OK L; NOTES M', dbf_type='db3', codepage='cp1252')\n"
    "t.open(dbf.READ_WRITE)\n"
    "for i, text in enumerate(os.fsencode(a).decode('cp1252') for a in sys.argv[2:]):\n"
    "    day = datetime.date(2010, 5, 10 + i) if i % 2 == 0 else None\n"
    "    t.append(('row%d' % i, i + 0.5, day, i % 2 == 0) + ((text,) if text else ()))\n"
    "t.close()\n";

const char* kWriteWithXBase =
    "use strict; use XBase;\n"
    "my $t = XBase->create(name => $ARGV[0], field_names => ['NAME', 'QTY', 'DAY', 'OK', 'NOTES'],\n"
    "    field_types => ['C', 'N', 'D', 'L', 'M'], field_lengths => [8, 5, 8, 1, 10],\n"
    "    field_decimals => [0, 1, 0, 0, 0]) or die XBase->errstr;\n"
    "for my $i (0 .. $#ARGV - 1) {\n"
    "  my $text = $ARGV[$i + 1];\n"
    "  $t->set_record($i, 'row' . $i, $i + 0.5, $i % 2 == 0 ? '2010051' . $i : undef, $i % 2 == 0 ? 1 : 0,\n"
    "                 length $text ? $text : undef) or die $t->errstr;\n"
    "}\n"
    "$t->close;\n";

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

  // NAME C(8), QTY N(5,1), DAY D, OK L, NOTES M: an empty table, left open.
  void createEmpty(const std::string& file, int16_t tableType, const char* alias) {
    ASSERT_GT(zr_CreateNew(file.c_str(), alias, tableType, 5), 0);
    zr_CreateField("NAME", "C", 8, 0);
    zr_CreateField("QTY", "N", 5, 1);
    zr_CreateField("DAY", "D", 8, 0);
    zr_CreateField("OK", "L", 1, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
  }

  // The sample table with a row for each of kTexts; left open.
  std::string createSample(const std::string& name, int16_t tableType) {
    const std::string file = path(name).string();
    createEmpty(file, tableType, "SAMPLE");
    for (size_t i = 0; i < kTexts.size(); ++i) {
      EXPECT_NE(zr_AppendBlank(), 0);
      zr_PutString("NAME", ("row" + std::to_string(i)).c_str());
      zr_PutDouble("QTY", double(i) + 0.5);
      if (!dayOf(i).empty()) zr_PutString("DAY", dayOf(i).c_str());
      zr_PutLogical("OK", i % 2 == 0);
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
      out += "row" + std::to_string(i) + "|" + std::to_string(i) + ".5|" + dayOf(i) + "|" + (i % 2 == 0 ? "T" : "F") +
             "|" + kTexts[i] + "\x1e";
    return out;
  }

  // The same rows as read through zr_ from the current area.
  static std::string contents() {
    std::string out;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) {
      const std::string text = memo("NOTES");
      std::string name = zr_GetString("NAME");
      name.erase(name.find_last_not_of(' ') + 1);
      std::string day = zr_GetString("DAY");
      day.erase(day.find_last_not_of(' ') + 1);
      out += name + "|" + zr_GetString("QTY") + "|" + day + "|" + (zr_GetLogical("OK") ? "T" : "F") + "|" +
             (text == "<null>" ? "" : text) + "\x1e";
    }
    return out;
  }

  std::string readWithDbfread(const std::string& table) {
    writeText(path("read.py"), kPrintWithDbfread);
    return runCommand("/usr/bin/python3 '" + path("read.py").string() + "' '" + table + "' 2>&1");
  }

  std::string readWithXBase(const std::string& table) {
    writeText(path("read.pl"), kPrintWithXBase);
    return runCommand("perl '" + path("read.pl").string() + "' '" + table + "' 2>&1");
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

TEST_F(EngineNzrInterop, DbtMemosWrittenThroughZrReadBackWithDbfreadAndXBase) {
  const std::string file = createSample("dbt.dbf", ZR_TABLE_NZR_DBT);
  EXPECT_TRUE(codes().empty());
  zr_CloseAll();
  EXPECT_EQ(readFile(file).at(0), 0x83) << "a DBT table says so in its version";
  EXPECT_TRUE(std::filesystem::exists(path("dbt.dbt")));
  EXPECT_EQ(readWithDbfread(file), expected());
  EXPECT_EQ(readWithXBase(file), expected());
}

// dBASE III keeps no memo length: a text ends at its 0x1A, so trailing line
// ends survive as written.
TEST_F(EngineNzrInterop, DbaseThreeMemosWrittenByPythonDbfAndXBaseReadThroughZr) {
  struct Writer {
    const char* name;
    const char* program;
    const char* script;
  };
  for (const Writer& w : {Writer{"py3", "/usr/bin/python3", kWriteDbase3}, Writer{"pl3", "perl", kWriteWithXBase}}) {
    SCOPED_TRACE(w.name);
    const std::string base = path(w.name).string();
    const std::string script = path(std::string(w.name) + ".script").string();
    writeText(script, w.script);
    std::string command = std::string(w.program) + " '" + script + "' '" + base + (w.name[1] == 'l' ? ".dbf'" : "'");
    for (const std::string& text : kTexts) command += " '" + text + "'";
    ASSERT_EQ(runCommand(command + " 2>&1"), "");
    ASSERT_GT(zr_Use((base + ".dbf").c_str(), "FOREIGN", ZR_OPEN_SHARED, ZR_TABLE_NZR_DBT), 0) << codes().size();
    EXPECT_EQ(trimmedQty(contents()), expected());
    // A memo changed through zr_ goes into their memo file and reads back.
    ASSERT_NE(zr_Go(2), 0);
    ASSERT_NE(zr_PutMemo("NOTES", "ours now"), 0);
    ASSERT_NE(zr_Commit(), 0);
    zr_CloseAll();
    EXPECT_NE(readWithDbfread(base + ".dbf").find("|ours now\x1e"), std::string::npos);
  }
  EXPECT_TRUE(codes().empty());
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
    createEmpty(target, c.targetType, "TARGET");
    ASSERT_NE(zr_AppendFrom(source.c_str(), c.sourceType, ""), 0) << (codes().empty() ? 0 : codes()[0]);
    EXPECT_EQ(trimmedQty(contents()), expected());
    zr_CloseAll();
    if (c.targetType != ZR_TABLE_NZR) {
      EXPECT_EQ(readWithDbfread(target), expected());
    }
    EXPECT_TRUE(codes().empty());
  }
}

// A copy of a table of each kind is a table of its kind with every value.
TEST_F(EngineNzrInterop, CopyFileKeepsEveryValueOfEachKind) {
  for (const int16_t type : {ZR_TABLE_FOX, ZR_TABLE_NZR, ZR_TABLE_NZR_DBT}) {
    SCOPED_TRACE(type);
    createSample("whole" + std::to_string(type) + ".dbf", type);
    const std::string copy = path("copy" + std::to_string(type) + ".dbf").string();
    ASSERT_NE(zr_CopyFile(copy.c_str()), 0);
    zr_CloseAll();
    ASSERT_GT(zr_Use(copy.c_str(), "COPY", ZR_OPEN_SHARED, type), 0);
    EXPECT_EQ(trimmedQty(contents()), expected());
    zr_CloseAll();
    if (type != ZR_TABLE_NZR) {
      EXPECT_EQ(readWithDbfread(copy), expected());
    }
  }
  EXPECT_TRUE(codes().empty());
}

// A picture stored from a file reads back byte for byte, in a table of each
// kind and after it crossed into a table of the other driver.
TEST_F(EngineNzrInterop, PicturesRoundTripAndCrossTheDrivers) {
  std::vector<uint8_t> picture(3000);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 31 + (i >> 7));
  picture[0] = 'B';
  picture[1] = 'M';
  picture[100] = 0x1A;  // an end mark of DBT texts inside the data
  const std::string source = path("picture.bmp").string();
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(picture.data()),
                                                 std::streamsize(picture.size()));
  auto readBack = [&](const std::string& name) {
    const std::string out = path(name).string();
    EXPECT_NE(zr_BlobToFile("NOTES", out.c_str()), 0);
    return readFile(out);
  };
  for (const int16_t type : {ZR_TABLE_NZR, ZR_TABLE_NZR_DBT}) {
    SCOPED_TRACE(type);
    const std::string own = path("pic" + std::to_string(type) + ".dbf").string();
    createEmpty(own, type, "PICTURES");
    ASSERT_GT(zr_AppendBlank(), 0);
    ASSERT_NE(zr_Replace("NOTES", 4096, source.c_str()), 0);
    ASSERT_NE(zr_Commit(), 0);
    zr_CloseAll();
    ASSERT_GT(zr_Use(own.c_str(), "PICTURES", ZR_OPEN_SHARED, type), 0);
    ASSERT_NE(zr_Go(1), 0);
    EXPECT_EQ(zr_GetBlobLength("NOTES"), int32_t(picture.size()));
    EXPECT_EQ(readBack("own" + std::to_string(type) + ".bmp"), picture);
    zr_CloseAll();
    // Over to a CDX table and from there into a fresh table of this kind.
    const std::string fox = path("fox" + std::to_string(type) + ".dbf").string();
    createEmpty(fox, ZR_TABLE_FOX, "FOX");
    ASSERT_NE(zr_AppendFrom(own.c_str(), type, ""), 0);
    ASSERT_NE(zr_Go(1), 0);
    EXPECT_EQ(readBack("fox" + std::to_string(type) + ".bmp"), picture);
    zr_CloseAll();
    const std::string back = path("back" + std::to_string(type) + ".dbf").string();
    createEmpty(back, type, "BACK");
    ASSERT_NE(zr_AppendFrom(fox.c_str(), ZR_TABLE_FOX, ""), 0);
    ASSERT_NE(zr_Go(1), 0);
    EXPECT_EQ(readBack("back" + std::to_string(type) + ".bmp"), picture);
    zr_CloseAll();
  }
  EXPECT_TRUE(codes().empty());
}

// Rows of Python's dbf in an order of their own, duplicates, negative
// numbers and blank dates included.
const char* kWriteUnsorted =
    "import datetime, sys, dbf\n"
    "t = dbf.Table(sys.argv[1], 'NAME C(10); QTY N(8,2); DAY D', dbf_type='db3', codepage='cp1252')\n"
    "t.open(dbf.READ_WRITE)\n"
    "for i in range(3000):\n"
    "    k = i * 7919 % 3001\n"
    "    day = None if k % 13 == 0 else datetime.date(1990, 1, 1) + datetime.timedelta(days=k * 37 % 9000)\n"
    "    t.append(('%s%03d' % ('ABCDEFG'[k % 7], k % 400), (k % 500 - 250) / 4.0, day))\n"
    "t.close()\n";

TEST_F(EngineNzrInterop, TagsOverAPythonDbfTableListTheKeysInSortedOrder) {
  writeText(path("unsorted.py"), kWriteUnsorted);
  const std::string base = path("unsorted").string();
  ASSERT_EQ(runCommand("/usr/bin/python3 '" + path("unsorted.py").string() + "' '" + base + "' 2>&1"), "");
  ASSERT_GT(zr_UseEx((base + ".dbf").c_str(), "U", ZR_OPEN_EXCLUSIVE, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
  const int32_t count = zr_RecCount();
  ASSERT_EQ(count, 3000);
  // Each record's keys as the test sorts them: text, number, date text.
  std::vector<std::tuple<std::string, double, std::string, int32_t>> rows;
  for (int32_t r = 1; r <= count; ++r) {
    ASSERT_NE(zr_Go(r), 0);
    rows.emplace_back(zr_GetString("NAME"), zr_GetDouble("QTY"), zr_GetString("DAY"), r);
  }
  auto sortedBy = [&](auto less) {
    auto copy = rows;
    std::stable_sort(copy.begin(), copy.end(), less);
    std::vector<int32_t> records;
    for (const auto& row : copy) records.push_back(std::get<3>(row));
    return records;
  };
  const std::vector<int32_t> byName = sortedBy([](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  const std::vector<int32_t> byQty = sortedBy([](const auto& a, const auto& b) { return std::get<1>(a) < std::get<1>(b); });
  const std::vector<int32_t> byDay = sortedBy([](const auto& a, const auto& b) { return std::get<2>(a) < std::get<2>(b); });
  const std::vector<int32_t> byBoth = sortedBy([](const auto& a, const auto& b) {
    return std::tie(std::get<2>(a), std::get<0>(a)) < std::tie(std::get<2>(b), std::get<0>(b));
  });
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "QTY", "QTY", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "DAY", "DAY", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "BOTH", "DTOS(DAY)+NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "NAMEDOWN", "NAME", 0, 1, nullptr), 0);
  auto walk = [&](const char* tag) {
    std::vector<int32_t> out;
    zr_SetOrder(zr_TagArea(tag));
    for (zr_GoTop(); !zr_Eof() && out.size() <= size_t(count); zr_Skip(1)) out.push_back(zr_RecNo());
    return out;
  };
  EXPECT_EQ(walk("NAME"), byName);
  EXPECT_EQ(walk("QTY"), byQty);
  EXPECT_EQ(walk("DAY"), byDay);
  EXPECT_EQ(walk("BOTH"), byBoth);
  std::vector<int32_t> down = walk("NAMEDOWN");
  std::reverse(down.begin(), down.end());
  EXPECT_EQ(down, byName);
  EXPECT_TRUE(codes().empty());
}

}  // namespace
}  // namespace mxe7_test
