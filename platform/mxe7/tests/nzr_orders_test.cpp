// NZR tables with tags through the engine: seeks on a tag whose key is a V
// text field, on both drivers so that they answer alike.
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

class EngineNzrOrders : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(ZR_TABLE_FOX);
    requireDriver(ZR_TABLE_NZR);
  }
  void TearDown() override {
    zr_CloseAll();
    EngineTest::TearDown();
  }
};

// Short texts kept in the record and texts that spill into the memo file;
// the tag on the V field, opened again from disk, finds each of them.
TEST_F(EngineNzrOrders, SeekOnAVTextFieldFindsItsKey) {
  const std::vector<std::string> texts = {"pear", "apple", "fig", "kiwi and more kiwis!", "banana split"};
  for (const int16_t type : {ZR_TABLE_FOX, ZR_TABLE_NZR, ZR_TABLE_NZR_DBT}) {
    SCOPED_TRACE(type);
    const std::string file = path("v" + std::to_string(type) + ".dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "VT", type, 3), 0);
    zr_CreateField("ID", "N", 4, 0);
    zr_CreateField("TXT", "V", 12, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", int32_t(i + 1));
      ASSERT_NE(zr_PutString("TXT", texts[i].c_str()), 0);
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "TXT", "TXT", 0, 0, nullptr), 0);
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(zr_UseEx(file.c_str(), "VT", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL), 0);
    ASSERT_NE(zr_SetOrder(zr_TagArea("TXT")), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(texts[i]);
      EXPECT_NE(zr_Seek(texts[i].c_str()), 0);
      EXPECT_EQ(zr_RecNo(), int32_t(i + 1));
    }
    EXPECT_NE(zr_Seek("ban"), 0);
    EXPECT_EQ(zr_RecNo(), 5);
    EXPECT_EQ(zr_Seek("cherry"), 0);
    EXPECT_NE(zr_Eof(), 0);
    zr_SetSoftSeek(1);
    EXPECT_EQ(zr_Seek("cherry"), 0);
    EXPECT_EQ(zr_RecNo(), 3);
    zr_SetSoftSeek(0);
    EXPECT_TRUE(codes().empty());
    zr_CloseAll();
  }
}

}  // namespace
}  // namespace mxe7_test
