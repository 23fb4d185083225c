// Fields of the current area through the entry points, on every table kind:
// a field named by a number outside the table is reported, a field with a
// long name answers to its short name too, a text memo hands out its text as
// its bytes whatever the memo file, and an index file only one driver has is
// refused by the other with a reason.
#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

struct TableKind {
  int16_t type;
  const char* name;
};
constexpr TableKind kKinds[] = {{ZR_TABLE_FOX, "cdx/fpt"}, {ZR_TABLE_NZR, "nzr/zmt"}, {ZR_TABLE_NZR_DBT, "nzr/dbt"}};

class EngineFieldAccess : public BothDriversTest {};

TEST_F(EngineFieldAccess, AFieldNumberOutsideTheTableIsReported) {
  for (const TableKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const std::string file = path(std::string("numbers_") + std::to_string(kind.type) + ".dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "N", kind.type, 2), 0);
    zr_CreateField("NAME", "C", 8, 0);
    zr_CreateField("AGE", "N", 3, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (const int16_t number : {int16_t(0), int16_t(3), int16_t(-1)}) {
      clearReports();
      EXPECT_STREQ(zr_FieldName(number), "") << number;
      EXPECT_EQ(codes(), std::vector<int32_t>{1500}) << number;
    }
    EXPECT_STREQ(zr_FieldName(2), "AGE");
    zr_CloseAll();
  }
}

TEST_F(EngineFieldAccess, AFieldWithALongNameAnswersToItsShortNameToo) {
  for (const TableKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const std::string file = path(std::string("long_") + std::to_string(kind.type) + ".dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "L", kind.type, 2), 0);
    zr_CreateField("ORDER_NUMBER", "N", 6, 0);
    zr_CreateField("CUSTOMER_NAME_TEXT", "C", 12, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    ASSERT_GT(zr_AppendBlank(), 0);
    ASSERT_NE(zr_PutString("CUSTOMER_NAME_TEXT", "Berta"), 0);
    ASSERT_NE(zr_PutLong("ORDER_NUMBER", 4711), 0);
    ASSERT_NE(zr_Commit(), 0);
    clearReports();
    struct Case {
      const char* name;
      int16_t number, width;
      const char* text;
    };
    // The short name is the first ten characters of the long one.
    for (const Case& c : {Case{"CUSTOMER_NAME_TEXT", 2, 12, "Berta       "}, Case{"customer_n", 2, 12, "Berta       "},
                          Case{"CUSTOMER_N", 2, 12, "Berta       "}, Case{"order_numb", 1, 6, "  4711"}}) {
      EXPECT_EQ(zr_FieldNum(c.name), c.number) << c.name;
      EXPECT_EQ(zr_FieldWidth(c.name), c.width) << c.name;
      EXPECT_STREQ(zr_GetString(c.name), c.text) << c.name;
    }
    // Expressions have always taken both.
    EXPECT_STREQ(zr_EvalString("TRIM(CUSTOMER_N) + TRIM(CUSTOMER_NAME_TEXT)"), "BertaBerta");
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    zr_CloseAll();
  }
}

// A caller sizes its buffer by the blob length before it reads the memo's
// bytes.
TEST_F(EngineFieldAccess, ATextMemoHandsOutItsTextAsItsBytesOnEveryMemoFile) {
  const std::string text = "a text memo of forty-two characters, long.";
  for (const TableKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const std::string file = path(std::string("memo_") + std::to_string(kind.type) + ".dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "M", kind.type, 2), 0);
    zr_CreateField("NAME", "C", 8, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    ASSERT_GT(zr_AppendBlank(), 0);
    ASSERT_NE(zr_PutMemo("NOTES", text.c_str()), 0);
    ASSERT_GT(zr_AppendBlank(), 0);
    ASSERT_NE(zr_Commit(), 0);
    zr_Go(1);
    const int32_t length = zr_GetBlobLength("NOTES");
    EXPECT_EQ(length, int32_t(text.size()));
    std::vector<char> buffer(size_t(std::max(length, 1)));
    EXPECT_EQ(zr_GetBlob("NOTES", buffer.data()), length);
    EXPECT_EQ(std::string(buffer.data(), size_t(length)), text);
    const std::string copy = path(std::string("memo_") + std::to_string(kind.type) + ".txt").string();
    EXPECT_NE(zr_BlobToFile("NOTES", copy.c_str()), 0);
    EXPECT_EQ(readFileText(copy), text);
    EXPECT_EQ(memo("NOTES"), text);
    zr_Go(2);
    EXPECT_EQ(zr_GetBlobLength("NOTES"), 0);  // no memo
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    zr_CloseAll();
  }
}

// zr_Index names a file of one order without a tag name; only CDX tables
// have such files (IDX).
TEST_F(EngineFieldAccess, AnNzrTableRefusesASingleTagIndexFileWithTheReason) {
  const std::string file = path("single.dbf").string();
  ASSERT_GT(zr_CreateNew(file.c_str(), "S", ZR_TABLE_NZR, 1), 0);
  zr_CreateField("NAME", "C", 8, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  for (const char* name : {"name.idx", "name.nzr"}) {
    clearReports();
    EXPECT_EQ(zr_Index(path(name).c_str(), "NAME", 0, 0, nullptr), 0) << name;
    ASSERT_EQ(codes(), std::vector<int32_t>{8150}) << name;
    EXPECT_NE(reports()[0].text.find("single-tag index files"), std::string::npos) << reports()[0].text;
    EXPECT_FALSE(std::filesystem::exists(path(name))) << name;
  }
  // A tag of its own index file it makes.
  EXPECT_GT(zr_IndexTag(path("name.nzr").c_str(), "NAME", "NAME", 0, 0, nullptr), 0) << ::testing::PrintToString(codes());
}

}  // namespace
}  // namespace mxe7_test
