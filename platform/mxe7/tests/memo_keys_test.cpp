// Tags whose key or FOR condition reads a memo field, on both drivers: they
// are built from the memos as stored, follow every memo change (the old key
// from the memo as it was), and stay equal to a full evaluation of the table
// through appends, memo changes, deletes and reopens.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

class EngineMemoKeys : public BothDriversTest {
 protected:
  // NAME C(10), NOTES M; one record per memo (an empty text leaves it empty).
  std::string create(int16_t type, const std::vector<std::string>& memos) {
    const std::string file = path("memo" + std::to_string(type) + ".dbf").string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "MK", type, 3), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (size_t i = 0; i < memos.size(); ++i) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", ("N" + std::to_string(i + 1)).c_str());
      if (!memos[i].empty()) { EXPECT_NE(zr_PutMemo("NOTES", memos[i].c_str()), 0); }
    }
    EXPECT_NE(zr_Commit(), 0);
    return file;
  }

  void reopen(const std::string& file, int16_t type) {
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(zr_UseEx(file.c_str(), "MK", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL), 0);
  }

  static std::vector<int32_t> walk(const char* tag) {
    EXPECT_NE(zr_SetOrder(zr_TagArea(tag)), 0);
    std::vector<int32_t> out;
    for (zr_GoTop(); !zr_Eof() && out.size() < 1000; zr_Skip(1)) out.push_back(zr_RecNo());
    return out;
  }
};

const std::vector<std::string> kGreek = {"memo of delta", "memo of alpha", "memo of echo", "memo of bravo",
                                         "memo of charlie"};

TEST_F(EngineMemoKeys, TagsOverAMemoAreBuiltFromTheStoredMemos) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    const std::string file = create(type, kGreek);
    ASSERT_GT(zr_IndexTag(nullptr, "BYMEMO", "LEFT(NOTES,20)", 0, 0, nullptr), 0);
    EXPECT_EQ(walk("BYMEMO"), (std::vector<int32_t>{2, 4, 5, 1, 3}));
    EXPECT_NE(zr_Seek("memo of alpha"), 0);
    EXPECT_EQ(zr_RecNo(), 2);
    reopen(file, type);
    EXPECT_EQ(walk("BYMEMO"), (std::vector<int32_t>{2, 4, 5, 1, 3}));
    EXPECT_TRUE(codes().empty()) << codes().front();
    zr_CloseAll();
  }
}

TEST_F(EngineMemoKeys, ForConditionOverAMemoTakesOnlyTheRecordsItHolds) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    const std::string file = create(type, {"", "two", "", "four", ""});
    ASSERT_GT(zr_IndexTag(nullptr, "FILLED", "NAME", 0, 0, "!EMPTY(NOTES)"), 0);
    EXPECT_EQ(walk("FILLED"), (std::vector<int32_t>{2, 4}));
    reopen(file, type);
    EXPECT_EQ(walk("FILLED"), (std::vector<int32_t>{2, 4}));
    EXPECT_TRUE(codes().empty());
    zr_CloseAll();
  }
}

// In a fresh process nothing of the memos is cached: the old key of a
// changed record must still come from its memo as it was.
TEST_F(EngineMemoKeys, AChangedMemoMovesItsKeyAndItsForMembership) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    const std::string file = create(type, {"", "two", "", "four", ""});
    ASSERT_GT(zr_IndexTag(nullptr, "BYMEMO", "LEFT(NOTES,20)", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "FILLED", "NAME", 0, 0, "!EMPTY(NOTES)"), 0);
    reopen(file, type);
    ASSERT_NE(zr_Go(4), 0);
    ASSERT_NE(zr_PutMemo("NOTES", ""), 0);
    ASSERT_NE(zr_Go(3), 0);
    ASSERT_NE(zr_PutMemo("NOTES", "aaa first"), 0);
    ASSERT_NE(zr_Go(2), 0);
    ASSERT_NE(zr_PutMemo("NOTES", "zzz last"), 0);
    ASSERT_NE(zr_Commit(), 0);
    EXPECT_EQ(walk("FILLED"), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(walk("BYMEMO"), (std::vector<int32_t>{1, 4, 5, 3, 2}));
    reopen(file, type);
    EXPECT_EQ(walk("FILLED"), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(walk("BYMEMO"), (std::vector<int32_t>{1, 4, 5, 3, 2}));
    EXPECT_TRUE(codes().empty()) << codes().front();
    zr_CloseAll();
  }
}

// Random appends, memo changes, deletes (shown, as deleted records are not
// hidden here) and reopens; after each step both tags equal what a full
// evaluation of the model gives.
TEST_F(EngineMemoKeys, MemoTagsStayEqualToAFullEvaluation) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    std::mt19937 rng(30u + uint32_t(type));
    const auto randomMemo = [&] {
      if (rng() % 3 == 0) return std::string();
      std::string s = "m";
      for (int i = 0, n = 1 + int(rng() % 6); i < n; ++i) s += char('a' + rng() % 4);
      return s;
    };
    std::map<int32_t, std::string> model;
    std::vector<std::string> initial;
    for (int i = 0; i < 12; ++i) initial.push_back(randomMemo());
    const std::string file = create(type, initial);
    for (size_t i = 0; i < initial.size(); ++i) model[int32_t(i + 1)] = initial[i];
    ASSERT_GT(zr_IndexTag(nullptr, "BYMEMO", "LEFT(NOTES,20)", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "FILLED", "NAME", 0, 0, "!EMPTY(NOTES)"), 0);
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE(step);
      const unsigned what = rng() % 10;
      if (what < 3) {
        ASSERT_GT(zr_AppendBlank(), 0);
        const int32_t r = zr_RecNo();
        zr_PutString("NAME", ("N" + std::to_string(r)).c_str());
        model[r] = randomMemo();
        if (!model[r].empty()) {
          ASSERT_NE(zr_PutMemo("NOTES", model[r].c_str()), 0);
        }
      } else if (what < 8) {
        const int32_t r = 1 + int32_t(rng() % model.size());
        ASSERT_NE(zr_Go(r), 0);
        model[r] = randomMemo();
        ASSERT_NE(zr_PutMemo("NOTES", model[r].c_str()), 0);
      } else if (what < 9) {
        ASSERT_NE(zr_Go(1 + int32_t(rng() % model.size())), 0);
        zr_Delete();
      } else {
        ASSERT_NE(zr_Commit(), 0);
        reopen(file, type);
      }
      ASSERT_NE(zr_Commit(), 0);
      std::vector<int32_t> byMemo, filled;
      for (auto& [r, m] : model) {
        byMemo.push_back(r);
        if (m.find_first_not_of(' ') != std::string::npos) filled.push_back(r);
      }
      std::stable_sort(byMemo.begin(), byMemo.end(), [&](int32_t a, int32_t b) { return model[a] < model[b]; });
      // FILLED is keyed by NAME, "N" and the record number as text.
      std::sort(filled.begin(), filled.end(),
                [](int32_t a, int32_t b) { return std::to_string(a) < std::to_string(b); });
      ASSERT_EQ(walk("BYMEMO"), byMemo);
      ASSERT_EQ(walk("FILLED"), filled);
    }
    EXPECT_TRUE(codes().empty()) << codes().front();
    zr_CloseAll();
  }
}

}  // namespace
}  // namespace mxe7_test
