// Memo fields of FoxPro tables through the engine: the FPT file made with the
// table, texts and binary data written and read back (also after a reopen),
// the length limit, copies without memos, and a damaged memo file that is
// refused without harm to the table.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

class EngineMemo : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }

  // NAME C(20), AMOUNT N(10,2), BORN D, ACTIVE L, NOTES M: open and current.
  std::string create(const std::string& name) {
    std::string file = path(name).string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "MEMOS", ZR_TABLE_FOX, 5), 0);
    zr_CreateField("NAME", "C", 20, 0);
    zr_CreateField("AMOUNT", "N", 10, 2);
    zr_CreateField("BORN", "D", 8, 0);
    zr_CreateField("ACTIVE", "L", 1, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    return file;
  }

  void reopen(const std::string& file) {
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(zr_UseEx(file.c_str(), "MEMOS", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  }
};

TEST_F(EngineMemo, TableWithMemoFieldsIsVersionF5WithFptInTheCaseOfItsExtension) {
  const struct {
    const char* table;
    const char* memoFile;
  } cases[] = {{"lower.dbf", "lower.fpt"}, {"UPPER.DBF", "UPPER.FPT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    create(c.table);
    ASSERT_NE(zr_Close(), 0);
    EXPECT_EQ(readFile(path(c.table)).at(0), 0xF5);
    const std::vector<uint8_t> fpt = readFile(path(c.memoFile));
    ASSERT_EQ(fpt.size(), 512u);
    // Next free block 8, block size 64 (big-endian).
    EXPECT_EQ(std::vector<uint8_t>(fpt.begin(), fpt.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 8, 0, 0, 0, 64}));
  }
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineMemo, TextsRoundTripThroughPutMemoAndReplace) {
  const std::string file = create("texts.dbf");
  const std::vector<std::string> texts = {
      "",
      "short",
      std::string(1000, 'x') + "end",                       // many 64-byte blocks
      "Gr\xFC\xDF" "e aus M\xFCnchen, \xC4pfel und \xD6l",  // cp1252 umlauts
      std::string(65518, 'L'),                               // the longest text there is
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_GT(zr_AppendBlank(), 0);
    zr_PutString("NAME", ("row " + std::to_string(i)).c_str());
    if (i % 2 == 0) {
      EXPECT_NE(zr_PutMemo("NOTES", texts[i].c_str()), 0) << i;
    } else {
      EXPECT_NE(zr_Replace("NOTES", 3072, texts[i].c_str()), 0) << i;
    }
  }
  ASSERT_NE(zr_Commit(), 0);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "open" : "reopened");
    for (size_t i = 0; i < texts.size(); ++i) {
      ASSERT_NE(zr_Go(int32_t(i + 1)), 0);
      EXPECT_EQ(memo("NOTES"), texts[i]) << i;
      EXPECT_EQ(zr_Empty("NOTES") != 0, texts[i].empty()) << i;
      EXPECT_EQ(zr_IsNull("NOTES") != 0, texts[i].empty()) << i;
      EXPECT_EQ(zr_GetTrimString("NAME"), "row " + std::to_string(i));
    }
    reopen(file);
  }
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineMemo, TextRewrittenShorterOrLongerAndClearedReadsBack) {
  create("rewrite.dbf");
  ASSERT_GT(zr_AppendBlank(), 0);
  const std::string steps[] = {std::string(300, 'a'), "b", std::string(700, 'c'), ""};
  for (const std::string& text : steps) {
    ASSERT_NE(zr_PutMemo("NOTES", text.c_str()), 0);
    // Read before the record is written: the reader sees what was put.
    EXPECT_EQ(memo("NOTES"), text);
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Go(1), 0);
    EXPECT_EQ(memo("NOTES"), text);
  }
  EXPECT_NE(zr_IsNull("NOTES"), 0);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineMemo, TextOverTheLimitIsRefusedAndTheOldTextStays) {
  create("limit.dbf");
  ASSERT_GT(zr_AppendBlank(), 0);
  ASSERT_NE(zr_PutMemo("NOTES", "kept"), 0);
  ASSERT_NE(zr_Commit(), 0);
  const std::string tooLong(65519, 'L');
  EXPECT_EQ(zr_PutMemo("NOTES", tooLong.c_str()), 0);
  EXPECT_TRUE(reported(3700));
  clearReports();
  EXPECT_EQ(zr_Replace("NOTES", 3072, tooLong.c_str()), 0);
  EXPECT_TRUE(reported(3700));
  ASSERT_NE(zr_Commit(), 0);
  EXPECT_EQ(memo("NOTES"), "kept");
}

TEST_F(EngineMemo, LineWidthWrapsTheText) {
  create("wrap.dbf");
  ASSERT_GT(zr_AppendBlank(), 0);
  ASSERT_NE(zr_PutMemo("NOTES", "one two three four five"), 0);
  ASSERT_NE(zr_Commit(), 0);
  EXPECT_EQ(memo("NOTES", 10), "one two\r\nthree four\r\nfive");
  EXPECT_EQ(memo("NOTES", 9), "one two three four five");
}

