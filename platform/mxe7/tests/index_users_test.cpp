// A table's index files while another user acts on the same table: an open
// that cannot take the index lock within the lock time-out fails and leaves
// no area (whose writes would skip the keys); a tag is deleted only from a
// table held alone and writable; a move onto the record the area already
// stands on reads it again; a rebuild with nothing to rebuild says so.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kRows = 40;

class EngineIndexUsers : public BothDriversTest {
 protected:
  std::string create(const Format& format) {
    const std::string file = path(std::string("users_") + format.name + ".dbf").string();
    createIdNameTable(file, format.type, kRows);
    return file;
  }

  static int16_t openShared(const std::string& file, int16_t type, const char* alias = "US") {
    return zr_UseEx(file.c_str(), alias, ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL);
  }

  // Every tag of the current table walks one key per record.
  static void expectWholeTags(const char* when) {
    for (const char* tag : {"ID", "NAME"}) {
      EXPECT_EQ(int32_t(walkTag(tag).size()), zr_RecCount()) << tag << " " << when;
    }
  }
};

// Another user holds the file lock, which holds an NZR file's index lock with
// it, past this open's lock time-out. Before, the open gave an area without
// tags whose appends wrote no keys and nothing ever reported it.
TEST_F(EngineIndexUsers, AnOpenThatCannotTakeTheIndexLockFailsAndLeavesNoArea) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = create(format);
    const int holder = forkUntilKilled([&] { return openShared(file, format.type, "HOLD") > 0 && zr_Flock() != 0; });
    ASSERT_GT(holder, 0);
    zr_SetLockTimeout(1);
    clearReports();
    const auto start = std::chrono::steady_clock::now();
    const int16_t area = openShared(file, format.type);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int16_t tags = area > 0 ? zr_TagCount() : -1;
    if (area > 0) zr_Close();
    killChild(holder);
    if (format.type == ZR_TABLE_FOX) {
      // A CDX open reads its tags without the index lock.
      EXPECT_GT(area, 0);
      EXPECT_EQ(tags, 2);
    } else {
      EXPECT_LE(area, 0) << "an area with " << tags << " tags";
      EXPECT_GE(waited, 0.9) << "the open waits as long as the lock time-out allows";
      EXPECT_TRUE(reported(1700)) << ::testing::PrintToString(codes());
      EXPECT_TRUE(reported(1800)) << ::testing::PrintToString(codes());
      EXPECT_NE(reports().back().text.find(".nzr"), std::string::npos) << reports().back().text;
    }

    // Once the lock is free the same alias opens with its tags: nothing of the failed open stayed.
    clearReports();
    ASSERT_GT(openShared(file, format.type), 0);
    EXPECT_EQ(zr_TagCount(), 2);
    for (int i = 1; i <= 5; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", 1000 + i);
      zr_PutString("NAME", ("NEW" + std::to_string(i)).c_str());
    }
    ASSERT_NE(zr_Commit(), 0);
    expectWholeTags("after the appends");
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    ASSERT_NE(zr_Close(), 0);
  }
}

