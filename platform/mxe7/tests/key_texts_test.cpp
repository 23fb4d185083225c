// A tag's key text as the index file keeps it must mean what the caller
// gave: names and functions may come back in capitals, quoted texts never
// (NAME='abc' and NAME='ABC' pick other records). Every later key of the
// tag is made from the stored text: after a reopen, a change and a rebuild
// the order must still be the one the caller asked for.
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

struct Case {
  const char* name;
  int16_t type;
  bool singleTagFile;  // an IDX file of its own, else a tag of the structural index
};

const Case kCases[] = {
    {"cdx", ZR_TABLE_FOX, false},
    {"idx", ZR_TABLE_FOX, true},
    {"nzr", ZR_TABLE_NZR, false},
};

constexpr const char* kGiven = "iif(name='abc', '1', \"2\")+name";
constexpr const char* kStored = "IIF(NAME='abc', '1', \"2\")+NAME";
// Records 1 to 5; under the key given, 1 and 3 (and 4 once renamed) come first.
constexpr const char* kNames[] = {"abc01", "ABC02", "abc03", "xyz04", "ABC05"};

class EngineKeyTexts : public BothDriversTest, public ::testing::WithParamInterface<Case> {
 protected:
  void TearDown() override {
    zr_CloseAll();
    BothDriversTest::TearDown();
  }

  std::string table() const { return path(std::string(GetParam().name) + ".dbf").string(); }
  std::string idx() const { return path(std::string(GetParam().name) + ".idx").string(); }

  void open(int16_t mode) const {
    ASSERT_GT(zr_UseEx(table().c_str(), "K", mode, GetParam().type, ZR_COMMIT_NORMAL), 0);
    if (GetParam().singleTagFile) {
      ASSERT_GT(zr_IndexOpen(idx().c_str()), 0);
    }
    zr_SetOrder(1);
  }

  static std::vector<int32_t> walk() {
    std::vector<int32_t> out;
    for (zr_GoTop(); !zr_Eof() && out.size() <= 5; zr_Skip(1)) out.push_back(zr_RecNo());
    return out;
  }

  // Each record is found by its key under the expression as given.
  static void expectFoundByTheirKeys() {
    for (int32_t r = 1; r <= 5; ++r) {
      ASSERT_NE(zr_Go(r), 0);
      const std::string name = zr_GetString("NAME");
      const std::string key = (name.rfind("abc", 0) == 0 ? "1" : "2") + name;
      EXPECT_NE(zr_Seek(key.c_str()), 0) << key;
      EXPECT_EQ(zr_RecNo(), r) << key;
    }
  }
};

TEST_P(EngineKeyTexts, QuotedTextsInAKeyKeepTheirCaseAndTheirMeaning) {
  ASSERT_GT(zr_CreateNew(table().c_str(), "K", GetParam().type, 3), 0);
  zr_CreateField("NAME", "C", 5, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  for (const char* name : kNames) {
    ASSERT_GT(zr_AppendBlank(), 0);
    zr_PutString("NAME", name);
  }
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_GT(GetParam().singleTagFile ? zr_Index(idx().c_str(), kGiven, 0, 0, nullptr)
                                     : zr_IndexTag(nullptr, "PICK", kGiven, 0, 0, nullptr),
            0);
  EXPECT_STREQ(zr_IndexKey(), kStored);
  EXPECT_EQ(walk(), (std::vector<int32_t>{1, 3, 2, 5, 4}));
  ASSERT_NE(zr_Close(), 0);

  open(ZR_OPEN_SHARED);
  EXPECT_TRUE(codes().empty()) << reports().front().text;
  EXPECT_STREQ(zr_IndexKey(), kStored);
  ASSERT_NE(zr_Go(4), 0);
  zr_PutString("NAME", "abc04");
  ASSERT_NE(zr_Commit(), 0);
  EXPECT_EQ(walk(), (std::vector<int32_t>{1, 3, 4, 2, 5}));
  expectFoundByTheirKeys();
  ASSERT_NE(zr_Close(), 0);

  open(ZR_OPEN_EXCLUSIVE);
  ASSERT_NE(zr_Reindex(), 0);
  zr_SetOrder(1);
  EXPECT_STREQ(zr_IndexKey(), kStored);
  EXPECT_EQ(walk(), (std::vector<int32_t>{1, 3, 4, 2, 5}));
  expectFoundByTheirKeys();
  EXPECT_TRUE(codes().empty());
}

// Cases go by their name in the test list.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Formats, EngineKeyTexts, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mxe7_test
