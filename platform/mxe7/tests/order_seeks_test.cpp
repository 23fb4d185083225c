// Seeks and key positions on both drivers: character orders sought by raw
// bytes, a short key with the exact and soft-seek settings, key numbers
// counted from the top of a scope and relative positions.
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

class EngineOrderSeeks : public BothDriversTest {
 protected:
  void TearDown() override {
    zr_SetExact(0);
    zr_SetSoftSeek(0);
    BothDriversTest::TearDown();
  }

  // NAME C(10) with the names in record order and a tag NAME over it.
  void create(int16_t type, const std::vector<std::string>& names) {
    const std::string file = path("seek" + std::to_string(type) + ".dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "SK", type, 3), 0);
    zr_CreateField("NAME", "C", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (const std::string& name : names) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", name.c_str());
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  }
};

TEST_F(EngineOrderSeeks, CharacterOrdersAreSoughtByRawBytes) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    create(type, {"charlie", "alpha", "bravo", "alphabetic"});
    EXPECT_NE(zr_SeekBin("bravo", 5), 0);
    EXPECT_EQ(zr_RecNo(), 3);
    EXPECT_NE(zr_SeekBin("alphabet", 8), 0);  // eight bytes, which a numeric order would read as a double
    EXPECT_EQ(zr_RecNo(), 4);
    EXPECT_EQ(zr_SeekBin("delta", 5), 0);
    EXPECT_NE(zr_Eof(), 0);
    EXPECT_TRUE(codes().empty()) << codes().front();
    zr_CloseAll();
  }
}

TEST_F(EngineOrderSeeks, AShortKeyUnderTheExactAndSoftSeekSettings) {
  const struct {
    int16_t exact, soft;
    bool found, eof;
  } cases[] = {{0, 0, true, false}, {1, 0, false, true}, {0, 1, true, false}, {1, 1, true, false}};
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    create(type, {"zulu", "abcdefghij", "mike"});
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "exact " << c.exact << " soft " << c.soft);
      zr_SetExact(c.exact);
      zr_SetSoftSeek(c.soft);
      EXPECT_EQ(zr_Seek("abc") != 0, c.found);
      EXPECT_EQ(zr_Found() != 0, c.found);
      EXPECT_EQ(zr_Eof() != 0, c.eof);
      if (c.found) EXPECT_EQ(zr_RecNo(), 2);
    }
    zr_SetExact(0);
    zr_SetSoftSeek(0);
    EXPECT_TRUE(codes().empty()) << codes().front();
    zr_CloseAll();
  }
}

TEST_F(EngineOrderSeeks, KeyNumbersCountFromTheTopOfTheScope) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    std::vector<std::string> names;
    for (int i = 1; i <= 100; ++i) names.push_back("K" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i));
    create(type, names);
    zr_GoTop();
    EXPECT_EQ(zr_OrderRecNo(), 1);
    ASSERT_NE(zr_SetScope("K050", "K060"), 0);
    zr_GoTop();
    EXPECT_EQ(zr_RecNo(), 50);
    EXPECT_EQ(zr_OrderRecNo(), 1);
    zr_Skip(3);
    EXPECT_EQ(zr_OrderRecNo(), 4);
    zr_GoBottom();
    EXPECT_EQ(zr_RecNo(), 60);
    EXPECT_EQ(zr_OrderRecNo(), 11);
    ASSERT_NE(zr_SetScope(nullptr, nullptr), 0);
    zr_GoBottom();
    EXPECT_EQ(zr_OrderRecNo(), 100);
    EXPECT_TRUE(codes().empty()) << codes().front();
    zr_CloseAll();
  }
}

}  // namespace
}  // namespace mxe7_test
