// Pack and zap through the engine: which records stay (by deletion mark, also
// across the pieces the table is read in), the file's end, refusals that
// change nothing, tags that follow the moved records, memos that follow
// their records into a smaller memo file, and a zap that empties table, tags
// and memo file without letting a pending change come back.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "os/ui.h"

namespace mxe7_test {
namespace {

uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }
uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// A table file as stored: header count, and each record's mark and NAME.
struct StoredTable {
  uint32_t count = 0;
  size_t headerLength = 0, recordLength = 0, fileLength = 0;
  uint8_t lastByte = 0;
  std::string marks;
  std::vector<std::string> names;
};

StoredTable stored(const std::filesystem::path& file) {
  const std::vector<uint8_t> b = readFile(file);
  StoredTable t;
  t.count = le32(b, 4);
  t.headerLength = le16(b, 8);
  t.recordLength = le16(b, 10);
  t.fileLength = b.size();
  t.lastByte = b.back();
  for (size_t at = t.headerLength; at + t.recordLength <= b.size(); at += t.recordLength) {
    t.marks += char(b[at]);
    t.names.emplace_back(reinterpret_cast<const char*>(&b[at + 1]), 6);  // NAME is the first field
  }
  return t;
}

std::string name(int i) {
  const std::string digits = std::to_string(i);
  return "R" + std::string(5 - std::min<size_t>(digits.size(), 5), '0') + digits;
}

class EnginePack : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }

  // NAME C(6) "R00000".., N N(6,0) counting down from `rows`, NOTES M with
  // "memo <i>" on every record: written, then closed.
  std::string create(const std::string& file, int rows) {
    const std::string table = path(file).string();
    EXPECT_GT(zr_CreateNew(table.c_str(), "PACK", ZR_TABLE_FOX, 3), 0);
    zr_CreateField("NAME", "C", 6, 0);
    zr_CreateField("N", "N", 6, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (int i = 0; i < rows; ++i) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", name(i).c_str());
      zr_PutLong("N", rows - i);
      zr_PutMemo("NOTES", ("memo " + std::to_string(i)).c_str());
    }
    EXPECT_NE(zr_Close(), 0);
    return table;
  }

  void use(const std::string& table, int16_t mode = ZR_OPEN_EXCLUSIVE) {
    ASSERT_GT(zr_UseEx(table.c_str(), "PACK", mode, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  }

  // Puts the deletion marks straight into the file (the table is closed).
  void setMarks(const std::string& table, const std::string& marks) {
    std::vector<uint8_t> bytes = readFile(table);
    const size_t header = le16(bytes, 8), length = le16(bytes, 10);
    for (size_t i = 0; i < marks.size(); ++i) bytes.at(header + i * length) = uint8_t(marks[i]);
    writeFile(table, bytes);
  }

  // Values of N in the controlling order, walked from the top.
  std::vector<int32_t> walk() {
    std::vector<int32_t> out;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) out.push_back(zr_GetLong("N"));
    return out;
  }
};

TEST_F(EnginePack, WithoutDeletedRecordsTheTableStaysAsItWasButForTheDate) {
  const std::string table = create("same.dbf", 40);
  std::vector<uint8_t> before = readFile(table);
  use(table);
  EXPECT_EQ(zr_Pack(), -1);
  ASSERT_NE(zr_Close(), 0);
  std::vector<uint8_t> after = readFile(table);
  ASSERT_EQ(after.size(), before.size());
  for (size_t at = 1; at <= 3; ++at) before[at] = after[at];  // the header date
  EXPECT_TRUE(after == before);
  EXPECT_TRUE(codes().empty());
}

// Records stored scrambled ("E", "D") are packed with the table's password
// only (the tables with a password show it).
TEST_F(EnginePack, KeepsUnmarkedRecordsInTheirOrderAndEndsTheFile) {
  std::string everyThird;
  for (int i = 0; i < 3000; ++i) everyThird += i % 3 == 1 ? '*' : ' ';
  const struct Case {
    const char* what;
    int rows;
    std::string marks;
  } cases[] = {
      {"each mark", 6, " ** * "},
      {"all deleted", 4, "****"},
      // 3000 records of 24 bytes need two reads; the second chunk's records
      // move further than the first's.
      {"across chunks", 3000, everyThird},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = create(std::string("marks") + std::to_string(&c - cases) + ".dbf", c.rows);
    setMarks(table, c.marks);
    std::string keptMarks;
    std::vector<std::string> keptNames;
    for (int i = 0; i < c.rows; ++i) {
      if (c.marks[size_t(i)] != ' ') continue;
      keptMarks += c.marks[size_t(i)];
      keptNames.push_back(name(i));
    }
    use(table);
    EXPECT_EQ(zr_Pack(), -1);
    EXPECT_EQ(zr_RecCount(), int32_t(keptNames.size()));
    ASSERT_NE(zr_Close(), 0);
    const StoredTable t = stored(table);
    EXPECT_EQ(t.count, keptNames.size());
    EXPECT_EQ(t.fileLength, t.headerLength + keptNames.size() * t.recordLength + 1);
    EXPECT_EQ(t.lastByte, 0x1A);
    EXPECT_EQ(t.marks, keptMarks);
    EXPECT_EQ(t.names, keptNames);
    if (keptNames.empty()) {
      EXPECT_EQ(readFile(path("marks1.fpt")).size(), 512u);
    }
  }
  EXPECT_TRUE(codes().empty());
}

