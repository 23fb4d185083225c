// Sort lists: row layout, several typed keys in both directions, the second
// key decided key by key, and both storages.
#include <gtest/gtest.h>

#include <filesystem>

#include "errors.h"
#include "sort_list.h"

namespace mxesql {
namespace {

class SqlSortLists : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    TErrList::instance().SetReportLevel(0);
    CaseSensitiveCompare = false;
    if (GetParam()) list = std::make_unique<TFileSortList>(false, 2000000);
    else list = std::make_unique<TMemSortList>();
  }
  void TearDown() override { TErrList::instance().Reset(); }

  // Source numbers in sorted order.
  std::vector<int32_t> order() {
    std::vector<int32_t> out;
    for (int32_t n = 1; n <= list->GetCount(); ++n) {
      list->SetRecNo(n);
      out.push_back(list->GetSourceRecNo());
    }
    return out;
  }
  std::unique_ptr<TqvSortList> list;
};

// A text key holds the address of its text, whatever the size asked for.
TEST_P(SqlSortLists, LayoutOfKeys) {
  TSrtField* s = list->AddField(0, 10, false);
  TSrtField* i = list->AddField(5, 0, false);
  EXPECT_EQ(list->RowSize, 16);
  EXPECT_EQ(s->Offset, 4);
  EXPECT_EQ(i->Offset, 12);
  list->Clear();
  EXPECT_EQ(list->AddField(6, 0, false)->Offset, 4);
  EXPECT_EQ(list->RowSize, 6);
}

TEST_P(SqlSortLists, OneKeyBothDirections) {
  TSrtField* k = list->AddField(5, 0, false);
  for (int v : {3, 1, 2}) {
    list->AppendRow();
    list->SetSourceRecNo(v * 10);
    k->SetAsInteger(v);
  }
  list->Sort();
  EXPECT_EQ(order(), (std::vector<int32_t>{10, 20, 30}));
  k->Desc = true;
  list->Sort();
  EXPECT_EQ(order(), (std::vector<int32_t>{30, 20, 10}));
}

TEST_P(SqlSortLists, SecondKeyIsComparedKeyByKey) {
  // A ascending, B descending.
  TSrtField* a = list->AddField(5, 0, false);
  TSrtField* b = list->AddField(0, 5, true);
  const std::pair<int, const char*> rows[] = {{1, "x"}, {2, "a"}, {1, "y"}, {2, "b"}};
  for (size_t r = 0; r < 4; ++r) {
    list->AppendRow();
    list->SetSourceRecNo(static_cast<int32_t>(r + 1));
    a->SetAsInteger(rows[r].first);
    b->SetAsString(rows[r].second);
  }
  list->Sort();
  EXPECT_EQ(order(), (std::vector<int32_t>{3, 1, 4, 2}));
}

TEST_P(SqlSortLists, FirstKeysThatConcatenateAlikeStillSeparateRuns) {
  // Keys ("ab","c") and ("a","bc") read alike when their texts are joined;
  // they differ in the first key, so the second key must not mix them.
  TSrtField* k1 = list->AddField(0, 5, false);
  TSrtField* k2 = list->AddField(0, 5, false);
  TSrtField* k3 = list->AddField(5, 0, false);
  const struct {
    const char *a, *b;
    int c;
  } rows[] = {{"ab", "c", 1}, {"a", "bc", 2}, {"ab", "c", 0}, {"a", "bc", 1}};
  for (size_t r = 0; r < 4; ++r) {
    list->AppendRow();
    list->SetSourceRecNo(static_cast<int32_t>(r + 1));
    k1->SetAsString(rows[r].a);
    k2->SetAsString(rows[r].b);
    k3->SetAsInteger(rows[r].c);
  }
  list->Sort();
  EXPECT_EQ(order(), (std::vector<int32_t>{4, 2, 3, 1}));
}

TEST_P(SqlSortLists, TypedKeysAndTexts) {
  TSrtField* f = list->AddField(2, 0, false);
  TSrtField* d = list->AddField(3, 0, false);
  TSrtField* l = list->AddField(4, 0, true);
  TSrtField* c = list->AddField(1, 0, false);
  TSrtField* b = list->AddField(6, 0, false);
  TSrtField* g = list->AddField(7, 0, false);
  list->AppendRow();
  f->SetAsString("-1.5");
  d->SetAsString("1/1/2001 12:00:00");
  l->SetAsString("-9000000000");
  c->SetAsString("2.5");
  b->SetAsString("T");
  g->SetAsGuid(StringToGuid("{00000001-0002-0003-0405-060708090A0B}"));
  EXPECT_EQ(f->GetAsString(), "-1.5");
  EXPECT_EQ(d->GetAsFloat(), 36892.5);
  EXPECT_EQ(d->GetAsString(), "1/1/2001 12:00:00");
  EXPECT_EQ(l->GetAsLargeInt(), -9000000000LL);
  EXPECT_EQ(c->GetAsCurrency(), 25000);
  EXPECT_EQ(b->GetAsString(), "T");
  EXPECT_EQ(GuidToString(g->GetAsGuid()), "{00000001-0002-0003-0405-060708090A0B}");
  EXPECT_EQ(g->GetAsString(), "");
  EXPECT_EQ(f->GetAsInteger(), 0);  // other types read as zero

  try {
    f->SetAsString("abc");
    FAIL();
  } catch (const EKDExpt& e) {
    EXPECT_EQ(e.Code, 559);
  }
  EXPECT_THROW(list->AddField(5, 0, false)->SetAsString("1.5"), EKDExpt);
  EXPECT_THROW(b->SetAsString("maybe"), EKDExpt);
}

