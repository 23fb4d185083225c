// NZR tags past record 65,535, where leaves take 3-byte record numbers:
// a key that comes into a leaf still of 2-byte ones, whose leaf holds too
// few keys to be split, goes in with the record's change; and tags of
// 100- to 240-byte keys over 100,000 records take every change of a record
// whole (its new key in, its old key out), as walks, counts and seeks show.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

class EngineNzrLongKeys : public NzrEngineTest {};

// Appends records 1..`records` with ID i and KEY `keyOf(i)` to a new table
// with a character field KEY of `keyLength` bytes; `tagged` runs once the
// table holds `tagAt` records.
void appendRecords(const std::string& file, int keyLength, int records, int tagAt,
                   const std::function<std::string(int)>& keyOf, const std::function<void()>& tagged) {
  ASSERT_GT(zr_CreateNew(file.c_str(), "LONG", ZR_TABLE_NZR, 2), 0);
  zr_CreateField("ID", "N", 8, 0);
  zr_CreateField("KEY", "C", int16_t(keyLength), 0);
  ASSERT_NE(zr_CreateExec(), 0);
  for (int i = 1; i <= records; ++i) {
    if (i == tagAt + 1) tagged();
    ASSERT_EQ(zr_AppendBlank(), i);
    zr_PutLong("ID", i);
    zr_PutString("KEY", keyOf(i).c_str());
  }
  ASSERT_NE(zr_Commit(), 0);
}

// Before, the key went to a leaf of one 2-byte key, whose split into two
// pages failed (800, "too few entries to split") and the commit with it.
TEST_F(EngineNzrLongKeys, AKeyComingIntoALeafOfOneTwoByteKeyPastRecord65535GoesIn) {
  const std::string file = path("few.dbf").string();
  constexpr int kRecords = 65540;
  appendRecords(file, 100, kRecords, 3, [](int i) { return "KEY " + std::to_string(i); },
                [] { ASSERT_GT(zr_IndexTag(nullptr, "FEW", "KEY", 0, 0, "ID < 2"), 0); });
  ASSERT_NE(zr_Close(), 0);
  for (const int16_t mode : {ZR_OPEN_EXCLUSIVE, ZR_OPEN_SHARED}) {
    SCOPED_TRACE(mode);
    ASSERT_GT(zr_UseEx(file.c_str(), "LONG", mode, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
    const int32_t record = mode == ZR_OPEN_SHARED ? kRecords - 1 : kRecords;
    clearReports();
    ASSERT_NE(zr_Go(record), 0);
    if (mode == ZR_OPEN_SHARED) {
      ASSERT_NE(zr_Rlock(record), 0);
    }
    zr_PutLong("ID", 0);
    EXPECT_NE(zr_Commit(), 0);
    EXPECT_TRUE(codes().empty()) << reports().front().text;
    zr_Unlock(0);
    ASSERT_NE(zr_Close(), 0);
  }
  ASSERT_GT(zr_UseEx(file.c_str(), "LONG", ZR_OPEN_EXCLUSIVE, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
  EXPECT_TRUE(codes().empty());
  EXPECT_EQ(walkTag("FEW"), (std::vector<int32_t>{1, kRecords - 1, kRecords}));
  ASSERT_NE(zr_SetOrder(zr_TagArea("FEW")), 0);
  EXPECT_NE(zr_Seek(("KEY " + std::to_string(kRecords)).c_str()), 0);
  EXPECT_EQ(zr_RecNo(), kRecords);
}

// 100,000 records appended to tags of long keys, numbered or random, a third
// of them changed on a shared table; every change lands whole. About a
// minute under the sanitizers: behind MXE_DURABILITY_LONG=1 (ctest -L
// durability-long, with cmake -DMXE_DURABILITY_LONG=ON).
TEST_F(EngineNzrLongKeys, TagsOfLongKeysOverAHundredThousandRecordsTakeEveryChange) {
  const char* wanted = std::getenv("MXE_DURABILITY_LONG");
  if (!wanted || std::atoi(wanted) <= 0) GTEST_SKIP() << "a long run: MXE_DURABILITY_LONG=1";
  constexpr int kRecords = 100000;
  for (const int keyLength : {100, 200, 240}) {
    for (const bool numbered : {true, false}) {
      SCOPED_TRACE(std::to_string(keyLength) + (numbered ? " numbered" : " random"));
      // Letters no compression shortens, after the record's number or alone.
      auto keyOf = [&](int i, int version) {
        char number[16];
        std::snprintf(number, sizeof number, "%09d", i);
        std::string key = numbered ? number : "";
        unsigned x = unsigned(i) * 2654435761u + unsigned(version) * 40503u;
        while (key.size() < size_t(keyLength)) {
          x = x * 1103515245u + 12345u;
          key += char('A' + (x >> 16) % 26);
        }
        if (version > 0) key[0] = char('A' + (x >> 8) % 26);  // a changed key moves elsewhere in the tag
        return key;
      };
      const std::string file = path("long" + std::to_string(keyLength) + (numbered ? "n" : "r") + ".dbf").string();
      appendRecords(file, keyLength, kRecords, 0, [&](int i) { return keyOf(i, 0); },
                    [] { ASSERT_GT(zr_IndexTag(nullptr, "KEY", "KEY", 0, 0, nullptr), 0); });
      ASSERT_NE(zr_Close(), 0);
      ASSERT_GT(zr_UseEx(file.c_str(), "LONG", ZR_OPEN_SHARED, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
      clearReports();
      std::map<int, std::string> changed;
      int failed = 0;
      for (int i = 1; i <= kRecords; i += 3) {
        ASSERT_NE(zr_Go(i), 0);
        ASSERT_NE(zr_Rlock(i), 0);
        changed[i] = keyOf(i, 1);
        zr_PutString("KEY", changed[i].c_str());
        failed += zr_Commit() == 0;
        zr_Unlock(0);
      }
      EXPECT_EQ(failed, 0) << reports().front().text;
      ASSERT_NE(zr_Close(), 0);
      ASSERT_GT(zr_UseEx(file.c_str(), "LONG", ZR_OPEN_EXCLUSIVE, ZR_TABLE_NZR, ZR_COMMIT_NORMAL), 0);
      EXPECT_TRUE(codes().empty());
      ASSERT_NE(zr_SetOrder(zr_TagArea("KEY")), 0);
      std::string previous;
      int keys = 0, misordered = 0;
      for (zr_GoTop(); zr_Eof() == 0 && keys <= kRecords; zr_Skip(1), ++keys) {
        const std::string key = zr_GetString("KEY");
        misordered += key < previous;
        previous = key;
      }
      EXPECT_EQ(keys, kRecords);
      EXPECT_EQ(misordered, 0);
      int missed = 0, stale = 0;
      for (const auto& [record, key] : changed) {
        missed += zr_Seek(key.c_str()) == 0 || zr_RecNo() != record;
        stale += zr_Seek(keyOf(record, 0).c_str()) != 0;
      }
      EXPECT_EQ(missed, 0);
      EXPECT_EQ(stale, 0);
      ASSERT_NE(zr_Close(), 0);
    }
  }
}

}  // namespace
}  // namespace mxe7_test