TEST_F(EnginePack, ReadOnlyAndSharedTablesAreRefusedAndLeftAlone) {
  const std::string table = create("refused.dbf", 5);
  setMarks(table, " * * ");
  const std::vector<uint8_t> tableBefore = readFile(table);
  const std::vector<uint8_t> memoBefore = readFile(path("refused.fpt"));
  const struct {
    int16_t mode;
    int32_t code;
  } modes[] = {{ZR_OPEN_READONLY, 2000}, {ZR_OPEN_SHARED, 750}};
  const struct {
    const char* name;
    int16_t (*run)();
  } operations[] = {{"pack", zr_Pack}, {"zap", zr_Zap}};
  for (const auto& m : modes) {
    for (const auto& op : operations) {
      SCOPED_TRACE(std::string(op.name) + " " + std::to_string(m.code));
      clearReports();
      use(table, m.mode);
      EXPECT_EQ(op.run(), 0);
      EXPECT_EQ(codes(), std::vector<int32_t>{m.code});
      EXPECT_EQ(zr_RecCount(), 5);
      ASSERT_NE(zr_Close(), 0);
      EXPECT_TRUE(readFile(table) == tableBefore);
      EXPECT_TRUE(readFile(path("refused.fpt")) == memoBefore);
    }
  }
}

TEST_F(EnginePack, TagsFollowTheMovedRecords) {
  const std::string table = create("tags.dbf", 200);
  use(table);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "NDESC", "N", 0, 1, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "EVEN", "N", 0, 0, "N % 2 = 0"), 0);
  std::vector<int32_t> kept;  // values of N that stay, ascending
  for (int i = 0; i < 200; ++i) {
    ASSERT_NE(zr_Go(i + 1), 0);
    if (i % 4 == 0 || i > 150) {
      ASSERT_NE(zr_Delete(), 0);
    } else {
      kept.insert(kept.begin(), 200 - i);
    }
  }
  EXPECT_EQ(zr_Pack(), -1);
  EXPECT_EQ(zr_RecCount(), int32_t(kept.size()));
  std::vector<int32_t> descending(kept.rbegin(), kept.rend()), even;
  for (int32_t n : kept)
    if (n % 2 == 0) even.push_back(n);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "open" : "reopened");
    zr_SetOrder(1);
    EXPECT_EQ(walk(), descending);  // NAME rises as N falls
    zr_SetOrder(2);
    EXPECT_EQ(walk(), descending);
    zr_SetOrder(3);
    EXPECT_EQ(walk(), even);
    ASSERT_NE(zr_Close(), 0);
    use(table);
  }
  EXPECT_TRUE(codes().empty());
}

