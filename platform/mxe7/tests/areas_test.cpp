// The task's table of work areas: up to 255 open tables, aliases compared
// without regard to case (cp1252), fields of another area named through its
// alias, definitions dropped without a trace, and the table's header and
// file name.
#include <fstream>
#include <iterator>
#include <string>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

// Each test starts from a closed table areas.dbf with one field CODE and one record holding
// "first". Each test opens it under the aliases it needs.
class EngineAreas : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
    // Without the Fox driver the test is skipped, and no table is made.
    if (IsSkipped()) return;
    file_ = path("areas.dbf");
    ASSERT_GT(zr_CreateNew(file_.c_str(), "AREAS", ZR_TABLE_FOX, 1), 0);
    zr_CreateField("CODE", "C", 6, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    zr_AppendBlank();
    zr_PutString("CODE", "first");
    zr_Commit();
    zr_Close();
  }

  std::string file_;
};

TEST_F(EngineAreas, UpTo255TablesAreOpenAtOnce) {
  for (int i = 1; i <= 255; ++i) {
    std::string alias = "A" + std::to_string(i);
    ASSERT_EQ(zr_Use(file_.c_str(), alias.c_str(), ZR_OPEN_SHARED, ZR_TABLE_FOX), i);
  }
  // The 256th open fails with 3400. Closing area 100 frees that number, and the next open takes
  // it.
  EXPECT_EQ(zr_Use(file_.c_str(), "ONEMORE", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  EXPECT_TRUE(reported(3400));
  ASSERT_EQ(zr_Select(100), 100);
  EXPECT_NE(zr_Close(), 0);
  EXPECT_EQ(zr_Use(file_.c_str(), "ONEMORE", ZR_OPEN_SHARED, ZR_TABLE_FOX), 100);
  EXPECT_NE(zr_CloseAll(), 0);
  // After CloseAll no alias resolves and no area can be selected.
  EXPECT_EQ(zr_WorkArea("A1"), 0);
  EXPECT_EQ(zr_Select(1), 0);
}

TEST_F(EngineAreas, AliasesAndFieldsOfOtherAreas) {
  int16_t first = zr_Use(file_.c_str(), "M\xFCll", ZR_OPEN_SHARED, ZR_TABLE_FOX);
  ASSERT_GT(first, 0);
  EXPECT_EQ(zr_WorkArea("M\xDCLL"), first);  // ü and Ü are one letter in cp1252
  // One file is open in two areas. A change committed through OTHER is seen by the first area once
  // it moves to the record again.
  int16_t second = zr_Use(file_.c_str(), "OTHER", ZR_OPEN_SHARED, ZR_TABLE_FOX);
  ASSERT_GT(second, first);
  zr_Go(1);
  ASSERT_NE(zr_PutString("CODE", "second"), 0);
  ASSERT_NE(zr_Commit(), 0);
  ASSERT_EQ(zr_Select(first), first);
  zr_Go(1);
  EXPECT_STREQ(zr_GetTrimString("other->code"), "second");
  EXPECT_STREQ(zr_GetTrimString("CODE"), "second");
  // An unknown name returns empty text, and the report names the field.
  EXPECT_EQ(zr_GetString("NOPE"), std::string());
  ASSERT_FALSE(reports().empty());
  EXPECT_EQ(reports().back().text, "Field not found : NOPE.");
  EXPECT_STREQ(zr_GetString("NOWHERE->CODE"), "");
  EXPECT_TRUE(reported(6300));
}

// Closing an area before zr_CreateExec drops the definition. No file is written, the alias is
// free, and the same area number is handed out again.
TEST_F(EngineAreas, ADefinitionClosedBeforeCreationLeavesNothing) {
  std::string file = path("dropped.dbf");
  int16_t area = zr_CreateNew(file.c_str(), "DROPPED", ZR_TABLE_FOX, 2);
  ASSERT_GT(area, 0);
  zr_CreateField("NAME", "C", 10, 0);
  EXPECT_EQ(zr_FieldCount(), 0);  // no table yet
  EXPECT_NE(zr_Close(), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(zr_WorkArea("DROPPED"), 0);
  EXPECT_EQ(zr_Use(file_.c_str(), "DROPPED", ZR_OPEN_SHARED, ZR_TABLE_FOX), area);
}

TEST_F(EngineAreas, HeaderAndFileNameOfTheTable) {
  ASSERT_GT(zr_Use(file_.c_str(), "AREAS", ZR_OPEN_SHARED, ZR_TABLE_FOX), 0);
  EXPECT_EQ(std::filesystem::path(zr_BaseName()), std::filesystem::canonical(file_));
  std::ifstream in(file_, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  char header[128] = {};
  // The whole header fits the 128-byte buffer and matches the file's first 65 bytes.
  ASSERT_EQ(zr_DBFHeader(header, sizeof header), 65);
  EXPECT_EQ(std::string(header, 65), bytes.substr(0, 65));
  char prefix[8] = {};
  EXPECT_EQ(zr_DBFHeader(prefix, sizeof prefix), 65);  // only what fits is copied
  EXPECT_EQ(std::string(prefix, 8), bytes.substr(0, 8));
  // In the stored format the table's date comes back as 8 characters.
  zr_SetDateFormat(ZR_DATE_STORED);
  EXPECT_EQ(std::string(zr_BaseDate()).size(), 8u);
}

}  // namespace
}  // namespace mxe7_test