TEST_F(EngineMemo, BinaryDataRoundTripsWithAndWithoutContentHeader) {
  const std::string file = create("blobs.dbf");
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);  // zero bytes included
  for (int header = 0; header < 2; ++header) {
    SCOPED_TRACE(header);
    // The switch is passed by value in the pointer, as every caller of the engine does.
    zr_SysProp(ZR_SYSPROP_BLOB_HEADER, reinterpret_cast<void*>(intptr_t(header)));
    ASSERT_GT(zr_AppendBlank(), 0);
    EXPECT_EQ(zr_PutBlob("NOTES", data.data(), int32_t(data.size())), int32_t(data.size()));
    ASSERT_NE(zr_Commit(), 0);
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t r = 1; r <= 2; ++r) {
      SCOPED_TRACE(r);
      ASSERT_NE(zr_Go(r), 0);
      ASSERT_EQ(zr_GetBlobLength("NOTES"), int32_t(data.size()));
      // A guard after the data shows a read that runs past the length.
      std::vector<uint8_t> buffer(data.size() + 16, 0xEE);
      EXPECT_EQ(zr_GetBlob("NOTES", buffer.data()), int32_t(data.size()));
      EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
      EXPECT_EQ(buffer[data.size()], 0xEE);
      const std::string out = path("blob" + std::to_string(r) + ".bin").string();
      EXPECT_NE(zr_BlobToFile("NOTES", out.c_str()), 0);
      EXPECT_EQ(readFile(out), data);
      EXPECT_EQ(zr_Empty("NOTES"), 0);
      // A folder that does not exist: reported, nothing written.
      const std::string nowhere = path("missing/blob.bin").string();
      EXPECT_EQ(zr_BlobToFile("NOTES", nowhere.c_str()), 0);
      EXPECT_TRUE(reported(8000));
      clearReports();
    }
    reopen(file);
  }
  EXPECT_TRUE(codes().empty());
}

// Binary data and pictures are kept in memo fields: a field asked for by
// the letter B or P is made as one and takes bytes.
TEST_F(EngineMemo, BlobAndPictureFieldsAreMemoFields) {
  const std::string file = path("media.dbf").string();
  ASSERT_GT(zr_CreateNew(file.c_str(), "MEDIA", ZR_TABLE_FOX, 2), 0);
  zr_CreateField("DATA", "B", 14, 0);
  zr_CreateField("IMG", "p", 8, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  for (const char* field : {"DATA", "IMG"}) {
    EXPECT_STREQ(zr_FieldType(field), "M") << field;
    EXPECT_EQ(zr_FieldWidth(field), 10) << field;
  }
  ASSERT_GT(zr_AppendBlank(), 0);
  const std::string bytes("\0\x01\xFF", 3);
  EXPECT_EQ(zr_PutBlob("IMG", bytes.data(), 3), 3);
  ASSERT_NE(zr_Commit(), 0);
  std::string back(3, '-');
  EXPECT_EQ(zr_GetBlob("IMG", back.data()), 3);
  EXPECT_EQ(back, bytes);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineMemo, CopyAppendBlanksTheMemoFields) {
  create("copy.dbf");
  ASSERT_GT(zr_AppendBlank(), 0);
  zr_PutString("NAME", "original");
  ASSERT_NE(zr_PutMemo("NOTES", "first text"), 0);
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_EQ(zr_Append(), 2);
  EXPECT_EQ(std::string(zr_GetTrimString("NAME")), "original");
  EXPECT_EQ(memo("NOTES"), "");
  EXPECT_NE(zr_IsNull("NOTES"), 0);
  // The copy's own memo leaves the original's alone.
  ASSERT_NE(zr_PutMemo("NOTES", "x"), 0);
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_NE(zr_Go(1), 0);
  EXPECT_EQ(memo("NOTES"), "first text");
  ASSERT_NE(zr_Go(2), 0);
  EXPECT_EQ(memo("NOTES"), "x");
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineMemo, MemoCallsOnOtherFieldsAreRefused) {
  create("kinds.dbf");
  ASSERT_GT(zr_AppendBlank(), 0);
  EXPECT_EQ(zr_GetMemo("NAME", 0), nullptr);
  EXPECT_TRUE(reported(3600));
  clearReports();
  EXPECT_EQ(zr_PutMemo("AMOUNT", "text"), 0);
  EXPECT_TRUE(reported(3600));
  clearReports();
  EXPECT_EQ(zr_GetBlobLength("BORN"), 0);
  EXPECT_TRUE(reported(3600));
}

TEST_F(EngineMemo, MemoFileWithBlockSizeZeroIsRefusedAndTheTableIsUnharmed) {
  const std::string file = create("zero.dbf");
  ASSERT_GT(zr_AppendBlank(), 0);
  zr_PutString("NAME", "still here");
  ASSERT_NE(zr_PutMemo("NOTES", "text"), 0);
  ASSERT_NE(zr_Close(), 0);
  std::vector<uint8_t> fpt = readFile(path("zero.fpt"));
  ASSERT_GE(fpt.size(), 8u);
  fpt[6] = fpt[7] = 0;
  std::ofstream(path("zero.fpt"), std::ios::binary).write(reinterpret_cast<const char*>(fpt.data()), fpt.size());
  const std::vector<uint8_t> table = readFile(file);

  ASSERT_GT(zr_UseEx(file.c_str(), "ZERO", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  EXPECT_TRUE(codes().empty());  // the table opens; the memo file is refused on use
  ASSERT_NE(zr_Go(1), 0);
  EXPECT_EQ(std::string(zr_GetTrimString("NAME")), "still here");
  EXPECT_EQ(memo("NOTES"), "");
  EXPECT_TRUE(reported(900));
  clearReports();
  zr_PutMemo("NOTES", "new");
  zr_Commit();
  EXPECT_TRUE(reported(900));
  ASSERT_NE(zr_Close(), 0);
  EXPECT_EQ(readFile(path("zero.fpt")), fpt);
  const std::vector<uint8_t> after = readFile(file);
  // Only the header's date may have changed.
  ASSERT_EQ(after.size(), table.size());
  EXPECT_TRUE(std::equal(table.begin() + 32, table.end(), after.begin() + 32));
}

}  // namespace
}  // namespace mxe7_test
