// Keys through the engine: the current record's key as text for each key
// type, the text that sorts in reverse order, and custom orders whose key
// texts the program stores record by record.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

using mxe7_test::EngineTest;
using Recs = std::vector<int32_t>;

class EngineKeys : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
  }

  // NAME C(8), AMOUNT N(8,2), BORN D, OK L: four records.
  std::string createTable() {
    const std::string file = path("keys.dbf").string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "KEYS", ZR_TABLE_FOX, 5), 0);
    zr_CreateField("NAME", "C", 8, 0);
    zr_CreateField("AMOUNT", "N", 8, 2);
    zr_CreateField("BORN", "D", 8, 0);
    zr_CreateField("OK", "L", 1, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    zr_SetDateFormat(ZR_DATE_STORED);
    const struct {
      const char* name;
      double amount;
      const char* born;
      int16_t ok;
    } rows[] = {{"BETA", 12.5, "20240301", -1}, {"ALPHA", -3, "", 0}, {"DELTA", 1234567, "19991231", -1},
                {"GAMMA", 0, "20000101", 0}};
    for (const auto& row : rows) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", row.name);
      zr_PutDouble("AMOUNT", row.amount);
      zr_PutDateString("BORN", row.born);
      zr_PutLogical("OK", row.ok);
    }
    EXPECT_NE(zr_Commit(), 0);
    return file;
  }

  static Recs walk() {
    Recs out;
    for (zr_GoTop(); !zr_Eof() && out.size() < 10; zr_Skip(1)) out.push_back(zr_RecNo());
    return out;
  }

  // A custom tag whose key text begins "ZRCHAR(" is stored as one of stored
  // key texts (options 0x04 and 0x02 in its header), as other programs expect.
  void expectStoredKeyTexts(const std::filesystem::path& cdx, const std::string& keyText) {
    std::ifstream file(cdx, std::ios::binary);
    ASSERT_TRUE(file.is_open());
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t pool = bytes.find(keyText + '\0');
    ASSERT_NE(pool, std::string::npos);
    ASSERT_GE(pool, 512u);
    EXPECT_EQ(bytes[pool - 512 + 14] & 0x06, 0x06);
  }
};

TEST_F(EngineKeys, QkeyvalReadsTheRecordsKeyInTheNamedTag) {
  createTable();
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "AMOUNT", "AMOUNT", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "OK", "OK", 0, 0, nullptr), 0);
  zr_SetOrder(1);
  ASSERT_NE(zr_Go(3), 0);
  EXPECT_STREQ(zr_EvalString("QKEYVAL('NAME')"), "DELTA   ");
  EXPECT_EQ(zr_EvalNumeric("QKEYVAL('AMOUNT')"), 1234567.0);
  EXPECT_NE(zr_EvalLogical("QKEYVAL('OK')"), 0);
  EXPECT_EQ(zr_EvalTest("QKEYVAL('NOSUCH')"), 1);
  EXPECT_STREQ(zr_EvalString("QKEYVAL('NOSUCH')"), "");
  // Reading another tag's key leaves the controlling order as it was.
  EXPECT_EQ(zr_IndexOrd(), 1);
  // A query that names the tag reads it record by record where no order answers it.
  ASSERT_NE(zr_Query("QKEYVAL('NAME') > 'C' .AND. NAME + '' <> 'X'"), 0);
  std::vector<int32_t> found;
  for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) found.push_back(zr_RecNo());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<int32_t>{3, 4}));
}

