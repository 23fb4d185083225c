// An order created while the area stands on a record it has not read yet (a
// seek or go-top through a tag moves there without reading): the creation
// evaluates keys on images of its own and leaves the area's record, its image
// and its read flag as they were, so that a write afterwards changes that
// record and no other record's values land in it.
#include <string>
#include <utility>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

class EngineOrderCreationPosition : public BothDriversTest {};

TEST_F(EngineOrderCreationPosition, AWriteAfterTheCreationChangesOnlyTheRecordTheAreaStandsOn) {
  const struct Case {
    const char* name;
    int16_t type;
    int16_t openMode;
    bool singleTagFile;  // zr_Index of an IDX file, else zr_IndexTag in the structural index
    const char* condition;
  } cases[] = {
      {"cdx tag", ZR_TABLE_FOX, ZR_OPEN_EXCLUSIVE, false, nullptr},
      {"cdx tag with a condition", ZR_TABLE_FOX, ZR_OPEN_EXCLUSIVE, false, "ID > 0"},
      {"idx", ZR_TABLE_FOX, ZR_OPEN_EXCLUSIVE, true, nullptr},
      {"idx of a shared table", ZR_TABLE_FOX, ZR_OPEN_SHARED, true, nullptr},
      {"idx of a shared table with a condition", ZR_TABLE_FOX, ZR_OPEN_SHARED, true, "ID > 0"},
      {"nzr tag", ZR_TABLE_NZR, ZR_OPEN_EXCLUSIVE, false, nullptr},
      {"nzr tag with a condition", ZR_TABLE_NZR, ZR_OPEN_EXCLUSIVE, false, "ID > 0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("t" + std::to_string(++n) + ".dbf").string();
    // Names N919, N838, N757, N676, N595: the NAME tag starts at record 5.
    createIdNameTable(file, c.type, 5);
    ASSERT_GT(zr_Use(file.c_str(), "T", c.openMode, c.type), 0);
    ASSERT_NE(zr_SetOrder(2), 0);
    ASSERT_NE(zr_GoTop(), 0);
    ASSERT_EQ(zr_RecNo(), 5);
    // The new order's first key is that record's too: its go-top stays there.
    const int16_t order = c.singleTagFile ? zr_Index(path("name" + std::to_string(n) + ".idx").c_str(), "NAME", 0, 0,
                                                     c.condition)
                                          : zr_IndexTag(nullptr, "BYNAME", "NAME", 0, 0, c.condition);
    ASSERT_GT(order, 0);
    EXPECT_EQ(zr_RecNo(), 5);
    EXPECT_EQ(zr_GetLong("ID"), 5);
    ASSERT_NE(zr_PutString("NAME", "NEW"), 0);
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);

    ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_SHARED, c.type), 0);
    for (const auto& [record, name] : {std::pair{1, "N919"}, std::pair{5, "NEW"}}) {
      ASSERT_NE(zr_Go(record), 0);
      EXPECT_EQ(zr_GetLong("ID"), record);
      EXPECT_STREQ(zr_GetTrimString("NAME"), name);
    }
    ASSERT_NE(zr_Close(), 0);
  }
  EXPECT_TRUE(codes().empty());
}

}  // namespace
}  // namespace mxe7_test