// Before, a shared delete went through while others kept the tag open and
// wrote past it, and a read-only area reported success while the file kept
// the tag.
TEST_F(EngineIndexUsers, ATagIsDeletedOnlyFromATableHeldAloneAndWritable) {
  const Format& cdx = kFormats[0];
  const std::string file = create(cdx);
  OtherUser other([&] {
    // Another user's walk after the appends finds every key.
    if (openShared(file, cdx.type, "OTHER") <= 0) return 2;
    const int32_t keys = int32_t(walkTag("NAME").size());
    return keys == zr_RecCount() && keys == kRows + 10 && zr_Close() != 0 ? 0 : 3;
  });
  const struct {
    const char* what;
    int16_t mode;
    int32_t report;
  } cases[] = {{"shared", ZR_OPEN_SHARED, 750}, {"read-only", ZR_OPEN_READONLY, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(zr_UseEx(file.c_str(), "US", c.mode, cdx.type, ZR_COMMIT_NORMAL), 0);
    clearReports();
    EXPECT_EQ(zr_TagDelete("NAME"), 0);
    EXPECT_EQ(codes(), std::vector<int32_t>{c.report});
    EXPECT_EQ(zr_TagCount(), 2);
    ASSERT_NE(zr_Close(), 0);
  }
  ASSERT_GT(openShared(file, cdx.type), 0);
  for (int i = 1; i <= 10; ++i) {
    ASSERT_GT(zr_AppendBlank(), 0);
    zr_PutLong("ID", 1000 + i);
    zr_PutString("NAME", "BERLIN");
  }
  ASSERT_NE(zr_Commit(), 0);
  EXPECT_EQ(other.run(), 0);
  ASSERT_NE(zr_Close(), 0);
  // Held alone the tag goes.
  ASSERT_GT(zr_UseEx(file.c_str(), "US", ZR_OPEN_EXCLUSIVE, cdx.type, ZR_COMMIT_NORMAL), 0);
  EXPECT_NE(zr_TagDelete("NAME"), 0);
  EXPECT_EQ(zr_TagCount(), 1);
  ASSERT_NE(zr_Close(), 0);
}

// Each move lands on the record the area already stands on, after another
// user changed that record (or appended it where the area stood on the
// phantom record after the last). Before, the area kept what it had read.
TEST_F(EngineIndexUsers, AMoveOntoTheRecordTheAreaStandsOnReadsItAgain) {
  struct Move {
    const char* what;
    std::function<void()> before;  // puts the area on the record the move lands on
    std::function<void()> move;
    int32_t record;                // changed by the other user (kRows + 1: appended)
  };
  const Move moves[] = {
      {"seek", [] { zr_Seek("7"); }, [] { zr_Seek("7"); }, 7},
      {"top", [] { zr_GoTop(); }, [] { zr_GoTop(); }, 1},
      {"bottom", [] { zr_GoBottom(); }, [] { zr_GoBottom(); }, kRows},
      {"bottom from the phantom",
       [] {
         zr_GoBottom();
         zr_Skip(1);
       },
       [] { zr_GoBottom(); }, kRows + 1},
  };
  for (const Format& format : kFormats) {
    const std::string file = create(format);
    for (const Move& m : moves) {
      SCOPED_TRACE(std::string(format.name) + ", " + m.what);
      const std::string changed = std::string("CHANGED") + m.what[0];
      OtherUser other([&] {
        if (openShared(file, format.type, "OTHER") <= 0) return 2;
        if (m.record > zr_RecCount()) {
          if (zr_AppendBlank() <= 0) return 3;
          zr_PutLong("ID", 100000);  // after every ID: the bottom of the ID order
        } else if (!zr_Rlock(m.record) || !zr_Go(m.record)) {
          return 4;
        }
        zr_PutString("NAME", changed.c_str());
        return zr_Commit() != 0 && zr_Close() != 0 ? 0 : 5;
      });
      ASSERT_GT(openShared(file, format.type), 0);
      zr_SetOrder(zr_TagArea("ID"));
      m.before();
      const std::string before = zr_GetTrimString("NAME");
      ASSERT_EQ(other.run(), 0);
      m.move();
      EXPECT_EQ(zr_RecNo(), m.record);
      EXPECT_STREQ(zr_GetTrimString("NAME"), changed.c_str()) << "read before: " << before;
      ASSERT_NE(zr_Close(), 0);
    }

    // Two parents related to one child: the second shows what the other user wrote after the first.
    SCOPED_TRACE(std::string(format.name) + ", relation");
    const std::string parentFile = path(std::string("parent_") + format.name + ".dbf").string();
    ASSERT_GT(zr_CreateNew(parentFile.c_str(), "PARENT", format.type, 3), 0);
    zr_CreateField("CID", "N", 8, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    for (int i = 0; i < 2; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("CID", 9);
    }
    ASSERT_NE(zr_Close(), 0);
    OtherUser other([&] {
      if (openShared(file, format.type, "OTHER") <= 0 || !zr_Rlock(9) || !zr_Go(9)) return 2;
      zr_PutString("NAME", "RELATED");
      return zr_Commit() != 0 && zr_Close() != 0 ? 0 : 3;
    });
    const int16_t child = openShared(file, format.type, "CHILD");
    ASSERT_GT(child, 0);
    zr_SetOrder(zr_TagArea("ID"));
    const int16_t parent = openShared(parentFile, format.type, "PARENT");
    ASSERT_GT(parent, 0);
    ASSERT_NE(zr_SetRelation(child, "CID"), 0);
    zr_Go(1);
    zr_Select(child);
    ASSERT_EQ(zr_RecNo(), 9);
    const std::string first = zr_GetTrimString("NAME");
    ASSERT_EQ(other.run(), 0);
    zr_Select(parent);
    zr_Go(2);
    zr_Select(child);
    EXPECT_EQ(zr_RecNo(), 9);
    EXPECT_STREQ(zr_GetTrimString("NAME"), "RELATED") << "read for the first parent: " << first;
    ASSERT_NE(zr_Close(), 0);
    zr_Select(parent);
    ASSERT_NE(zr_Close(), 0);
  }
}

// Before, a rebuild without orders returned without a word, also after the
// open had refused the production index and every tag definition with it.
TEST_F(EngineIndexUsers, ARebuildWithNothingToRebuildSaysSo) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string file = create(format);
    const std::filesystem::path index = path(std::string("users_") + format.name + format.indexExt);
    std::filesystem::resize_file(index, 1000);  // no whole number of pages
    ASSERT_GT(zr_UseEx(file.c_str(), "US", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_NORMAL), 0);
    EXPECT_EQ(zr_TagCount(), 0);
    clearReports();
    EXPECT_EQ(zr_Reindex(), 0);
    ASSERT_EQ(codes(), std::vector<int32_t>{800});
    EXPECT_NE(reports().front().text.find(index.filename().string()), std::string::npos) << reports().front().text;
    ASSERT_NE(zr_Close(), 0);
    EXPECT_EQ(std::filesystem::file_size(index), 1000u) << "the refused file stays for whoever can mend it";

    // A table without any index file.
    std::filesystem::remove(index);
    ASSERT_GT(zr_UseEx(file.c_str(), "US", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_NORMAL), 0);
    clearReports();
    EXPECT_EQ(zr_Reindex(), 0);
    EXPECT_EQ(codes(), std::vector<int32_t>{5700});
    ASSERT_NE(zr_Close(), 0);
  }
}