TEST_P(SqlSortLists, StringKeysAreCaseBlindUnlessAsked) {
  TSrtField* k = list->AddField(0, 8, false);
  for (const char* s : {"abc", "ABC", "Abd", "abb"}) {
    list->AppendRow();
    list->SetSourceRecNo(list->GetCount());
    k->SetAsString(s);
  }
  EXPECT_TRUE(list->RowsEqual(1, 1));
  EXPECT_FALSE(list->RowsEqual(1, 2));
  list->Sort();
  EXPECT_EQ(order(), (std::vector<int32_t>{4, 1, 2, 3}));  // abc and ABC equal: append order kept
  CaseSensitiveCompare = true;
  list->Sort();
  list->SetRecNo(2);
  EXPECT_EQ(k->GetAsString(), "abc");
  list->SetRecNo(3);
  EXPECT_EQ(k->GetAsString(), "ABC");
}

// A key holds a text whole up to the longest a text column holds, and one
// longer cut there; texts of any length are told apart and ordered. Before,
// a key was as wide as its column when the list was made, and a text longer
// than that was cut: rows that differed after it sorted and grouped as equal.
TEST_P(SqlSortLists, TextKeysHoldTheirTextsWhole) {
  TSrtField* k = list->AddField(0, 3, false);
  EXPECT_EQ(k->Size, 8);
  const std::string longer = std::string(5000, 'x') + "b", shorter = std::string(5000, 'x') + "a";
  for (const std::string& text : {longer, shorter, std::string(20000, 'y')}) {
    list->AppendRow();
    list->SetSourceRecNo(list->GetCount());
    k->SetAsString(text);
  }
  EXPECT_FALSE(list->RowsEqual(1, 2));
  list->Sort();
  EXPECT_EQ(order(), (std::vector<int32_t>{2, 1, 3}));
  list->SetRecNo(1);
  EXPECT_EQ(k->GetAsString(), shorter);
  list->SetRecNo(3);
  EXPECT_EQ(k->GetAsString().size(), 8192u);
}

TEST_P(SqlSortLists, RecordNumbersAreChecked) {
  list->AddField(5, 0, false);
  list->AppendRow();
  EXPECT_THROW(list->SetRecNo(0), EKDExpt);
  EXPECT_THROW(list->SetRecNo(2), EKDExpt);
  list->SetSourceRecNo(7);
  list->SetRecNo(1);
  EXPECT_EQ(list->GetSourceRecNo(), 7);
}

// Grouping finds a row's group by the hash of its keys: every two rows the
// sort finds equal must share it, in both case modes (letters of either case,
// umlauts of code page 1252, the zeros of either sign, a null apart from the
// empty text). Rows the sort tells apart should mostly hash apart.
TEST_P(SqlSortLists, RowsWithEqualKeysShareTheirHash) {
  TSrtField* text = list->AddField(0, 0, false, true);
  TSrtField* number = list->AddField(2, 0, false, true);
  struct Row {
    const char* text;  // null: no value
    double number;
  };
  const Row rows[] = {{"abc", 1},        {"ABC", 1},         {"aBc", 1},         {"abc ", 1},
                      {"\xe4\xf6\xfc", 0}, {"\xc4\xd6\xdc", -0.0}, {"\xdf", 2},         {"SS", 2},
                      {"", 3},           {nullptr, 3},       {"Stra\xdf" "e", 4}, {"STRASSE", 4},
                      {"\xff", 5},       {"\x9f", 5}};
  for (const Row& row : rows) {
    list->AppendRow();
    list->SetSourceRecNo(list->GetCount());
    if (row.text != nullptr) text->SetAsString(row.text);
    number->SetAsFloat(row.number);
  }
  for (const bool caseSensitive : {false, true}) {
    CaseSensitiveCompare = caseSensitive;
    int32_t equalPairs = 0, unequalApart = 0, unequalPairs = 0;
    for (int32_t a = 1; a <= list->GetCount(); ++a) {
      for (int32_t b = a + 1; b <= list->GetCount(); ++b) {
        list->SetRecNo(a);
        const std::vector<uint8_t> rowA(list->GetActiveRow(), list->GetActiveRow() + list->RowSize);
        list->SetRecNo(b);
        const uint8_t* rowB = list->GetActiveRow();
        if (list->CompareRows(rowA.data(), rowB) == 0) {
          ++equalPairs;
          EXPECT_EQ(list->HashKeys(rowA.data()), list->HashKeys(rowB)) << a << " " << b << " case " << caseSensitive;
        } else {
          ++unequalPairs;
          unequalApart += list->HashKeys(rowA.data()) != list->HashKeys(rowB) ? 1 : 0;
        }
      }
    }
    // abc, ABC and aBc are equal without case, and so are the umlauts and
    // the two y-diaereses; with case nothing is.
    EXPECT_EQ(equalPairs, caseSensitive ? 0 : 5);
    EXPECT_EQ(unequalApart, unequalPairs);
  }
  CaseSensitiveCompare = false;
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, SqlSortLists, ::testing::Values(false, true));

TEST(SqlFileSortList, RowsBeyondTheMapAreRefusedAndTheFileGoes) {
  TErrList::instance().SetReportLevel(0);
  std::string name;
  {
    TFileSortList list(false, 64);
    name = list.FileName;
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ((std::filesystem::status(name).permissions() & std::filesystem::perms::others_read),
              std::filesystem::perms::none);
    list.AddField(0, 0, false);
    list.AddField(2, 0, false);  // 20 bytes a row
    list.AppendRow();
    list.AppendRow();
    list.AppendRow();
    try {
      list.AppendRow();
      FAIL();
    } catch (const EKDExpt& e) {
      EXPECT_EQ(e.Code, 571);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(name));
  TErrList::instance().Reset();
}

}  // namespace
}  // namespace mxesql
