// Tags whose key or FOR condition reads a memo field, on both drivers: they
// are built from the memos as stored, follow every memo change (the old key
// from the memo as it was), and stay equal to a full evaluation of the table
// through appends, memo changes, deletes and reopens.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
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

// A pack of a table whose tags read a memo rebuilds them from the memos of
// the records it keeps, with or without a password, and its new files all
// take their places: no note of a swap under way and no new file is left,
// the area writes on, and the next open is silent. Before, the rebuild held
// the old memo file open, and every such pack failed (8000) half-way, its
// swap left for the next open to finish.
TEST_F(EngineMemoKeys, APackRebuildsTagsThatReadAMemoAndMovesEveryFile) {
  const char* const keys[] = {"LEFT(NOTES,12)", "LEN(NOTES)", "UPPER(NAME)+LEFT(NOTES,5)"};
  const std::vector<std::string> notes = {"memo of delta", "", "memo of alpha, a longer one", "bravo",
                                          "memo of echo", "x", "", "memo of charlie", "memo"};
  // The tag's key of a kept record as the model gives it, ordered as the tag orders it.
  const auto keyOf = [](size_t tag, const std::string& name, const std::string& note) {
    const auto padded = [](const std::string& text, size_t width) { return (text + std::string(width, ' ')).substr(0, width); };
    if (tag == 0) return padded(note, 12);
    // A memo read in an expression is 240 characters long, whatever its
    // text: every record has one key, in record order.
    if (tag == 1) return std::string("240");
    std::string upper = padded(name, 10);
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return upper + padded(note, 5);
  };
  int n = 0;
  for (const Format& format : kFormats) {
    for (const char* password : {static_cast<const char*>(nullptr), "geheim"}) {
      if (!driverBuilt(format.type)) continue;
      SCOPED_TRACE(std::string(format.name) + (password ? " with a password" : ""));
      const std::filesystem::path folder = path("pack" + std::to_string(++n));
      std::filesystem::create_directory(folder);
      const std::string table = (folder / "t.dbf").string();
      ASSERT_GT(zr_CreateNew(table.c_str(), "MK", format.type, 3), 0);
      zr_CreateField("NAME", "C", 10, 0);
      zr_CreateField("NOTES", "M", 10, 0);
      ASSERT_NE(zr_CreateExec(), 0);
      if (password) {
        ASSERT_EQ(zr_SetPassword(password), -1);
      }
      std::vector<std::pair<std::string, std::string>> kept;  // name and memo of each record pack keeps
      for (size_t i = 0; i < notes.size(); ++i) {
        const std::string name = "n" + std::to_string(9 - i);
        ASSERT_GT(zr_AppendBlank(), 0);
        zr_PutString("NAME", name.c_str());
        if (!notes[i].empty()) {
          ASSERT_NE(zr_PutMemo("NOTES", notes[i].c_str()), 0);
        }
        if (i % 3 == 1) {
          ASSERT_NE(zr_Delete(), 0);
        } else {
          kept.push_back({name, notes[i]});
        }
      }
      ASSERT_NE(zr_Commit(), 0);
      for (size_t t = 0; t < std::size(keys); ++t)
        ASSERT_GT(zr_IndexTag(nullptr, ("K" + std::to_string(t)).c_str(), keys[t], 0, 0, nullptr), 0);
      ASSERT_NE(zr_Close(), 0);
      const auto open = [&] {
        ASSERT_GT(zr_UseEx(table.c_str(), "MK", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_NORMAL), 0);
        if (password) {
          ASSERT_EQ(zr_SetPassword(password), -1);
        }
      };
      const auto expectTable = [&] {
        ASSERT_EQ(zr_RecCount(), int32_t(kept.size()));
        for (int32_t r = 1; r <= int32_t(kept.size()); ++r) {
          ASSERT_NE(zr_Go(r), 0);
          EXPECT_EQ(std::string(zr_GetTrimString("NAME")), kept[size_t(r - 1)].first);
          EXPECT_EQ(kept[size_t(r - 1)].second.empty() ? std::string() : memo("NOTES"), kept[size_t(r - 1)].second);
        }
        for (size_t t = 0; t < std::size(keys); ++t) {
          std::vector<int32_t> expected;
          for (int32_t r = 1; r <= int32_t(kept.size()); ++r) expected.push_back(r);
          std::stable_sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
            const auto& [na, ma] = kept[size_t(a - 1)];
            const auto& [nb, mb] = kept[size_t(b - 1)];
            return keyOf(t, na, ma) < keyOf(t, nb, mb);
          });
          EXPECT_EQ(walk(("K" + std::to_string(t)).c_str()), expected) << keys[t];
        }
        zr_SetOrder(0);
      };
      open();
      clearReports();
      EXPECT_EQ(zr_Pack(), -1);
      EXPECT_TRUE(codes().empty()) << reports().front().text;
      expectTable();
      std::vector<std::string> files;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().filename());
      std::vector<std::string> own = {"t.dbf", std::string("t") + format.indexExt, std::string("t") + format.memoExt};
      std::sort(files.begin(), files.end());
      std::sort(own.begin(), own.end());
      EXPECT_EQ(files, own);
      // The area writes on, its memo and keys in the new files.
      ASSERT_NE(zr_Go(1), 0);
      ASSERT_NE(zr_PutMemo("NOTES", "a new memo after the pack"), 0);
      ASSERT_NE(zr_Commit(), 0);
      kept[0].second = "a new memo after the pack";
      expectTable();
      ASSERT_NE(zr_Close(), 0);
      open();
      expectTable();
      EXPECT_TRUE(codes().empty()) << reports().front().text;
      ASSERT_NE(zr_Close(), 0);
    }
  }
}

