// Orders through the engine: tags built over a table order its records,
// seeks find keys, scopes bound the walk, and every write keeps the keys of
// every tag in place (checked against a model of the table).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

using mxe7_test::EngineTest;

class EngineOrders : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }

  // NAME C(12), AMOUNT N(8,0) with `rows` records; the model keeps them.
  std::string create(const std::string& name, int rows) {
    const std::string file = path(name).string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "ORD", ZR_TABLE_FOX, 5), 0);
    zr_CreateField("NAME", "C", 12, 0);
    zr_CreateField("AMOUNT", "N", 8, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (int i = 0; i < rows; ++i) append(randomName(), double(rng() % 1000) - 500);
    EXPECT_NE(zr_Commit(), 0);
    return file;
  }

  void append(const std::string& name, double amount) {
    ASSERT_GT(zr_AppendBlank(), 0);
    zr_PutString("NAME", name.c_str());
    zr_PutDouble("AMOUNT", amount);
    model[zr_RecNo()] = {padded(name), amount};
  }

  std::string randomName() {
    std::string s;
    for (int i = 0, n = 1 + int(rng() % 8); i < n; ++i) s += char('A' + rng() % 6);
    return s;
  }

  static std::string padded(std::string s) {
    s.resize(12, ' ');
    return s;
  }

  // Record numbers in the controlling order, walked from the top.
  std::vector<int32_t> walk() {
    std::vector<int32_t> out;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) out.push_back(zr_RecNo());
    return out;
  }

  std::vector<int32_t> walkBack() {
    std::vector<int32_t> out;
    for (zr_GoBottom(); !zr_Bof(); zr_Skip(-1)) {
      out.push_back(zr_RecNo());
      if (out.size() > model.size() + 1) break;
    }
    std::reverse(out.begin(), out.end());
    return out;
  }

  // What the model says the walk is: stable by record number among equal keys.
  template <class Key>
  std::vector<int32_t> expected(Key key, bool descending = false) {
    std::vector<int32_t> recs;
    for (auto& [r, row] : model) recs.push_back(r);
    std::stable_sort(recs.begin(), recs.end(), [&](int32_t a, int32_t b) { return key(model[a]) < key(model[b]); });
    if (descending) std::reverse(recs.begin(), recs.end());
    return recs;
  }

  struct Row {
    std::string name;
    double amount;
  };
  std::map<int32_t, Row> model;
  std::mt19937 rng{7};
};

auto byName = [](const auto& row) { return row.name; };
auto byAmount = [](const auto& row) { return row.amount; };

