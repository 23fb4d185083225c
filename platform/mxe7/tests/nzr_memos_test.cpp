// Memo files of NZR tables through the engine: a memo that cannot be written
// fails the call that writes it, and copies of a table whose ZMT texts are
// scrambled under its key hold the texts, not the scrambled bytes.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

bool contains(const std::vector<uint8_t>& haystack, const std::string& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class EngineNzrMemos : public NzrEngineTest {
 protected:

  // NAME C(8), NOTES M with one record whose memo is `text`; left open.
  std::string create(const std::string& name, int16_t type, const std::string& text) {
    const std::string file = path(name).string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "M", type, 2), 0);
    zr_CreateField("NAME", "C", 8, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    EXPECT_GT(zr_AppendBlank(), 0);
    zr_PutString("NAME", "first");
    EXPECT_NE(zr_PutMemo("NOTES", text.c_str()), 0);
    EXPECT_NE(zr_Commit(), 0);
    return file;
  }
};

// The memo file is replaced by a folder of its name: no memo can be stored,
// and neither the put nor the write says otherwise.
TEST_F(EngineNzrMemos, AMemoThatCannotBeWrittenFailsTheCall) {
  struct Case {
    int16_t type;
    const char* memo;
  };
  for (const Case c : {Case{ZR_TABLE_NZR, "zmt"}, Case{ZR_TABLE_NZR_DBT, "dbt"}}) {
    SCOPED_TRACE(c.memo);
    const std::string name = std::string("broken_") + c.memo;
    const std::string file = create(name + ".dbf", c.type, "kept");
    zr_CloseAll();
    std::filesystem::path memoFile;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
      if (entry.path().stem() == name && entry.path().extension() != ".dbf") memoFile = entry.path();
    ASSERT_FALSE(memoFile.empty());
    std::filesystem::remove(memoFile);
    std::filesystem::create_directory(memoFile);
    ASSERT_GT(zr_UseEx(file.c_str(), "M", ZR_OPEN_EXCLUSIVE, c.type, ZR_COMMIT_NORMAL), 0);
    ASSERT_NE(zr_Go(1), 0);
    clearReports();
    const bool put = zr_PutMemo("NOTES", "a new text") != 0;
    const bool committed = zr_Commit() != 0;
    EXPECT_FALSE(put && committed);
    EXPECT_FALSE(codes().empty());
    clearReports();
    zr_CloseAll();
  }
}

// A copy made through an area with the key reads back the same texts with
// the key, whatever the copy stores.
TEST_F(EngineNzrMemos, CopiesOfScrambledTextsHoldTheTexts) {
  const std::string text = "Geheimer Text, lang genug, um aufzufallen.";
  create("secret.dbf", ZR_TABLE_NZR, text);
  ASSERT_EQ(zr_SetPassword("geheim"), -1);
  ASSERT_EQ(zr_DbfEncrypt(), -1);
  ASSERT_NE(zr_Go(1), 0);
  ASSERT_EQ(memo("NOTES"), text);
  zr_CloseAll();
  const std::vector<uint8_t> stored = readFile(path("secret.zmt"));
  ASSERT_FALSE(stored.empty());
  EXPECT_FALSE(contains(stored, text)) << "stored scrambled";
  ASSERT_GT(zr_UseEx(path("secret.dbf").c_str(), "M", ZR_OPEN_EXCLUSIVE, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
  ASSERT_EQ(zr_SetPassword("geheim"), -1);
  const std::string copy = path("copy.dbf").string();
  ASSERT_NE(zr_CopyFile(copy.c_str()), 0);
  zr_CloseAll();
  ASSERT_GT(zr_UseEx(copy.c_str(), "C", ZR_OPEN_EXCLUSIVE, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
  ASSERT_EQ(zr_SetPassword("geheim"), -1);
  ASSERT_NE(zr_Go(1), 0);
  EXPECT_EQ(memo("NOTES"), text);
  EXPECT_TRUE(codes().empty());
}

}  // namespace
}  // namespace mxe7_test