// The records in the order in force, from the top; a walk that does not end
// is cut one record past the table's count.
std::vector<int32_t> walkOrder() {
  std::vector<int32_t> out;
  for (zr_GoTop(); !zr_Eof() && out.size() <= size_t(zr_RecCount()); zr_Skip(1)) out.push_back(zr_RecNo());
  return out;
}

std::vector<int32_t> firstRecords(int32_t n) {
  std::vector<int32_t> out;
  for (int32_t r = 1; r <= n; ++r) out.push_back(r);
  return out;
}

// A second index file of a shared table, `second`, whose one tag NEWT is
// keyed on NAME. Returns the table's file.
std::string createWithSecondIndex(const std::string& file, const Format& format, const std::string& second,
                                  const char* key = "NAME") {
  createIdNameTable(file, format.type, kRows);
  EXPECT_GT(zr_UseEx(file.c_str(), "US", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_NORMAL), 0);
  EXPECT_GT(zr_IndexTag(second.c_str(), "NEWT", key, 0, 0, nullptr), 0);
  EXPECT_NE(zr_Close(), 0);
  return file;
}

// Another user of the shared table creates tags in a second index file that
// this area walks: building NEWT again as it is defined goes through and this
// area walks its keys; defining it anew or adding a tag beside it would leave
// this area's order reading a tag it cannot read, or missing the keys of a tag
// it does not know, and is refused as on the table's own index while this
// area has the file open; so is a single-tag file made anew over one this
// area has open. Before, all went through without a word: the area's walks
// then failed for good and its appends left the new tag without their keys.
TEST_F(EngineIndexUsers, ATagInASharedSecondIndexFileIsOnlyBuiltAgainAsItIs) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string second = path(std::string("second_") + format.name + format.indexExt).string();
    const std::string file =
        createWithSecondIndex(path(std::string("users_") + format.name + ".dbf").string(), format, second);
    const std::string single = path(std::string("single_") + format.name + ".idx").string();
    if (format.type == ZR_TABLE_FOX) {
      ASSERT_GT(zr_UseEx(file.c_str(), "US", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_NORMAL), 0);
      ASSERT_GT(zr_Index(single.c_str(), "NAME", 0, 0, nullptr), 0);
      ASSERT_NE(zr_Close(), 0);
    }
    struct Creation {
      const char* tag;  // null: a single-tag file
      const char* key;
      int32_t report;   // 0: goes through
    };
    std::vector<Creation> creations = {{"NEWT", "ID", 750}, {"ADDED", "ID", 750}, {"NEWT", "NAME", 0}};
    if (format.type == ZR_TABLE_FOX) creations.push_back({nullptr, "ID", 750});
    OtherUser other([&] {
      if (openShared(file, format.type, "OTHER") <= 0) return 2;
      // The last record's new name goes first in NEWT once the tag is built again.
      if (!zr_Rlock(kRows) || !zr_Go(kRows)) return 3;
      zr_PutString("NAME", "AAAA");
      if (zr_Commit() == 0) return 4;
      for (size_t i = 0; i < creations.size(); ++i) {
        const Creation& c = creations[i];
        clearReports();
        const int16_t tags = zr_TagCount();
        const int16_t made = c.tag ? zr_IndexTag(second.c_str(), c.tag, c.key, 0, 0, nullptr)
                                   : zr_Index(single.c_str(), c.key, 0, 0, nullptr);
        const std::vector<int32_t> expected = c.report ? std::vector<int32_t>{c.report} : std::vector<int32_t>{};
        if ((made > 0) != (c.report == 0) || codes() != expected) return 10 + int(i);
        // A refused creation leaves the other user's orders as they were.
        if (c.report && zr_TagCount() != tags) return 20 + int(i);
        zr_SetOrder(0);
      }
      return zr_Close() != 0 ? 0 : 5;
    });
    ASSERT_GT(openShared(file, format.type), 0);
    zr_SetLockTimeout(1);
    ASSERT_NE(zr_IndexOpen(second.c_str()), 0);
    if (format.type == ZR_TABLE_FOX) ASSERT_NE(zr_IndexOpen(single.c_str()), 0);
    // As the open left it: it may name the last record it found keyed.
    const std::vector<uint8_t> singleBytes = readFile(single);
    zr_SetOrder(zr_TagArea("NEWT"));
    std::vector<int32_t> byName = walkOrder();
    ASSERT_EQ(byName.size(), size_t(kRows));
    ASSERT_EQ(other.run(), 0);
    clearReports();
    std::erase(byName, kRows);
    byName.insert(byName.begin(), kRows);
    EXPECT_EQ(walkOrder(), byName) << "the tag as it was built again";
    EXPECT_EQ(readFile(single), singleBytes);
    for (int i = 1; i <= 10; ++i) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", 1000 + i);
      zr_PutString("NAME", "ADDED");
      EXPECT_NE(zr_Commit(), 0);
    }
    EXPECT_EQ(walkOrder().size(), size_t(kRows + 10));
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(openShared(file, format.type), 0);
    ASSERT_NE(zr_IndexOpen(second.c_str()), 0);
    EXPECT_EQ(zr_TagCount(), 3) << "ID, NAME and NEWT, nothing added";
    zr_SetOrder(zr_TagArea("NEWT"));
    EXPECT_EQ(walkOrder().size(), size_t(kRows + 10));
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    ASSERT_NE(zr_Close(), 0);
  }
}