TEST_F(EngineOrders, TagsOrderRecordsAndFollowEveryWrite) {
  const std::string file = create("orders.dbf", 300);
  const int16_t nameOrder = zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr);
  ASSERT_GT(nameOrder, 0);
  const int16_t amountOrder = zr_IndexTag(nullptr, "AMT", "AMOUNT", 0, -1, nullptr);
  ASSERT_GT(amountOrder, 0);
  EXPECT_EQ(zr_TagCount(), 2);
  EXPECT_STREQ(zr_TagName(amountOrder), "AMT");
  EXPECT_STREQ(zr_IndexKey(), "AMOUNT");
  EXPECT_STREQ(zr_IndexKeyField(), "AMOUNT");
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_ORDER_COUNT, nullptr), 2);
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_DESCENDING, nullptr), 1);
  zr_SetOrder(nameOrder);
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_DESCENDING, nullptr), 0);

  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    zr_SetOrder(nameOrder);
    const auto names = expected(byName);
    EXPECT_EQ(walk(), names);
    EXPECT_EQ(walkBack(), names);
    zr_SetOrder(amountOrder);
    // Descending: the tree read backwards, so equal keys come last record first.
    std::vector<int32_t> amounts;
    for (auto& [r, row] : model) amounts.push_back(r);
    std::stable_sort(amounts.begin(), amounts.end(),
                     [&](int32_t a, int32_t b) { return model[a].amount > model[b].amount; });
    for (auto it = amounts.begin(); it != amounts.end();) {
      auto end = std::find_if(it, amounts.end(), [&](int32_t r) { return model[r].amount != model[*it].amount; });
      std::reverse(it, end);
      it = end;
    }
    EXPECT_EQ(walk(), amounts);
  };
  check("built");

  // Changes, appends and new keys at both ends.
  zr_SetOrder(0);
  for (int i = 0; i < 100; ++i) {
    const int32_t r = 1 + int32_t(rng() % model.size());
    ASSERT_NE(zr_Go(r), 0);
    const std::string name = randomName();
    zr_PutString("NAME", name.c_str());
    model[r].name = padded(name);
    if (i % 3 == 0) {
      zr_PutDouble("AMOUNT", double(i) * 7 - 300);
      model[r].amount = double(i) * 7 - 300;
    }
  }
  for (int i = 0; i < 50; ++i) append(randomName(), double(rng() % 1000) - 500);
  ASSERT_NE(zr_Commit(), 0);
  check("changed");

  // Seeks: exact and soft.
  zr_SetOrder(nameOrder);
  const auto names = expected(byName);
  const std::string firstName = model[names.front()].name;
  EXPECT_NE(zr_Seek(firstName.substr(0, firstName.find(' ')).c_str()), 0);
  EXPECT_EQ(zr_RecNo(), names.front());
  EXPECT_EQ(zr_Seek("ZZZ"), 0);
  EXPECT_NE(zr_Eof(), 0);
  zr_SetSoftSeek(1);
  EXPECT_EQ(zr_Seek("BZ"), 0);  // names use A to F only: the first key after it
  const auto after = std::find_if(names.begin(), names.end(), [&](int32_t r) { return model[r].name >= "BZ"; });
  EXPECT_EQ(zr_RecNo(), *after);
  zr_SetSoftSeek(0);

  // Scope: only the keys starting with "C".
  ASSERT_NE(zr_SetScope("C", "C"), 0);
  std::vector<int32_t> scoped;
  for (int32_t r : names)
    if (model[r].name[0] == 'C') scoped.push_back(r);
  EXPECT_EQ(walk(), scoped);
  zr_SetScope("", "");
  EXPECT_EQ(walk(), names);

  // Reopening the table opens its production index.
  ASSERT_NE(zr_Close(), 0);
  ASSERT_GT(zr_UseEx(file.c_str(), "ORD", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  EXPECT_EQ(zr_TagCount(), 2);
  check("reopened");
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineOrders, HandlesListTheTableMemoAndEachIndexFile) {
  create("handles.dbf", 5);
  EXPECT_EQ(zr_GetHandleCount(), 2);  // table and memo, no index yet
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "AMOUNT", "AMOUNT", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(path("more.cdx").c_str(), "UNAME", "UPPER(NAME)", 0, 0, nullptr), 0);
  EXPECT_EQ(zr_GetHandleCount(), 4);  // one compound file of two tags, and another
  int32_t handles[6] = {-1, -1, -1, -1, -1, -1};
  zr_GetHandles(handles, 6);
  EXPECT_GT(handles[0], 0);
  EXPECT_EQ(handles[1], 0);  // no memo file
  EXPECT_GT(handles[2], 0);
  EXPECT_GT(handles[3], 0);
  EXPECT_NE(handles[2], handles[3]);
  EXPECT_EQ(handles[4], 0);  // cells beyond the files are left at 0
  // Only as many as the caller has room for.
  int32_t two[3] = {-1, -1, -1};
  zr_GetHandles(two, 2);
  EXPECT_EQ(two[2], -1);
  EXPECT_GE(zr_SetHandles(64), 64);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineOrders, BadInputIsRefusedAndTheTableStaysWhole) {
  create("bad.dbf", 20);
  clearReports();
  EXPECT_EQ(zr_IndexTag(nullptr, "BROKEN", "NAME +", 0, 0, nullptr), 0);
  EXPECT_TRUE(reported(6800));
  EXPECT_EQ(zr_TagCount(), 0);
  clearReports();
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  EXPECT_EQ(zr_IndexTag(nullptr, "DUP", std::string(300, 'A').c_str(), 0, 0, nullptr), 0);
  EXPECT_FALSE(codes().empty());
  EXPECT_EQ(zr_RecCount(), 20);
  EXPECT_EQ(walk().size(), 20u);
}

