// Memo fields against independent readers and writers: memo texts written
// through zr_ read back with Python's dbf and dbfread, and memos of tables
// written by Python's dbf read back through zr_.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

void writeText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Texts in cp1252: empty, short, many blocks, umlauts, a line break.
const std::vector<std::string> kTexts = {
    "",
    "short",
    std::string(3000, 'm') + "!",
    "Gr\xFC\xDF" "e aus K\xF6ln, \xC4rger mit \xD6l",
    "two\r\nlines",
};

// Prints each record's NAME and memo as cp1252 bytes, one record per 0x1E.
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

class EngineMemoInterop : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }

  // What a Python script of the reader given prints for the table.
  std::string readWith(const char* script, const std::string& table) {
    writeText(path("read.py"), script);
    return runCommand("/usr/bin/python3 '" + path("read.py").string() + "' '" + table + "' 2>&1");
  }

  std::string expected() const {
    std::string out;
    for (size_t i = 0; i < kTexts.size(); ++i) out += "row" + std::to_string(i) + "|" + kTexts[i] + "\x1e";
    return out;
  }
};

TEST_F(EngineMemoInterop, MemosWrittenThroughZrReadBackWithPythonDbfAndDbfread) {
  const std::string file = path("zr.dbf").string();
  ASSERT_GT(zr_CreateNew(file.c_str(), "ZR", ZR_TABLE_FOX, 2), 0);
  zr_CreateField("NAME", "C", 10, 0);
  zr_CreateField("NOTES", "M", 10, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  for (size_t i = 0; i < kTexts.size(); ++i) {
    ASSERT_GT(zr_AppendBlank(), 0);
    zr_PutString("NAME", ("row" + std::to_string(i)).c_str());
    ASSERT_NE(zr_PutMemo("NOTES", kTexts[i].c_str()), 0);
  }
  // Rewritten in place and moved: the readers must see the last texts only.
  ASSERT_NE(zr_Go(2), 0);
  ASSERT_NE(zr_PutMemo("NOTES", std::string(500, 'z').c_str()), 0);
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_NE(zr_PutMemo("NOTES", kTexts[1].c_str()), 0);
  ASSERT_NE(zr_Close(), 0);
  EXPECT_TRUE(codes().empty());

  EXPECT_EQ(readWith(kPrintWithDbf, file), expected());
  EXPECT_EQ(readWith(kPrintWithDbfread, file), expected());
}

TEST_F(EngineMemoInterop, MemosWrittenByPythonDbfReadThroughZr) {
  const std::string base = path("py").string();
  std::string script =
      "import sys, dbf\n"
      "t = dbf.Table(sys.argv[1], 'NAME C(10); NOTES M', dbf_type='fp', codepage='cp1252')\n"
      "t.open(dbf.READ_WRITE)\n"
      "texts = open(sys.argv[2], 'rb').read().decode('cp1252').split('\\x1e')[:-1]\n"
      "for i, text in enumerate(texts):\n"
      "    t.append(('row%d' % i, text))\n"
      "t.close()\n";
  writeText(path("write.py"), script);
  std::string texts;
  for (const std::string& text : kTexts) texts += text + "\x1e";
  writeText(path("texts.bin"), texts);
  ASSERT_EQ(runCommand("/usr/bin/python3 '" + path("write.py").string() + "' '" + base + "' '" +
                path("texts.bin").string() + "' 2>&1"),
            "");

  const std::string file = base + ".dbf";
  ASSERT_GT(zr_UseEx(file.c_str(), "PY", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  ASSERT_EQ(zr_RecCount(), int32_t(kTexts.size()));
  for (size_t i = 0; i < kTexts.size(); ++i) {
    ASSERT_NE(zr_Go(int32_t(i + 1)), 0);
    char* text = zr_GetMemo("NOTES", 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), kTexts[i]) << i;
    zr_MemDealloc(text);
  }
  // And a memo written through zr_ into their table reads back with their reader.
  ASSERT_NE(zr_Go(1), 0);
  ASSERT_NE(zr_PutMemo("NOTES", "ours"), 0);
  ASSERT_NE(zr_Close(), 0);
  EXPECT_TRUE(codes().empty());
  std::string expected = "row0|ours\x1e";
  for (size_t i = 1; i < kTexts.size(); ++i) expected += "row" + std::to_string(i) + "|" + kTexts[i] + "\x1e";
  EXPECT_EQ(readWith(kPrintWithDbf, file), expected);
}

TEST_F(EngineMemoInterop, PackedTableAndMemosReadBackWithPythonDbfAndDbfread) {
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
  EXPECT_EQ(readWith(kPrintWithDbf, file), expected);
  EXPECT_EQ(readWith(kPrintWithDbfread, file), expected);
}

// Visual FoxPro tables (version 0x30) refer to memos by 4 binary bytes.
TEST_F(EngineMemoInterop, BinaryMemoReferencesOfVisualFoxProTablesBothWays) {
  const std::string base = path("vfp").string();
  writeText(path("write.py"),
            "import sys, dbf\n"
            "t = dbf.Table(sys.argv[1], 'NAME C(10); NOTES M', dbf_type='vfp', codepage='cp1252')\n"
            "t.open(dbf.READ_WRITE)\n"
            "t.append(('row0', 'Gr\\u00fc\\u00dfe ' * 40))\n"
            "t.append(('row1', ''))\n"
            "t.close()\n");
  ASSERT_EQ(runCommand("/usr/bin/python3 '" + path("write.py").string() + "' '" + base + "' 2>&1"), "");
  std::string greeting;
  for (int i = 0; i < 40; ++i) greeting += "Gr\xFC\xDF" "e ";

  const std::string file = base + ".dbf";
  ASSERT_GT(zr_UseEx(file.c_str(), "VFP", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  EXPECT_EQ(zr_FieldWidth("NOTES"), 4);
  ASSERT_NE(zr_Go(1), 0);
  char* text = zr_GetMemo("NOTES", 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), greeting);
  zr_MemDealloc(text);
  EXPECT_EQ(zr_IsNull("NOTES"), 0);
  ASSERT_NE(zr_Go(2), 0);
  // Their empty text is a memo of length 0: empty, but referred to.
  EXPECT_NE(zr_Empty("NOTES"), 0);
  EXPECT_EQ(zr_IsNull("NOTES"), 0);
  ASSERT_NE(zr_PutMemo("NOTES", std::string(400, 'n').c_str()), 0);
  ASSERT_NE(zr_Go(1), 0);
  ASSERT_NE(zr_PutMemo("NOTES", "shorter"), 0);
  ASSERT_NE(zr_Close(), 0);
  EXPECT_TRUE(codes().empty());

  writeText(path("read_dbfread.py"), kPrintWithDbfread);
  EXPECT_EQ(runCommand("/usr/bin/python3 '" + path("read_dbfread.py").string() + "' '" + file + "' 2>&1"),
            "row0|shorter\x1erow1|" + std::string(400, 'n') + "\x1e");
}

// A Visual FoxPro table refers to no memo by a block number of 0: after we
// clear a memo, append a record or copy one, other programs must still read
// every record (four blanks there would make them read a memo at 0x20202020).
// Blanks another program left there still read as no memo here.
TEST_F(EngineMemoInterop, VisualFoxProReferencesOfNoMemoAreZeroForOtherReaders) {
  const std::string base = path("vfpzero").string();
  writeText(path("write.py"),
            "import sys, dbf\n"
            "t = dbf.Table(sys.argv[1], 'NAME C(10); NOTES M; PIC G', dbf_type='vfp', codepage='cp1252')\n"
            "t.open(dbf.READ_WRITE)\n"
            "t.append(('row0', 'first', b'pic0'))\n"
            "t.append(('row1', 'second', b'pic1'))\n"
            "t.close()\n");
  ASSERT_EQ(runCommand("/usr/bin/python3 '" + path("write.py").string() + "' '" + base + "' 2>&1"), "");
  const std::string file = base + ".dbf";
  ASSERT_GT(zr_UseEx(file.c_str(), "VFP", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  ASSERT_NE(zr_Go(1), 0);
  ASSERT_NE(zr_PutMemo("NOTES", ""), 0);
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_GT(zr_AppendBlank(), 0);
  zr_PutString("NAME", "row2");
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_NE(zr_Go(2), 0);
  ASSERT_GT(zr_Append(), 0);  // a copy of row1: its memos are not taken over
  zr_PutString("NAME", "row3");
  ASSERT_NE(zr_Close(), 0);
  EXPECT_TRUE(codes().empty());

  writeText(path("read.py"),
            "import sys, dbf, dbfread\n"
            "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
            "    print(r['NAME'], repr(r['NOTES']), repr(r['PIC']))\n"
            "t = dbf.Table(sys.argv[1], codepage='cp1252')\n"
            "t.open(dbf.READ_ONLY)\n"
            "for r in t:\n"
            "    print(r.name.rstrip(), repr(r.notes), repr(r.pic))\n"
            "t.close()\n");
  EXPECT_EQ(runCommand("/usr/bin/python3 '" + path("read.py").string() + "' '" + file + "' 2>&1"),
            "row0 None b'pic0'\nrow1 'second' b'pic1'\nrow2 None None\nrow3 None None\n"
            "row0 '' b'pic0'\nrow1 'second' b'pic1'\nrow2 '' b''\nrow3 '' b''\n");

  // Four blanks where another program wrote them: no memo, as before.
  std::vector<uint8_t> bytes = readFile(file);
  const size_t headerLength = bytes[8] | bytes[9] << 8, recordLength = bytes[10] | bytes[11] << 8;
  std::fill_n(bytes.begin() + ptrdiff_t(headerLength + recordLength + 11), 4, uint8_t(' '));
  writeFile(file, bytes);
  ASSERT_GT(zr_UseEx(file.c_str(), "VFP", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  ASSERT_NE(zr_Go(2), 0);
  EXPECT_NE(zr_IsNull("NOTES"), 0);
  EXPECT_EQ(memo("NOTES"), "");
  EXPECT_TRUE(codes().empty());
}

}  // namespace
}  // namespace mxe7_test