TEST_F(EnginePack, MemosOfKeptRecordsFollowThemIntoASmallerMemoFile) {
  const std::string table = create("memos.dbf", 0);
  std::vector<uint8_t> blob(1500);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = uint8_t(i * 7);
  const std::string longText(5000, 'x');
  use(table);
  // text, deleted long text, binary, deleted binary, no memo, text
  for (int i = 0; i < 6; ++i) {
    ASSERT_GT(zr_AppendBlank(), 0);
    if (i == 0) zr_PutMemo("NOTES", "first text");
    if (i == 1) zr_PutMemo("NOTES", longText.c_str());
    if (i == 2 || i == 3) {
      ASSERT_EQ(zr_PutBlob("NOTES", blob.data(), int32_t(blob.size())), int32_t(blob.size()));
    }
    if (i == 5) zr_PutMemo("NOTES", "last text");
    if (i == 1 || i == 3) {
      ASSERT_NE(zr_Delete(), 0);
    }
  }
  ASSERT_NE(zr_Commit(), 0);
  const auto memoBefore = std::filesystem::file_size(path("memos.fpt"));
  EXPECT_EQ(zr_Pack(), -1);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "open" : "reopened");
    ASSERT_EQ(zr_RecCount(), 4);
    ASSERT_NE(zr_Go(1), 0);
    EXPECT_EQ(memo("NOTES"), "first text");
    ASSERT_NE(zr_Go(2), 0);
    ASSERT_EQ(zr_GetBlobLength("NOTES"), int32_t(blob.size()));
    std::vector<uint8_t> back(blob.size());
    EXPECT_EQ(zr_GetBlob("NOTES", back.data()), int32_t(blob.size()));
    EXPECT_TRUE(back == blob);
    ASSERT_NE(zr_Go(3), 0);
    EXPECT_NE(zr_IsNull("NOTES"), 0);
    ASSERT_NE(zr_Go(4), 0);
    EXPECT_EQ(memo("NOTES"), "last text");
    ASSERT_NE(zr_Close(), 0);
    use(table);
  }
  // The header, "first text", the binary data with its header, "last text".
  const auto memoAfter = std::filesystem::file_size(path("memos.fpt"));
  EXPECT_LT(memoAfter, memoBefore - longText.size() - blob.size());
  // No temporary file is left beside the table and its memo file.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder())) files += entry.path().extension() != "";
  EXPECT_EQ(files, 2);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EnginePack, WithAGeneralFieldTheMemoFileStaysAsItIs) {
  // The rewrite follows memo fields only: the general field's memos would be lost.
  const std::string table = path("general.dbf").string();
  ASSERT_GT(zr_CreateNew(table.c_str(), "G", ZR_TABLE_FOX, 3), 0);
  zr_CreateField("NAME", "C", 6, 0);
  zr_CreateField("NOTES", "M", 10, 0);
  zr_CreateField("OLE", "G", 10, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_GT(zr_AppendBlank(), 0);
    ASSERT_NE(zr_PutMemo("NOTES", ("memo " + std::to_string(i)).c_str()), 0);
  }
  ASSERT_NE(zr_Go(1), 0);
  ASSERT_NE(zr_Delete(), 0);
  ASSERT_NE(zr_Close(), 0);
  const std::vector<uint8_t> memoBefore = readFile(path("general.fpt"));
  use(table);
  EXPECT_EQ(zr_Pack(), -1);
  EXPECT_EQ(zr_RecCount(), 2);
  ASSERT_NE(zr_Go(2), 0);
  EXPECT_EQ(memo("NOTES"), "memo 2");
  ASSERT_NE(zr_Close(), 0);
  EXPECT_TRUE(readFile(path("general.fpt")) == memoBefore);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EnginePack, AMemoThatCannotBeCopiedLeavesMemoFileAndReferencesAsTheyWere) {
  const std::string table = create("damaged.dbf", 3);
  setMarks(table, "*  ");
  // The third record's memo claims more bytes than the file holds.
  const std::vector<uint8_t> dbf = readFile(table);
  const size_t field = le16(dbf, 8) + 2 * le16(dbf, 10) + 1 + 6 + 6;
  const uint32_t block = uint32_t(std::stoul(std::string(dbf.begin() + long(field), dbf.begin() + long(field) + 10)));
  std::vector<uint8_t> fpt = readFile(path("damaged.fpt"));
  fpt.at(block * 64 + 4) = 0x7F;
  writeFile(path("damaged.fpt"), fpt);

  use(table);
  EXPECT_EQ(zr_Pack(), 0);
  EXPECT_TRUE(reported(2250));
  clearReports();
  EXPECT_EQ(zr_RecCount(), 2);
  ASSERT_NE(zr_Go(1), 0);
  EXPECT_EQ(memo("NOTES"), "memo 1");
  ASSERT_NE(zr_Close(), 0);
  EXPECT_TRUE(readFile(path("damaged.fpt")) == fpt);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder())) files += entry.path().extension() != "";
  EXPECT_EQ(files, 2);
}

TEST_F(EnginePack, TheProgressWindowHearsEachNewPercentageOfBothPasses) {
  const std::string table = create("progress.dbf", 300);
  setMarks(table, "**");
  int window = 0;
  std::vector<int> heard;
  os::ui::Hooks hooks;
  hooks.isWindow = [&](void* w) { return w == &window; };
  hooks.windowProgress = [&](void*, int percent) { heard.push_back(percent); };
  const os::ui::Hooks saved = os::ui::installHooks(hooks);
  use(table);
  ASSERT_EQ(zr_SetGaugeHook(&window), 1);
  EXPECT_EQ(zr_Pack(), -1);
  os::ui::installHooks(saved);
  // One read holds the table: the compaction ends at once; then the memos of
  // 298 records tell every value from 1 to 100.
  std::vector<int> expected = {100};
  for (int p = 1; p <= 100; ++p) expected.push_back(p);
  EXPECT_EQ(heard, expected);
}

