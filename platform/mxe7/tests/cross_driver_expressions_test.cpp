// Expressions that name a field of an area another driver serves: each value
// comes through that area's own driver, for every kind of field, and equals
// what the area's own expressions read.
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

struct Table {
  int16_t type;
  const char* alias;
  const char* name;
  const char* memo;
  double amount;
  const char* born;  // CCYYMMDD
  bool ok;
};

// One table of each memo format, each with other values.
const Table kTables[] = {
    {ZR_TABLE_FOX, "CD", "Fox", "first twelve and then an FPT memo", 12.5, "19991231", true},
    {ZR_TABLE_NZR, "NZ", "Nzr", "zmt memo text, longer than twelve", -3.25, "20040229", false},
    {ZR_TABLE_NZR_DBT, "ND", "Dbt", "a dBase memo text of some length", 700, "18000101", true},
};

class EngineCrossDriverExpressions : public BothDriversTest {
 protected:
  void SetUp() override {
    BothDriversTest::SetUp();
    zr_SetDateFormat(ZR_DATE_STORED);
    for (const Table& t : kTables) create(t);
  }
  void TearDown() override {
    zr_SetDateFormat(ZR_DATE_DEFAULT);
    BothDriversTest::TearDown();
  }

  // Fields of every kind: C N D L M, a V text, a V number, a V logical, an
  // integer (a V field of 4 bytes) and a text with a long name; one record,
  // left open.
  void create(const Table& t) {
    const std::string file = path(std::string(t.alias) + ".dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), t.alias, t.type, 10), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("AMOUNT", "N", 8, 2);
    zr_CreateField("BORN", "D", 8, 0);
    zr_CreateField("OK", "L", 1, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    zr_CreateField("VTEXT", "V", 12, 0);
    zr_CreateField("VNUM", "V", 10, 0);
    zr_CreateField("VLOG", "V", 10, 0);
    zr_CreateField("COUNT", "I", 4, 0);
    zr_CreateField("REMARK_TEXT", "C", 6, 0);
    ASSERT_NE(zr_CreateExec(), 0) << ::testing::PrintToString(codes());
    ASSERT_GT(zr_AppendBlank(), 0);
    ASSERT_NE(zr_PutString("NAME", t.name), 0);
    ASSERT_NE(zr_PutDouble("AMOUNT", t.amount), 0);
    ASSERT_NE(zr_PutDateString("BORN", t.born), 0);
    ASSERT_NE(zr_PutLogical("OK", t.ok ? -1 : 0), 0);
    ASSERT_NE(zr_PutMemo("NOTES", t.memo), 0);
    ASSERT_NE(zr_PutString("VTEXT", (std::string("v-") + t.name).c_str()), 0);
    ASSERT_NE(zr_PutDouble("VNUM", t.amount * 2), 0);
    ASSERT_NE(zr_PutLogical("VLOG", t.ok ? 0 : -1), 0);
    ASSERT_NE(zr_PutLong("COUNT", int32_t(t.amount) * 3), 0);
    ASSERT_NE(zr_PutString("REMARK_TEXT", t.alias), 0);
    ASSERT_NE(zr_Commit(), 0);
  }
};

// `$` stands for the alias of the table whose fields are read.
std::string withAlias(const char* text, const char* alias) {
  std::string out;
  for (const char* p = text; *p; ++p) *p == '$' ? out += alias : out += *p;
  return out;
}

TEST_F(EngineCrossDriverExpressions, FieldsOfEveryKindReadTheSameFromEveryArea) {
  const char* expressions[] = {
      "$->NAME",
      "LEFT($->NOTES, 12)",
      "TRIM($->NOTES) + '|'",
      "LEN(TRIM($->NOTES))",
      "STR($->AMOUNT, 8, 2)",
      "$->AMOUNT * 2",
      "DTOS($->BORN)",
      "$->BORN + 1",
      "$->OK",
      "ISNULL($->OK, .T.)",
      "TRIM($->VTEXT) + '|'",
      "TRIM($->VNUM)",
      "TRIM($->VLOG)",
      "$->COUNT + 1",
      "$->remark_text + $->REMARK_TEX",
      "$->NAME + DTOS($->BORN) + IIF($->OK, 'yes', 'no')",
  };
  for (const Table& source : kTables) {
    // What the table's own area reads.
    ASSERT_GT(zr_Select(zr_WorkArea(source.alias)), 0);
    std::vector<std::string> own;
    for (const char* e : expressions) {
      own.push_back(zr_EvalString(withAlias(e, source.alias).c_str()));
      ASSERT_TRUE(codes().empty()) << source.alias << ": " << e << " " << ::testing::PrintToString(codes());
    }
    EXPECT_EQ(own[1], std::string(source.memo).substr(0, 12)) << source.alias;
    EXPECT_EQ(own[2], std::string(source.memo) + "|") << source.alias;
    for (const Table& reader : kTables) {
      if (reader.type == source.type) continue;
      ASSERT_GT(zr_Select(zr_WorkArea(reader.alias)), 0);
      for (size_t i = 0; i < std::size(expressions); ++i) {
        const std::string text = withAlias(expressions[i], source.alias);
        EXPECT_EQ(zr_EvalString(text.c_str()), own[i]) << reader.alias << " reads " << text;
      }
      EXPECT_TRUE(codes().empty()) << reader.alias << " " << ::testing::PrintToString(codes());
    }
  }
}

// A filter of one driver's table that reads another driver's memo field.
TEST_F(EngineCrossDriverExpressions, AFilterOnAnotherDriversMemoHoldsForTheRightRecords) {
  ASSERT_GT(zr_Select(zr_WorkArea("CD")), 0);
  ASSERT_GT(zr_AppendBlank(), 0);
  ASSERT_NE(zr_PutString("NAME", "zmt memo"), 0);
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_NE(zr_SetFilter("TRIM(NAME) $ NZ->NOTES"), 0);
  std::vector<int32_t> seen;
  for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) seen.push_back(zr_RecNo());
  EXPECT_EQ(seen, std::vector<int32_t>{2});
  zr_SetFilter("");
  zr_Go(1);
  ASSERT_GT(zr_Select(zr_WorkArea("NZ")), 0);
  ASSERT_NE(zr_SetFilter("LEFT(CD->NOTES, 5) = 'first' .AND. ND->OK"), 0);
  zr_GoTop();
  EXPECT_EQ(zr_RecNo(), 1);
  EXPECT_EQ(zr_Eof(), 0);
  EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
}

}  // namespace
}  // namespace mxe7_test