// Random appends, memo changes, deletes (shown, as deleted records are not
// hidden here) and reopens; after each step both tags equal what a full
// evaluation of the model gives.
// A plain table's records appended to a protected one (its memos scrambled
// there) get their keys from the memos' plain text, as records filled by
// puts do: a seek finds each by its memo, and the tag keeps its order when
// it is built again. Every format, copies of the same layout and of others.
TEST_F(EngineMemoKeys, RecordsAppendedToAProtectedTableAreKeyedByTheirPlainMemos) {
  const std::vector<std::string> notes = {"memo of delta", "memo of alpha", "memo of echo"};
  for (const Format& format : kFormats) {
    if (!driverBuilt(format.type)) continue;
    for (const bool sameLayout : {true, false}) {
      SCOPED_TRACE(std::string(format.name) + (sameLayout ? ", same layout" : ", other layout"));
      const std::filesystem::path folder = path(std::string(format.name) + (sameLayout ? "_same" : "_other"));
      std::filesystem::create_directory(folder);
      const std::string source = (folder / "src.dbf").string(), target = (folder / "t.dbf").string();
      ASSERT_GT(zr_CreateNew(source.c_str(), "SRC", format.type, 3), 0);
      zr_CreateField("NAME", "C", 10, 0);
      zr_CreateField("NOTES", "M", 10, 0);
      if (!sameLayout) zr_CreateField("EXTRA", "C", 4, 0);
      ASSERT_NE(zr_CreateExec(), 0);
      for (size_t i = 0; i < notes.size(); ++i) {
        ASSERT_GT(zr_AppendBlank(), 0);
        zr_PutString("NAME", ("S" + std::to_string(i + 1)).c_str());
        ASSERT_NE(zr_PutMemo("NOTES", notes[i].c_str()), 0);
      }
      ASSERT_NE(zr_Close(), 0);
      ASSERT_GT(zr_CreateNew(target.c_str(), "T", format.type, 2), 0);
      zr_CreateField("NAME", "C", 10, 0);
      zr_CreateField("NOTES", "M", 10, 0);
      ASSERT_NE(zr_CreateExec(), 0);
      ASSERT_EQ(zr_SetPassword("geheim"), -1);
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", "OWN");
      ASSERT_NE(zr_PutMemo("NOTES", "memo of bravo"), 0);
      ASSERT_NE(zr_Commit(), 0);
      ASSERT_GT(zr_IndexTag(nullptr, "BYMEMO", "LEFT(NOTES,12)", 0, 0, nullptr), 0);
      clearReports();
      ASSERT_NE(zr_AppendFrom(source.c_str(), format.type, nullptr), 0) << (reports().empty() ? "" : reports()[0].text);
      for (const std::string& note : notes) {
        SCOPED_TRACE(note);
        EXPECT_NE(zr_Seek(note.substr(0, 12).c_str()), 0);
        EXPECT_EQ(memo("NOTES"), note);
      }
      const std::vector<int32_t> appended = walk("BYMEMO");
      EXPECT_EQ(appended, (std::vector<int32_t>{3, 1, 2, 4}));
      ASSERT_NE(zr_Reindex(), 0);
      EXPECT_EQ(walk("BYMEMO"), appended);
      zr_CloseAll();
    }
  }
}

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