TEST_F(EnginePack, ZapEmptiesTableTagsAndMemoFileAndDropsAPendingChange) {
  const std::string table = create("zap.dbf", 30);
  use(table);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_NE(zr_Go(2), 0);
  zr_PutString("NAME", "CHANGE");  // not committed
  EXPECT_EQ(zr_Zap(), -1);
  EXPECT_EQ(zr_RecCount(), 0);
  EXPECT_NE(zr_Eof(), 0);
  EXPECT_NE(zr_Bof(), 0);
  ASSERT_NE(zr_Commit(), 0);
  EXPECT_TRUE(walk().empty());
  ASSERT_NE(zr_Close(), 0);

  const StoredTable t = stored(table);
  EXPECT_EQ(t.count, 0u);
  EXPECT_EQ(t.fileLength, t.headerLength + 1);
  EXPECT_EQ(t.lastByte, 0x1A);
  EXPECT_EQ(readFile(path("zap.fpt")).size(), 512u);

  use(table);
  EXPECT_EQ(zr_RecCount(), 0);
  ASSERT_GT(zr_AppendBlank(), 0);
  zr_PutString("NAME", "NEW");
  ASSERT_NE(zr_PutMemo("NOTES", "after zap"), 0);
  ASSERT_NE(zr_Commit(), 0);
  zr_SetOrder(1);
  zr_GoTop();
  EXPECT_STREQ(zr_GetTrimString("NAME"), "NEW");
  EXPECT_EQ(memo("NOTES"), "after zap");
  EXPECT_TRUE(codes().empty());
}

TEST_F(EnginePack, ZapReplacesTheMemoFileOfAnyFieldKeptThere) {
  const struct {
    const char* what;
    const char* type;
    int length;
    bool memoFile;
  } cases[] = {
      {"variable-length text", "V", 20, true},
      {"integer", "I", 4, false},  // held in the record: no memo file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = path(std::string(c.type) + ".dbf").string();
    const auto memoFile = path(std::string(c.type) + ".fpt");
    ASSERT_GT(zr_CreateNew(table.c_str(), "Z", ZR_TABLE_FOX, 2), 0);
    zr_CreateField("NAME", "C", 6, 0);
    zr_CreateField("X", c.type, int16_t(c.length), 0);
    ASSERT_NE(zr_CreateExec(), 0);
    ASSERT_GT(zr_AppendBlank(), 0);
    ASSERT_NE(zr_Close(), 0);
    ASSERT_EQ(std::filesystem::exists(memoFile), c.memoFile);
    // Memos of records long gone.
    if (c.memoFile) std::filesystem::resize_file(memoFile, 4096);
    use(table);
    EXPECT_EQ(zr_Zap(), -1);
    ASSERT_NE(zr_Close(), 0);
    EXPECT_EQ(std::filesystem::exists(memoFile), c.memoFile);
    if (c.memoFile) {
      EXPECT_EQ(std::filesystem::file_size(memoFile), 512u);
    }
  }
  EXPECT_TRUE(codes().empty());
}

// A table with a password keeps its records scrambled on disk; pack must read
// the memo references through the key, or every kept record's memo is lost.
TEST_F(EngineTest, PackOfAProtectedTableKeepsEveryMemo) {
  for (const int16_t type : {ZR_TABLE_FOX, ZR_TABLE_NZR, ZR_TABLE_NZR_DBT}) {
    if (!driverBuilt(type)) continue;
    SCOPED_TRACE(type);
    const std::string table = path("locked" + std::to_string(type) + ".dbf").string();
    ASSERT_GT(zr_CreateNew(table.c_str(), "LOCKED", type, 3), 0);
    zr_CreateField("NAME", "C", 6, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    ASSERT_EQ(zr_SetPassword("geheim"), -1);
    for (int i = 0; i < 6; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", name(i).c_str());
      zr_PutMemo("NOTES", ("memo of record " + std::to_string(i)).c_str());
      if (i % 2 == 1) {
        ASSERT_NE(zr_Delete(), 0);
      }
    }
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(zr_UseEx(table.c_str(), "LOCKED", ZR_OPEN_EXCLUSIVE, type, ZR_COMMIT_NORMAL), 0);
    ASSERT_EQ(zr_SetPassword("geheim"), -1);
    EXPECT_EQ(zr_Pack(), -1);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "packed" : "reopened");
      ASSERT_EQ(zr_RecCount(), 3);
      for (int32_t r = 1; r <= 3; ++r) {
        ASSERT_NE(zr_Go(r), 0);
        EXPECT_EQ(memo("NOTES"), "memo of record " + std::to_string(2 * (r - 1)));
      }
      ASSERT_NE(zr_Close(), 0);
      ASSERT_GT(zr_UseEx(table.c_str(), "LOCKED", ZR_OPEN_EXCLUSIVE, type, ZR_COMMIT_NORMAL), 0);
      ASSERT_EQ(zr_SetPassword("geheim"), -1);
    }
    ASSERT_NE(zr_Close(), 0);
  }
  EXPECT_TRUE(codes().empty()) << codes().front();
}

}  // namespace
}  // namespace mxe7_test