TEST_F(EngineOrders, DateForAndUniqueTagsHoldTheRightKeys) {
  const std::string file = path("kinds.dbf").string();
  ASSERT_GT(zr_CreateNew(file.c_str(), "KINDS", ZR_TABLE_FOX, 5), 0);
  zr_CreateField("NAME", "C", 12, 0);
  zr_CreateField("AMOUNT", "N", 8, 0);
  zr_CreateField("BORN", "D", 8, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  zr_SetDateFormat(ZR_DATE_STORED);
  const char* days[] = {"20240301", "19991231", "20240301", "", "20000101"};
  for (int i = 0; i < 5; ++i) {
    ASSERT_GT(zr_AppendBlank(), 0);
    zr_PutString("NAME", i % 2 ? "odd" : "even");
    zr_PutDouble("AMOUNT", i);
    zr_PutDateString("BORN", days[i]);
  }
  ASSERT_NE(zr_Commit(), 0);
  struct Case {
    const char* tag;
    const char* key;
    int16_t options;
    const char* condition;
    std::vector<int32_t> walk;
  } cases[] = {
      {"DAYS", "BORN", 0, nullptr, {4, 2, 5, 1, 3}},  // the empty date first
      {"ODDS", "AMOUNT", 0, "NAME = 'odd'", {2, 4}},
      {"ONCE", "UPPER('x' + NAME)", 1, nullptr, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    ASSERT_GT(zr_IndexTag(nullptr, c.tag, c.key, c.options, 0, c.condition), 0);
    EXPECT_EQ(walk(), c.walk);
  }
  EXPECT_STREQ(zr_IndexKeyField(), "NAME");  // the first field the key names
  // A record that leaves the FOR condition leaves the tag; one that enters it joins.
  zr_SetOrder(zr_TagArea("ODDS"));
  zr_SetOrder(0);
  zr_Go(2);
  zr_PutString("NAME", "even");
  zr_Go(3);
  zr_PutString("NAME", "odd");
  ASSERT_NE(zr_Commit(), 0);
  zr_SetOrder(zr_TagArea("ODDS"));
  EXPECT_EQ(walk(), (std::vector<int32_t>{3, 4}));
  // Deleted records hide from the ordered walk while the setting is on.
  zr_Go(4);
  zr_Delete();
  zr_SetDeleted(-1);
  EXPECT_EQ(walk(), (std::vector<int32_t>{3}));
  zr_SetDeleted(0);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineOrders, DamagedIndexIsRefusedAndTheTableStillOpens) {
  const std::string file = create("damaged.dbf", 30);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  // The same name again replaces the tag: one tag, still whole.
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, -1, nullptr), 0);
  EXPECT_EQ(zr_TagCount(), 1);
  EXPECT_EQ(walk().size(), 30u);
  ASSERT_NE(zr_Close(), 0);
  const std::filesystem::path cdx = path("damaged.cdx");
  const struct {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"truncated", [&] { std::filesystem::resize_file(cdx, 1000); }},
      {"garbage directory", [&] {
         std::fstream f(cdx, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(0);
         f.write(std::string(512, '\xEE').data(), 512);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    clearReports();
    ASSERT_GT(zr_UseEx(file.c_str(), "ORD", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
    EXPECT_TRUE(reported(800)) << ::testing::PrintToString(codes());
    EXPECT_EQ(zr_TagCount(), 0);
    EXPECT_EQ(zr_RecCount(), 30);
    ASSERT_NE(zr_Close(), 0);
  }
}

TEST_F(EngineOrders, DeletingTagsRemovesTheFileOnlyWithItsLastTag) {
  const std::string file = create("tags.dbf", 40);
  ASSERT_GT(zr_IndexTag(nullptr, "A", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "B", "AMOUNT", 0, 0, nullptr), 0);
  const std::filesystem::path cdx = path("tags.cdx");
  EXPECT_NE(zr_TagDelete("A"), 0);
  EXPECT_TRUE(std::filesystem::exists(cdx));
  EXPECT_EQ(zr_TagCount(), 1);
  EXPECT_STREQ(zr_TagName(1), "B");
  ASSERT_NE(zr_Close(), 0);
  ASSERT_GT(zr_UseEx(file.c_str(), "ORD", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  EXPECT_EQ(zr_TagCount(), 1);
  zr_SetOrder(1);
  EXPECT_EQ(walk(), expected(byAmount));
  EXPECT_NE(zr_TagDelete("B"), 0);
  EXPECT_EQ(zr_TagCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(cdx));
  EXPECT_EQ(zr_TagDelete("B"), 0);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineOrders, TextsBeyondTheHeaderAndProductionTagsOfSharedTablesAreRefused) {
  const std::string file = create("limits.dbf", 10);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  std::string longFor = "AMOUNT > 0";
  while (longFor.size() < 300) longFor += " .OR. AMOUNT > 0";
  clearReports();
  EXPECT_EQ(zr_IndexTag(nullptr, "WIDE", "NAME", 0, 0, longFor.c_str()), 0);
  EXPECT_TRUE(reported(6500)) << ::testing::PrintToString(codes());
  EXPECT_EQ(zr_TagCount(), 1);
  ASSERT_NE(zr_Close(), 0);
  ASSERT_GT(zr_UseEx(file.c_str(), "ORD", ZR_OPEN_SHARED, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  EXPECT_EQ(zr_TagCount(), 1);
  clearReports();
  EXPECT_EQ(zr_IndexTag(nullptr, "MORE", "AMOUNT", 0, 0, nullptr), 0);
  EXPECT_TRUE(reported(750));
  EXPECT_EQ(zr_TagCount(), 1);
  EXPECT_EQ(walk().size(), 10u);
}

TEST_F(EngineOrders, CustomTagsHoldOnlyTheKeysTheProgramAdds) {
  create("custom.dbf", 6);
  const int16_t order = zr_IndexTag(nullptr, "PICKED", "NAME", 2, 0, nullptr);
  ASSERT_GT(order, 0);
  EXPECT_TRUE(walk().empty());
  zr_SetOrder(0);
  for (int32_t r : {5, 2}) {
    zr_Go(r);
    EXPECT_NE(zr_KeyAdd("PICKED"), 0);
  }
  zr_Go(2);
  zr_PutString("NAME", "ZZZ");  // a custom order keeps its keys through writes
  ASSERT_NE(zr_Commit(), 0);
  zr_SetOrder(order);
  const std::vector<int32_t> picked = walk();
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_EQ(std::vector<int32_t>(picked.begin(), picked.end()),
            model[2].name < model[5].name ? (std::vector<int32_t>{2, 5}) : (std::vector<int32_t>{5, 2}));
  zr_SetOrder(0);
  zr_Go(5);
  EXPECT_NE(zr_KeyDrop("PICKED"), 0);
  EXPECT_EQ(zr_KeyDrop("PICKED"), 0);  // nothing left to drop
  zr_SetOrder(order);
  EXPECT_EQ(walk(), (std::vector<int32_t>{2}));
  // Flipping the direction reads the same keys backwards.
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  const std::vector<int32_t> forward = walk();
  EXPECT_NE(zr_IndexFlip(), 0);
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_DESCENDING, nullptr), 1);
  const std::vector<int32_t> backward = walk();
  EXPECT_EQ(std::vector<int32_t>(backward.rbegin(), backward.rend()).size(), forward.size());
  std::vector<std::string> a, b;
  for (int32_t r : forward) a.push_back(model[r].name);
  for (auto it = backward.rbegin(); it != backward.rend(); ++it) b.push_back(model[*it].name);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineOrders, SingleTagFilesPositionsTagInfoAndReindex) {
  const std::string file = create("single.dbf", 50);
  const std::string idx = path("amounts.idx").string();
  const int16_t order = zr_Index(idx.c_str(), "AMOUNT", 0, 0, nullptr);
  ASSERT_GT(order, 0);
  EXPECT_EQ(zr_IndexOrd(), order);
  const std::vector<int32_t> amounts = expected(byAmount);
  EXPECT_EQ(walk(), amounts);

  // Positions: the ordinal of the current key, relative positions 0..1.
  zr_GoTop();
  zr_Skip(9);
  EXPECT_EQ(zr_OrderRecNo(), 10);
  const double p = zr_OrderPosGet();
  EXPECT_GT(p, 0.0);
  EXPECT_LT(p, 1.0);
  EXPECT_NE(zr_OrderPosSet(1.5), 0);  // clamped: the last key
  EXPECT_EQ(zr_RecNo(), amounts.back());
  EXPECT_NE(zr_OrderPosSet(-1), 0);
  EXPECT_EQ(zr_RecNo(), amounts.front());

  // A descending production tag beside it; a seek in it finds the first key
  // in its own direction.
  const int16_t names = zr_IndexTag(nullptr, "NAMEDESC", "NAME", 0, -1, nullptr);
  ASSERT_GT(names, 0);
  const std::vector<int32_t> byNameDown = walk();
  const std::string top = model[byNameDown.front()].name;
  EXPECT_NE(zr_Seek(top.substr(0, 1).c_str()), 0);
  EXPECT_EQ(zr_RecNo(), byNameDown.front());

  ZR_TAGINFO cells[4] = {};
  ZR_TAGSINFO info{4, cells};
  EXPECT_NE(zr_TagInfo(&info), 0);
  EXPECT_EQ(zr_TagCount(), 2);
  EXPECT_STREQ(cells[0].name, "AMOUNTS.IDX");
  EXPECT_EQ(cells[0].hasParentIndex, 0);
  EXPECT_STREQ(cells[1].name, "NAMEDESC");
  EXPECT_NE(cells[1].active, 0);
  EXPECT_NE(cells[1].descending, 0);
  EXPECT_NE(cells[1].hasParentIndex, 0);
  EXPECT_STREQ(cells[1].keyExpression, "NAME");

  // Reindex rebuilds both from the records; the single-tag file reopens by name.
  EXPECT_NE(zr_Reindex(), 0);
  EXPECT_EQ(walk(), byNameDown);
  ASSERT_NE(zr_Close(), 0);
  ASSERT_GT(zr_UseEx(file.c_str(), "ORD", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  EXPECT_EQ(zr_TagCount(), 1);
  const int16_t reopened = zr_IndexOpen(idx.c_str());
  ASSERT_GT(reopened, 0);
  EXPECT_EQ(zr_IndexOrd(), reopened);
  EXPECT_EQ(walk(), amounts);
  EXPECT_TRUE(codes().empty());
}

TEST_F(EngineOrders, AClosedOrderLeavesAGapThatFocusAndClearStillPass) {
  const std::string file = create("gaps.dbf", 25);
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  const std::string a = path("a.idx").string(), b = path("b.idx").string();
  const int16_t first = zr_Index(a.c_str(), "AMOUNT", 0, 0, nullptr);
  const int16_t second = zr_Index(b.c_str(), "AMOUNT", 0, -1, nullptr);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, first);
  zr_SetOrder(first);
  EXPECT_NE(zr_IndexClose(), 0);
  EXPECT_EQ(zr_TagCount(), 2);
  EXPECT_EQ(zr_IndexOrd(), 0);
  EXPECT_EQ(zr_SetOrder(second), second);
  const std::vector<int32_t> down = walk();
  EXPECT_EQ(down.size(), 25u);
  EXPECT_EQ(zr_SetOrder(first), 0);  // closed: refused, the order stays
  EXPECT_TRUE(reported(5700));
  EXPECT_EQ(zr_IndexOrd(), second);
  // A change while the gap is there still reaches the order behind it.
  zr_SetOrder(0);
  zr_Go(1);
  zr_PutDouble("AMOUNT", 1e6);
  ASSERT_NE(zr_Commit(), 0);
  zr_SetOrder(second);
  zr_GoTop();
  EXPECT_EQ(zr_RecNo(), 1);
  EXPECT_NE(zr_CloseIndexes(), 0);
  EXPECT_EQ(zr_TagCount(), 0);
  EXPECT_EQ(zr_IndexOpen(b.c_str()), 1);
  zr_GoTop();
  EXPECT_EQ(zr_RecNo(), 1);
}

// A small table whose order is easy to read: NAME and AMOUNT of records 1..7
// sort by name as AB(2) BA(1) BB(4) BC(6) CA(3) CB(5) D(7), by amount as
// 10(2) 20(1) 20(4) 30(6) 40(3) 50(5) 60(7). Tags NAME, NAMEDOWN and AMOUNT.
class EngineScopes : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
    const std::string file = path("scopes.dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "SCOPES", ZR_TABLE_FOX, 5), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("AMOUNT", "N", 5, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    const struct {
      const char* name;
      double amount;
    } rows[] = {{"BA", 20}, {"AB", 10}, {"CA", 40}, {"BB", 20}, {"CB", 50}, {"BC", 30}, {"D", 60}};
    for (const auto& row : rows) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", row.name);
      zr_PutDouble("AMOUNT", row.amount);
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "NAMEDOWN", "NAME", 0, -1, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "AMOUNT", "AMOUNT", 0, 0, nullptr), 0);
  }

  static std::vector<int32_t> walk() {
    std::vector<int32_t> out;
    for (zr_GoTop(); !zr_Eof() && out.size() < 10; zr_Skip(1)) out.push_back(zr_RecNo());
    return out;
  }

  static std::vector<int32_t> walkBack() {
    std::vector<int32_t> out;
    for (zr_GoBottom(); !zr_Bof() && !zr_Eof() && out.size() < 10; zr_Skip(-1)) out.push_back(zr_RecNo());
    std::reverse(out.begin(), out.end());
    return out;
  }
};

using Recs = std::vector<int32_t>;

TEST_F(EngineScopes, ScopesLimitEveryMoveInBothDirections) {
  const struct Case {
    const char* tag;
    const char* low;
    const char* high;
    Recs records;  // in the tag's order
    const char* top;  // zr_GetScope(0) and (1): the first bound in the order's direction first
    const char* bottom;
  } cases[] = {
      {"NAME", "B", "", {1, 4, 6}, "B", ""},  // a top alone: the keys beginning with it
      {"NAMEDOWN", "B", "", {6, 4, 1}, "B", ""},
      {"NAME", "B", "C", {1, 4, 6, 3, 5}, "B", "C"},
      {"NAMEDOWN", "B", "C", {5, 3, 6, 4, 1}, "C", "B"},
      {"NAME", "BB", "CA", {4, 6, 3}, "BB", "CA"},
      {"NAMEDOWN", "BB", "CA", {3, 6, 4}, "CA", "BB"},
      {"NAME", "", "B", {2, 1, 4, 6}, "", "B"},
      {"NAMEDOWN", "", "B", {6, 4, 1, 2}, "B", ""},
      {"AMOUNT", "20", "", {1, 4}, "20", ""},  // a number alone: that number only
      {"AMOUNT", "15", "45", {1, 4, 6, 3}, "15", "45"},
      {"NAME", "E", "", {}, "E", ""},  // empty scopes
      {"NAMEDOWN", "BD", "BZ", {}, "BZ", "BD"},
      {"NAME", "C", "B", {}, "C", "B"},
      {"AMOUNT", "25", "", {}, "25", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + c.low + ".." + c.high);
    ASSERT_GT(zr_SetOrder(zr_TagArea(c.tag)), 0);
    ASSERT_NE(zr_SetScope(c.low, c.high), 0);
    EXPECT_STREQ(zr_GetScope(0), c.top);
    EXPECT_STREQ(zr_GetScope(1), c.bottom);
    EXPECT_EQ(walk(), c.records);
    EXPECT_EQ(walkBack(), c.records);
    // Go-top reports an empty scope; go-bottom ends there as well, with success.
    EXPECT_EQ(zr_GoTop() != 0, !c.records.empty());
    if (c.records.empty()) {
      EXPECT_NE(zr_Eof(), 0);
      EXPECT_EQ(zr_RecNo(), 8);
      EXPECT_NE(zr_GoBottom(), 0);
      EXPECT_NE(zr_Eof(), 0);
      EXPECT_EQ(zr_RecNo(), 8);
    } else {
      EXPECT_EQ(zr_RecNo(), c.records.front());
      // Past the scope's end in either direction.
      zr_GoBottom();
      EXPECT_EQ(zr_RecNo(), c.records.back());
      zr_Skip(1);
      EXPECT_NE(zr_Eof(), 0);
      zr_GoTop();
      zr_Skip(-1);
      EXPECT_NE(zr_Bof(), 0);
      EXPECT_EQ(zr_RecNo(), c.records.front());
    }
    ASSERT_NE(zr_SetScope("", ""), 0);
    EXPECT_EQ(walk().size(), 7u);
  }
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

TEST_F(EngineScopes, FlippingTheDirectionSwapsTheBoundsAndTwiceRestoresThem) {
  zr_SetOrder(zr_TagArea("NAME"));
  ASSERT_NE(zr_SetScope("B", "C"), 0);
  EXPECT_NE(zr_IndexFlip(), 0);
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_DESCENDING, nullptr), 1);
  EXPECT_STREQ(zr_GetScope(0), "C");
  EXPECT_STREQ(zr_GetScope(1), "B");
  EXPECT_EQ(walk(), (Recs{5, 3, 6, 4, 1}));
  EXPECT_NE(zr_IndexFlip(), 0);
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_DESCENDING, nullptr), 0);
  EXPECT_STREQ(zr_GetScope(0), "B");
  EXPECT_STREQ(zr_GetScope(1), "C");
  EXPECT_EQ(walk(), (Recs{1, 4, 6, 3, 5}));
  // A top alone stays the top.
  ASSERT_NE(zr_SetScope("C", ""), 0);
  EXPECT_NE(zr_IndexFlip(), 0);
  EXPECT_STREQ(zr_GetScope(0), "C");
  EXPECT_STREQ(zr_GetScope(1), "");
  EXPECT_EQ(walk(), (Recs{5, 3}));
  EXPECT_NE(zr_IndexFlip(), 0);
  // A bound longer than the key is kept cut to the key length.
  ASSERT_NE(zr_SetScope("BBBBBBBBBBBBBBB", ""), 0);
  EXPECT_STREQ(zr_GetScope(0), "BBBBBBBBBB");
  EXPECT_TRUE(walk().empty());
}