// Another program redefines the tag this area walks in a second index file
// of the shared table. The area's order cannot follow: its moves report the
// file (800), a walk ends, an append fails and leaves no record without its
// keys, and the file's lock byte is free for everyone after each. Before,
// the area's own handle kept the lock byte after the first failed read:
// every later lock waited for itself, each skip failed without reaching the
// end, and each append landed a record without keys.
TEST_F(EngineIndexUsers, ATagRedefinedUnderAnAreaFailsItsMovesAndLocksNobodyOut) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string second = path(std::string("second_") + format.name + format.indexExt).string();
    const std::string file =
        createWithSecondIndex(path(std::string("users_") + format.name + ".dbf").string(), format, second);
    // The same file made with NEWT keyed on ID, as another program leaves it.
    const std::string redefined = path(std::string("redefined_") + format.name + format.indexExt).string();
    createWithSecondIndex(path(std::string("other_") + format.name + ".dbf").string(), format, redefined, "ID");

    ASSERT_GT(openShared(file, format.type), 0);
    zr_SetLockTimeout(1);
    ASSERT_NE(zr_IndexOpen(second.c_str()), 0);
    zr_SetOrder(zr_TagArea("NEWT"));
    ASSERT_EQ(walkOrder().size(), size_t(kRows));

    // The other program's file takes the place of the bytes, with its change counter raised.
    std::vector<uint8_t> bytes = readFile(redefined);
    const std::vector<uint8_t> before = readFile(second);
    ASSERT_GT(bytes.size(), 16u);
    if (format.type == ZR_TABLE_FOX) {
      bytes[11] = uint8_t(before[11] + 1);  // the counter at 8 is big-endian
    } else {
      bytes[4] = uint8_t(before[4] + 1);
    }
    writeFile(second, bytes);

    clearReports();
    const std::vector<int32_t> walked = walkOrder();
    EXPECT_LE(walked.size(), 1u) << "a walk that cannot go on ends";
    EXPECT_TRUE(zr_Eof());
    EXPECT_TRUE(reported(800)) << ::testing::PrintToString(codes());
    EXPECT_FALSE(reported(1700)) << "waited for its own lock: " << ::testing::PrintToString(codes());
    const int32_t count = zr_RecCount();
    for (int i = 1; i <= 3; ++i) {
      EXPECT_LE(zr_AppendBlank(), 0) << "an append whose keys cannot go in";
      EXPECT_TRUE(reported(800));
    }
    EXPECT_EQ(zr_RecCount(), count) << "no record stays without its keys";
    EXPECT_FALSE(reported(1700)) << "waited for its own lock: " << ::testing::PrintToString(codes());
    const int holder = holdIndexLock(second, format.type == ZR_TABLE_FOX ? kCdxIndexLockByte : kNzrIndexLockByte, 0);
    EXPECT_GT(holder, 0) << "the lock byte is free";
    if (holder > 0) killChild(holder);
    ASSERT_NE(zr_Close(), 0);

    // Opened again, the file's tag as the other program made it, over every record.
    clearReports();
    ASSERT_GT(openShared(file, format.type), 0);
    ASSERT_NE(zr_IndexOpen(second.c_str()), 0);
    zr_SetOrder(zr_TagArea("NEWT"));
    EXPECT_EQ(walkOrder(), firstRecords(kRows));
    expectWholeTags("after the refused appends");
    EXPECT_TRUE(codes().empty()) << ::testing::PrintToString(codes());
    ASSERT_NE(zr_Close(), 0);
  }
}