TEST_F(EngineKeys, KeyDataGivesTheCurrentKeyOfEachKeyType) {
  createTable();
  const struct Case {
    const char* tag;
    const char* key;
    int16_t length;
    std::vector<std::string> texts;  // records 1 to 4
  } cases[] = {
      {"NAME", "NAME", 8, {"BETA    ", "ALPHA   ", "DELTA   ", "GAMMA   "}},
      {"AMOUNT", "AMOUNT", 8,
       {"             12.50000000", "             -3.00000000", "        1234567.00000000", "              0.00000000"}},
      {"BORN", "BORN", 8, {"20240301", "        ", "19991231", "20000101"}},
      {"OK", "OK", 1, {"T", "F", "T", "F"}},
      {"LOWER", "LOWER(NAME)", 8, {"beta    ", "alpha   ", "delta   ", "gamma   "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    ASSERT_GT(zr_IndexTag(nullptr, c.tag, c.key, 0, 0, nullptr), 0);
    EXPECT_EQ(zr_KeyLength(), c.length);
    // Moves in natural order and in the order itself both bring the key along.
    for (int32_t r : {3, 1, 4, 2}) {
      zr_Go(r);
      EXPECT_EQ(zr_KeyData(), c.texts[size_t(r - 1)]) << "record " << r;
    }
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) EXPECT_EQ(zr_KeyData(), c.texts[size_t(zr_RecNo() - 1)]);
    EXPECT_STREQ(zr_KeyData(), "");  // at the end
  }
  // A changed record gives its new key; a record outside the FOR condition none.
  zr_SetOrder(zr_TagArea("NAME"));
  zr_Go(2);
  EXPECT_STREQ(zr_KeyData(), "ALPHA   ");
  zr_PutString("NAME", "OMEGA");
  EXPECT_STREQ(zr_KeyData(), "OMEGA   ");
  ASSERT_GT(zr_IndexTag(nullptr, "PLUS", "NAME", 0, 0, "AMOUNT > 0"), 0);
  zr_Go(2);
  EXPECT_STREQ(zr_KeyData(), "");
  zr_Go(1);
  EXPECT_STREQ(zr_KeyData(), "BETA    ");
  zr_SetOrder(0);
  EXPECT_STREQ(zr_KeyData(), "");
  EXPECT_EQ(zr_KeyLength(), 0);
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

TEST_F(EngineKeys, DescendedTextsSortTheOtherWayRound) {
  const std::vector<std::string> texts = {"ABC", "ABD", "abc", "Z12", "0AA", "\x80\xff\x01"};
  std::vector<std::string> descended;
  for (const std::string& t : texts) {
    const std::string d = zr_Descend(t.c_str());
    ASSERT_EQ(d.size(), t.size());
    EXPECT_EQ(zr_Descend(d.c_str()), t);  // its own inverse
    descended.push_back(d);
  }
  std::vector<size_t> up(texts.size()), down(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) up[i] = down[i] = i;
  std::sort(up.begin(), up.end(), [&](size_t a, size_t b) { return texts[a] < texts[b]; });
  std::sort(down.begin(), down.end(), [&](size_t a, size_t b) { return descended[a] < descended[b]; });
  std::reverse(down.begin(), down.end());
  EXPECT_EQ(up, down);
  EXPECT_STREQ(zr_Descend(""), "");
  EXPECT_STREQ(zr_Descend(nullptr), "");
}

TEST_F(EngineKeys, StoredKeyTextsFillACustomOrder) {
  const std::string file = createTable();
  ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  ASSERT_GT(zr_IndexTag(nullptr, "PICK", "ZRCHAR(6)", 2, 0, nullptr), 0);
  ASSERT_NE(zr_Close(), 0);
  expectStoredKeyTexts(path("keys.cdx"), "ZRCHAR(6)");
  ASSERT_GT(zr_UseEx(file.c_str(), "KEYS", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  const int16_t pick = zr_TagArea("PICK");
  ASSERT_GT(pick, 0);
  zr_SetOrder(pick);
  EXPECT_TRUE(walk().empty());

  // Keys given record by record, in another order than the records'; a text
  // longer than the key is cut, a shorter one filled with blanks.
  const struct {
    int32_t record;
    const char* key;
  } adds[] = {{3, "K2"}, {1, "K3XXXXXXX"}, {4, "A"}, {2, "K1"}};
  for (const auto& add : adds) {
    zr_Go(add.record);
    EXPECT_NE(zr_RYOKeyAdd("pick", add.key), 0);
  }
  EXPECT_EQ(walk(), (Recs{4, 2, 3, 1}));
  zr_Go(1);
  EXPECT_STREQ(zr_KeyData(), "K3XXXX");
  zr_Go(4);
  EXPECT_STREQ(zr_KeyData(), "A     ");
  // Writes do not touch the stored keys; a new text replaces the record's key.
  zr_PutString("NAME", "CHANGED");
  ASSERT_NE(zr_Commit(), 0);
  EXPECT_EQ(walk(), (Recs{4, 2, 3, 1}));
  zr_Go(4);
  EXPECT_NE(zr_RYOKeyAdd("PICK", "Z"), 0);
  EXPECT_EQ(walk(), (Recs{2, 3, 1, 4}));
  // A scope over the stored keys.
  ASSERT_NE(zr_SetScope("K", ""), 0);
  EXPECT_EQ(walk(), (Recs{2, 3, 1}));
  zr_SetDeleted(-1);  // each record is tested against the scope through its stored key
  EXPECT_EQ(walk(), (Recs{2, 3, 1}));
  zr_SetDeleted(0);
  ASSERT_NE(zr_SetScope("", ""), 0);

  // Dropping takes the record's key out; nothing is left to drop a second time.
  zr_Go(3);
  EXPECT_NE(zr_RYOKeyDrop("PICK"), 0);
  EXPECT_EQ(zr_RYOKeyDrop("PICK"), 0);
  EXPECT_STREQ(zr_KeyData(), "");
  EXPECT_EQ(walk(), (Recs{2, 1, 4}));
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());

  // Refused: no key, an order that takes its keys from its expression, no such order.
  const struct {
    const char* tag;
    const char* key;
  } refused[] = {{"PICK", nullptr}, {"NAME", "K0"}, {"NOSUCH", "K0"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.tag);
    clearReports();
    zr_Go(3);
    EXPECT_EQ(zr_RYOKeyAdd(r.tag, r.key), 0);
    EXPECT_EQ(codes(), (std::vector<int32_t>{2950}));
  }
  zr_SetOrder(pick);
  EXPECT_EQ(walk(), (Recs{2, 1, 4}));
  zr_SetOrder(zr_TagArea("NAME"));
  EXPECT_EQ(walk().size(), 4u);

  // The keys are in the file: they are there after reopening.
  ASSERT_NE(zr_Close(), 0);
  ASSERT_GT(zr_UseEx(file.c_str(), "KEYS", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  zr_SetOrder(zr_TagArea("PICK"));
  EXPECT_EQ(walk(), (Recs{2, 1, 4}));
}

}  // namespace
