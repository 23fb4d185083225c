// Seeks and key positions on both drivers: character orders sought by raw
// bytes, a short key with the exact and soft-seek settings, key numbers
// counted from the top of a scope and relative positions.
#include <algorithm>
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

  // Walks the visible records in order: each one's position lies above the
  // one before, and going to it comes back to the record. Returns the number
  // of records walked.
  int32_t walkPositions() {
    double previous = -1;
    int32_t visited = 0;
    for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) {
      const int32_t record = zr_RecNo();
      const double p = zr_OrderPosGet();
      EXPECT_GT(p, previous) << record;
      previous = p;
      ++visited;
      EXPECT_NE(zr_OrderPosSet(p), 0);
      if (zr_RecNo() != record) {
        ADD_FAILURE() << "position " << p << " of record " << record << " leads to " << zr_RecNo();
        break;
      }
    }
    return visited;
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
      if (c.found) { EXPECT_EQ(zr_RecNo(), 2); }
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

// The relative position counts a leaf's keys from 1: the second of four keys
// lies at 0.625, the last one at the end. Going to the position a record
// reports must come back to that record (read as an index from 0, 0.625 would
// name the third key).
TEST_F(EngineOrderSeeks, RelativePositionsCountKeysFromOneAndLeadBackToTheirRecord) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    create(type, {"delta", "alpha", "charlie", "bravo"});
    const struct {
      int32_t record;
      double position;
    } keys[] = {{2, 0.375}, {4, 0.625}, {3, 0.875}, {1, 1.0}};
    for (const auto& k : keys) {
      SCOPED_TRACE(k.record);
      ASSERT_NE(zr_Go(k.record), 0);
      EXPECT_DOUBLE_EQ(zr_OrderPosGet(), k.position);
      zr_GoTop();
      EXPECT_NE(zr_OrderPosSet(k.position), 0);
      EXPECT_EQ(zr_RecNo(), k.record);
    }
    zr_CloseAll();

    // A tree of several levels, filled in random order: positions rise with
    // the key and each one leads back to its record.
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) names.push_back("N" + std::to_string((i * 7919) % 3000 + 10000));
    create(type, names);
    EXPECT_EQ(walkPositions(), 3000);
    zr_GoBottom();
    EXPECT_EQ(zr_OrderPosGet(), 1.0);
    // A descending order measures from its own first key, whether its tag
    // was made descending or the order was turned round.
    ASSERT_NE(zr_IndexFlip(), 0);
    EXPECT_EQ(walkPositions(), 3000);
    ASSERT_GT(zr_IndexTag(nullptr, "DOWN", "NAME", 0, -1, nullptr), 0);
    EXPECT_EQ(walkPositions(), 3000);
    EXPECT_TRUE(codes().empty()) << codes().front();
    zr_CloseAll();
  }
}

// Within a top scope or a query, positions run from the first visible record
// (0) to the last (1); a position whose key is hidden leads on to the next
// visible record, or back to the last one when none follows.
TEST_F(EngineOrderSeeks, PositionsRunOverTheVisibleRecordsOfAScopeOrAQuery) {
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    std::vector<std::string> names;
    for (int i = 1; i <= 100; ++i) names.push_back("K" + std::to_string(1000 + i));
    create(type, names);
    for (const bool query : {false, true}) {
      SCOPED_TRACE(query ? "query" : "scope");
      if (query)
        ASSERT_NE(zr_Query("NAME >= 'K1050' .AND. NAME <= 'K1059'"), 0);
      else
        ASSERT_NE(zr_SetScope("K1050", "K1059"), 0);
      const struct {
        double position;
        int32_t record;
      } cases[] = {{0.0, 50}, {-1.0, 50}, {1.0, 59}, {3.0, 59}};
      for (const auto& c : cases) {
        EXPECT_NE(zr_OrderPosSet(c.position), 0);
        EXPECT_EQ(zr_RecNo(), c.record) << c.position;
        EXPECT_NEAR(zr_OrderPosGet(), std::clamp(c.position, 0.0, 1.0), 1e-9);
      }
      EXPECT_EQ(walkPositions(), 10);
      ASSERT_NE(zr_IndexFlip(), 0);
      EXPECT_EQ(walkPositions(), 10);
      zr_IndexFlip();
      if (query)
        zr_Query("");
      else
        ASSERT_NE(zr_SetScope(nullptr, nullptr), 0);
    }
    // The last two keys deleted and hidden: a position among them ends on
    // the last visible record instead of past the end.
    ASSERT_NE(zr_Go(99), 0);
    ASSERT_NE(zr_Delete(), 0);
    ASSERT_NE(zr_Go(100), 0);
    ASSERT_NE(zr_Delete(), 0);
    ASSERT_NE(zr_Commit(), 0);
    zr_SetDeleted(1);
    EXPECT_NE(zr_OrderPosSet(0.995), 0);
    EXPECT_EQ(zr_Eof(), 0);
    EXPECT_EQ(zr_RecNo(), 98);
    zr_SetDeleted(0);
    EXPECT_TRUE(codes().empty()) << codes().front();
    zr_CloseAll();
  }
}

}  // namespace
}  // namespace mxe7_test
