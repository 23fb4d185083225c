// Details of tags that hold whatever else is going on: a FOR tag made under
// an active query holds its own condition's records, key and FOR texts that
// an index file cannot keep whole are refused, a key number counts from the
// top of the walk in either direction, and a table whose last structural tag
// is deleted no longer says it has a structural index.
#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kRows = 120;

std::string nameOf(int id) { return "N" + std::to_string(id * 7919 % 1000); }

class EngineTagDetails : public BothDriversTest {
 protected:
  std::string create(int16_t type, int rows = kRows) {
    const std::string file = path("details" + std::to_string(type) + ".dbf").string();
    createIdNameTable(file, type, rows);
    return file;
  }

  static std::vector<int32_t> walkOrder() {
    std::vector<int32_t> records;
    for (zr_GoTop(); !zr_Eof() && records.size() <= size_t(zr_RecCount()); zr_Skip(1)) records.push_back(zr_RecNo());
    return records;
  }
};

TEST_F(EngineTagDetails, AForTagMadeUnderAQueryHoldsTheRecordsOfItsOwnCondition) {
  const char* condition = "NAME < 'N3'";
  std::vector<int32_t> expected;  // by ID, which is the record number
  for (int id = 1; id <= kRows; ++id)
    if (nameOf(id) < "N3") expected.push_back(id);
  struct Case {
    int16_t type;
    bool singleTagFile;
  } cases[] = {{ZR_TABLE_FOX, false}, {ZR_TABLE_FOX, true}, {ZR_TABLE_NZR, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.singleTagFile ? " IDX" : ""));
    const std::string file = create(c.type);
    ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, c.type, ZR_COMMIT_NORMAL), 0);
    ASSERT_GT(zr_Query("ID > 50"), 0);
    const std::string idx = path("passing.idx").string();
    if (c.singleTagFile) {
      ASSERT_GT(zr_Index(idx.c_str(), "ID", 0, 0, condition), 0);
    } else {
      ASSERT_GT(zr_IndexTag(nullptr, "PASSING", "ID", 0, 0, condition), 0);
    }
    ASSERT_NE(zr_Close(), 0);
    clearReports();
    ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, c.type, ZR_COMMIT_NORMAL), 0);
    if (c.singleTagFile) {
      ASSERT_GT(zr_IndexOpen(idx.c_str()), 0);
    }
    zr_SetOrder(zr_TagArea(c.singleTagFile ? "PASSING.IDX" : "PASSING"));
    EXPECT_EQ(walkOrder(), expected);
    EXPECT_TRUE(codes().empty());
    ASSERT_NE(zr_Close(), 0);
  }
}

TEST_F(EngineTagDetails, KeyAndForTextsAnIndexFileCannotKeepWholeAreRefused) {
  std::string longKey = "ID";
  while (longKey.size() < 300) longKey += "+0";
  const std::string longCondition = "ID > 0" + std::string(260, ' ');
  struct Case {
    const char* what;
    std::string key, condition;
  } cases[] = {{"key", longKey, ""}, {"condition", "ID", longCondition}};
  for (const int16_t type : kBothDrivers) {
    const std::string file = create(type);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(type) + " " + c.what);
      ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, type, ZR_COMMIT_NORMAL), 0);
      clearReports();
      EXPECT_LE(zr_IndexTag(nullptr, "LONG", c.key.c_str(), 0, 0, c.condition.empty() ? nullptr : c.condition.c_str()), 0);
      EXPECT_EQ(codes(), std::vector<int32_t>{6500});
      EXPECT_EQ(zr_TagArea("LONG"), 0);
      ASSERT_NE(zr_Close(), 0);
      // Nothing of it reached the file: the table opens with its two tags alone.
      clearReports();
      ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, type, ZR_COMMIT_NORMAL), 0);
      EXPECT_EQ(zr_TagCount(), 2);
      EXPECT_TRUE(codes().empty());
      ASSERT_NE(zr_Close(), 0);
    }
  }
}

TEST_F(EngineTagDetails, KeyNumbersCountFromTheTopOfTheWalkInEitherDirection) {
  constexpr int kKeys = 10;
  for (const int16_t type : kBothDrivers) {
    SCOPED_TRACE(type);
    const std::string file = create(type, kKeys);
    ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, type, ZR_COMMIT_NORMAL), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "DOWN", "ID", 0, 1, nullptr), 0);
    auto numbers = [] {
      std::vector<int32_t> out;
      for (zr_GoTop(); !zr_Eof() && out.size() <= size_t(kKeys); zr_Skip(1)) out.push_back(zr_OrderRecNo());
      return out;
    };
    auto fromOne = [](int32_t n) {
      std::vector<int32_t> out(size_t(n), 0);
      for (int32_t i = 0; i < n; ++i) out[size_t(i)] = i + 1;
      return out;
    };
    zr_SetOrder(zr_TagArea("DOWN"));
    EXPECT_EQ(numbers(), fromOne(kKeys)) << "descending";
    // IDs 7 down to 3 under a scope.
    ASSERT_NE(zr_SetScope("3", "7"), 0);
    EXPECT_EQ(numbers(), fromOne(5)) << "descending under a scope";
    ASSERT_NE(zr_SetScope(nullptr, nullptr), 0);
    // Turned round, the descending tag walks upwards.
    zr_IndexFlip();
    EXPECT_EQ(numbers(), fromOne(kKeys)) << "turned round";
    zr_SetOrder(zr_TagArea("ID"));
    zr_IndexFlip();
    EXPECT_EQ(numbers(), fromOne(kKeys)) << "an ascending tag turned round";
    ASSERT_NE(zr_Close(), 0);
  }
}

TEST_F(EngineTagDetails, DeletingTheLastStructuralTagClearsTheTablesStructuralIndexFlag) {
  const std::string file = create(ZR_TABLE_FOX);
  ASSERT_EQ(readFile(file)[28] & 0x01, 0x01);
  ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX, ZR_COMMIT_NORMAL), 0);
  ASSERT_NE(zr_TagDelete("ID"), 0);
  EXPECT_EQ(readFile(file)[28] & 0x01, 0x01) << "one tag is left";
  ASSERT_NE(zr_TagDelete("NAME"), 0);
  ASSERT_NE(zr_Close(), 0);
  EXPECT_FALSE(std::filesystem::exists(path("details" + std::to_string(ZR_TABLE_FOX) + ".cdx")));
  EXPECT_EQ(readFile(file)[28] & 0x01, 0x00);
  // An independent reader that goes by the flag opens the table without an index.
  const std::string out = runCommand("/usr/bin/python3 -c \"import dbf; t = dbf.Table('" + file +
                                     "'); t.open(); print(len(t)); t.close()\" 2>&1");
  EXPECT_EQ(out, std::to_string(kRows) + "\n");
}

}  // namespace
}  // namespace mxe7_test