// Another program holds the lock byte of the second index file past the lock
// time-out: the walk ends at the first skip, and an append fails whole.
// Before, each skip failed without reaching the end, so a walk until the end
// never ended.
TEST_F(EngineIndexUsers, AWalkOrAppendThatCannotTakeTheIndexLockEnds) {
  for (const Format& format : {kFormats[0], kFormats[1]}) {
    SCOPED_TRACE(format.name);
    const std::string second = path(std::string("second_") + format.name + format.indexExt).string();
    const std::string file =
        createWithSecondIndex(path(std::string("users_") + format.name + ".dbf").string(), format, second);
    ASSERT_GT(openShared(file, format.type), 0);
    zr_SetLockTimeout(1);
    ASSERT_NE(zr_IndexOpen(second.c_str()), 0);
    zr_SetOrder(zr_TagArea("NEWT"));
    ASSERT_NE(zr_GoTop(), 0);
    const int holder =
        holdIndexLock(second, format.type == ZR_TABLE_FOX ? kCdxIndexLockByte : kNzrIndexLockByte, 30);
    ASSERT_GT(holder, 0);
    clearReports();
    int steps = 0;
    while (!zr_Eof() && steps <= kRows) {
      zr_Skip(1);
      ++steps;
    }
    EXPECT_EQ(steps, 1) << "a walk that cannot go on ends";
    EXPECT_TRUE(reported(1700)) << ::testing::PrintToString(codes());
    EXPECT_LE(zr_AppendBlank(), 0);
    EXPECT_EQ(zr_RecCount(), kRows) << "no record stays without its keys";
    killChild(holder);
    ASSERT_NE(zr_Close(), 0);
  }
}

}  // namespace
}  // namespace mxe7_test