TEST_F(EngineScopes, RelativePositionsRunFromTheScopesFirstToItsLastRecord) {
  zr_SetOrder(zr_TagArea("NAME"));
  ASSERT_NE(zr_SetScope("B", "C"), 0);  // 1, 4, 6, 3, 5
  const struct {
    double position;
    int32_t record;
  } cases[] = {{0.0, 1}, {-2.0, 1}, {0.5, 6}, {1.0, 5}, {7.0, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_NE(zr_OrderPosSet(c.position), 0);
    EXPECT_EQ(zr_RecNo(), c.record);
    EXPECT_NEAR(zr_OrderPosGet(), std::clamp(c.position, 0.0, 1.0), 1e-9);
    EXPECT_EQ(zr_RecNo(), c.record);  // asking moves nothing
  }
  ASSERT_NE(zr_SetScope("", ""), 0);
  EXPECT_NE(zr_OrderPosSet(0.0), 0);
  EXPECT_EQ(zr_RecNo(), 2);
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

TEST_F(EngineScopes, SeeksInsideAndOutsideTheScope) {
  const struct Case {
    const char* tag;
    const char* low;
    const char* high;
    const char* key;
    bool soft;
    bool found;
    int32_t record;  // where the area stands afterwards; 8 is the phantom
  } cases[] = {
      {"NAME", "B", "C", "BB", false, true, 4},
      {"NAME", "B", "C", "C", false, true, 3},
      {"NAME", "B", "C", "BBX", false, false, 8},
      {"NAME", "B", "C", "A", false, false, 8},  // below the top
      {"NAME", "B", "C", "A", true, false, 6},   // soft below the top: the record stays
      {"NAME", "B", "C", "BZ", true, false, 3},  // soft: the next key in scope
      {"NAME", "B", "C", "D", false, false, 8},  // above the bottom
      {"NAME", "B", "C", "D", true, false, 8},
      {"NAME", "B", "", "BC", false, true, 6},
      {"NAME", "B", "", "C", true, false, 8},  // a top alone admits nothing above it
      {"NAMEDOWN", "B", "C", "BB", false, true, 4},
      {"NAMEDOWN", "B", "C", "CB", false, true, 5},
      {"NAMEDOWN", "B", "C", "A", true, false, 8},  // below the lower bound
      {"NAMEDOWN", "B", "C", "D", false, false, 8},  // above the top
      {"NAMEDOWN", "B", "C", "D", true, false, 5},   // soft above the top: the first key in scope
      {"NAMEDOWN", "B", "C", "BZ", true, false, 6},
      {"NAMEDOWN", "B", "", "BA", false, true, 1},
      {"NAMEDOWN", "B", "", "C", false, false, 8},
      {"NAMEDOWN", "B", "", "C", true, false, 6},
      {"AMOUNT", "20", "40", "30", false, true, 6},
      {"AMOUNT", "20", "40", "50", false, false, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + c.low + ".." + c.high + " seek " + c.key + (c.soft ? " soft" : ""));
    zr_SetOrder(zr_TagArea(c.tag));
    ASSERT_NE(zr_SetScope(c.low, c.high), 0);
    zr_SetOrder(0);
    zr_Go(6);  // where a seek that does not move leaves the area
    zr_SetOrder(zr_TagArea(c.tag));
    zr_SetSoftSeek(c.soft ? 1 : 0);
    EXPECT_EQ(zr_Seek(c.key) != 0, c.found);
    EXPECT_EQ(zr_Found() != 0, c.found);
    EXPECT_EQ(zr_RecNo(), c.record);
    EXPECT_EQ(zr_Eof() != 0, c.record == 8);
    zr_SetSoftSeek(0);
    zr_SetScope("", "");
  }
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

}  // namespace
