// What a work area holds after pack and zap, and after one of them failed:
// the record it stands on read afresh from the new table, and writes after
// a swap that could not be finished refused or kept.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"

namespace mxe7_test {
namespace {

class EngineMaintenanceFailures : public EngineTest {
 protected:
  // NAME C(10), FLAG C(1), NOTE M; a record per name, each with a memo; a
  // tag on NAME; closed.
  std::string create(const Format& format, const std::vector<std::string>& names) {
    const std::string file = path(std::string("t_") + format.name + ".dbf").string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "T", format.type, 3), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("FLAG", "C", 1, 0);
    zr_CreateField("NOTE", "M", 10, 0);
    EXPECT_NE(zr_CreateExec(), 0);
    for (const std::string& name : names) {
      EXPECT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", name.c_str());
      zr_PutMemo("NOTE", ("memo of " + name).c_str());
    }
    EXPECT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    EXPECT_NE(zr_Close(), 0);
    return file;
  }

  static std::string trimmed(const char* field) {
    std::string text = zr_GetString(field);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  // NAME and FLAG of every record in natural order.
  static std::vector<std::string> records() {
    std::vector<std::string> out;
    zr_SetOrder(0);
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      zr_Go(r);
      out.push_back(trimmed("NAME") + trimmed("FLAG"));
    }
    return out;
  }

  // True when every record's memo is the one made for its name.
  static bool memosFollowTheirRecords() {
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      zr_Go(r);
      if (memo("NOTE") != "memo of " + trimmed("NAME")) return false;
    }
    return true;
  }
};

TEST_F(EngineMaintenanceFailures, AfterAPackTheAreaHoldsTheRecordItStandsOnAndWritesGoToIt) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    requireDriver(format.type);
    if (IsSkipped()) return;
    const std::string file = create(format, {"zulu", "bravo", "alpha"});
    ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_NORMAL), 0);
    ASSERT_NE(zr_Go(1), 0);
    ASSERT_NE(zr_Delete(), 0);
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_SetOrder(1), 0);
    ASSERT_NE(zr_Go(2), 0);
    ASSERT_EQ(trimmed("NAME"), "bravo");
    ASSERT_NE(zr_Pack(), 0);
    // The pack renumbered the records: whatever the area stands on, its
    // values are that record's.
    const int32_t standsOn = zr_RecNo();
    const std::string shown = trimmed("NAME");
    ASSERT_NE(zr_PutString("FLAG", "X"), 0);
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
    clearReports();
    ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type), 0);
    EXPECT_TRUE(codes().empty());
    std::vector<std::string> expected = {"bravo", "alpha"};
    expected.at(size_t(standsOn - 1)) += "X";
    EXPECT_EQ(shown + "X", expected.at(size_t(standsOn - 1)));
    EXPECT_EQ(records(), expected);
    ASSERT_NE(zr_Close(), 0);
  }
}

TEST_F(EngineMaintenanceFailures, AfterASwapThatCouldNotMoveAFileNoWriteReportedAsDoneIsLost) {
  // The renames of a pack or zap: its note, then the new table file, then
  // the new memo file.
  const struct Failing {
    const char* what;
    int rename;
  } failings[] = {{"the new table file", 2}, {"the new memo file", 3}};
  for (const Format& format : kFormats) {
    requireDriver(format.type);
    if (IsSkipped()) return;
    for (const bool zap : {false, true}) {
      for (const Failing& failing : failings) {
        SCOPED_TRACE(std::string(format.name) + (zap ? ", zap, " : ", pack, ") + failing.what);
        const std::string file = create(format, {"zulu", "bravo", "alpha"});
        ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_NORMAL), 0);
        ASSERT_NE(zr_Go(1), 0);
        ASSERT_NE(zr_Delete(), 0);
        ASSERT_NE(zr_Commit(), 0);
        const std::vector<std::string> before = records(), after = zap ? std::vector<std::string>{}
                                                                         : std::vector<std::string>{"bravo", "alpha"};
        clearReports();
        failCalls(Call::Rename, failing.rename);
        const int16_t done = zap ? zr_Zap() : zr_Pack();
        stopFailing(Call::Rename);
        EXPECT_EQ(done, 0);
        EXPECT_TRUE(reported(8000));

        // The program goes on: it appends a record and changes the first.
        clearReports();
        const bool appended = zr_AppendBlank() > 0 && zr_PutString("NAME", "yankee") != 0 &&
                              zr_PutMemo("NOTE", "memo of yankee") != 0 && zr_Commit() != 0;
        zr_Go(1);
        const std::string first = trimmed("NAME");
        const bool changed = zr_RecCount() > 0 && zr_PutString("FLAG", "C") != 0 && zr_Commit() != 0;
        const bool closed = zr_Close() != 0;
        if (!appended || !changed) {
          EXPECT_FALSE(codes().empty()) << "a refused write was not reported";
        }

        clearReports();
        ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type), 0);
        // Tags made for the records before a rewrite are reported, and rebuilt.
        for (const int32_t code : codes()) EXPECT_EQ(code, 800);
        if (!codes().empty()) {
          ASSERT_NE(zr_Reindex(), 0);
        }
        std::vector<std::string> found = records();
        EXPECT_TRUE(memosFollowTheirRecords());
        ASSERT_NE(zr_SetOrder(1), 0);
        EXPECT_EQ(walkTag("NAME").size(), found.size()) << "the tag does not hold every record";
        if (appended && closed) {
          const auto yankee = std::find(found.begin(), found.end(), "yankee");
          EXPECT_NE(yankee, found.end()) << "an append reported as done was lost";
          if (yankee != found.end()) found.erase(yankee);
        }
        if (changed && closed) {
          const auto flagged = std::find(found.begin(), found.end(), first + "C");
          EXPECT_NE(flagged, found.end()) << "a change reported as done was lost";
          if (flagged != found.end()) *flagged = first;
        }
        EXPECT_TRUE(found == before || found == after) << found.size() << " records";
        ASSERT_NE(zr_Close(), 0);
        EXPECT_FALSE(std::filesystem::exists(path(".t_" + std::string(format.name) + ".dbf.swap")));
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
      }
    }
  }
}

// A pack or zap moves the new table and memo files in and then rebuilds the
// tags; when the new index file cannot take its place, the tags on disk still
// name the records by their old numbers. The area must not seek or walk
// them over the new records, nor write through them: a seek for a name
// stands on that name's record or fails, a walk shows each record once, and
// a write lands on the record it was meant for or is refused with a report.
TEST_F(EngineMaintenanceFailures, AfterAnIndexFileCouldNotMoveInTheAreaNeverUsesTheOldTags) {
  // The renames of a pack or zap: its note, the table, the memo file, then
  // the rebuilt index file.
  constexpr int kIndexRename = 4;
  for (const Format& format : kFormats) {
    requireDriver(format.type);
    if (IsSkipped()) return;
    for (const bool zap : {false, true}) {
      SCOPED_TRACE(std::string(format.name) + (zap ? ", zap" : ", pack"));
      const std::string file = create(format, {"rec1", "rec2", "rec3", "rec4", "rec5"});
      ASSERT_GT(zr_UseEx(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_NORMAL), 0);
      ASSERT_NE(zr_Go(3), 0);
      ASSERT_NE(zr_Delete(), 0);
      ASSERT_NE(zr_Commit(), 0);
      ASSERT_NE(zr_SetOrder(1), 0);
      clearReports();
      failCalls(Call::Rename, kIndexRename);
      const int16_t done = zap ? zr_Zap() : zr_Pack();
      const int tried = callsTried(Call::Rename);
      stopFailing(Call::Rename);
      ASSERT_GE(tried, kIndexRename) << "the index file was not moved at all";
      EXPECT_EQ(done, 0);
      EXPECT_FALSE(codes().empty()) << "the failure was not reported";

      // What the program does next: new records after a zap, then a seek
      // and a change of what it found.
      clearReports();
      bool wrote = true;
      if (zap) {
        for (const char* name : {"new1", "new2"})
          wrote = zr_AppendBlank() > 0 && zr_PutString("NAME", name) != 0 && zr_Commit() != 0 && wrote;
      }
      const char* sought = zap ? "rec1" : "rec4";
      if (zr_Seek(sought) != 0) {
        EXPECT_EQ(trimmed("NAME"), sought) << "the seek stands on another record";
        wrote = zr_PutString("FLAG", "X") != 0 && zr_Commit() != 0 && wrote;
      }
      if (!wrote) {
        EXPECT_FALSE(codes().empty()) << "a refused write was not reported";
      }
      std::vector<std::string> walked;
      for (zr_GoTop(); !zr_Eof() && walked.size() <= 8; zr_Skip(1)) walked.push_back(trimmed("NAME"));
      std::vector<std::string> distinct = walked;
      std::sort(distinct.begin(), distinct.end());
      EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << "the walk shows a record twice";
      ASSERT_NE(zr_Close(), 0);

      // The next open reports the tags for a rebuild; the records are those
      // after the step, with every write that was reported as done.
      clearReports();
      ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type), 0);
      for (const int32_t code : codes()) EXPECT_EQ(code, 800);
      if (!codes().empty()) {
        ASSERT_NE(zr_Reindex(), 0);
      }
      const std::vector<std::string> found = records();
      for (const std::string& record : found) {
        if (record.size() > 4 && record.substr(4) == "X") {
          EXPECT_EQ(record.substr(0, 4), sought) << "a change landed on another record";
        }
      }
      ASSERT_NE(zr_SetOrder(1), 0);
      EXPECT_EQ(walkTag("NAME").size(), found.size());
      ASSERT_NE(zr_Close(), 0);
      std::filesystem::remove_all(folder());
      std::filesystem::create_directories(folder());
    }
  }
}

// Index files written anew beside their place (rebuilds, tags created on an
// exclusive table) keep the permission bits the file had, not the private
// ones of a file being written.
TEST_F(EngineMaintenanceFailures, AnIndexFileWrittenAnewKeepsItsPermissions) {
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    requireDriver(format.type);
    if (IsSkipped()) return;
    const std::string file = create(format, {"zulu", "bravo"});
    const std::filesystem::path index =
        path(std::string("t_") + format.name + (format.type == ZR_TABLE_FOX ? ".cdx" : ".nzr"));
    const auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read | std::filesystem::perms::others_read;
    std::filesystem::permissions(index, mode);
    ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type), 0);
    ASSERT_NE(zr_Reindex(), 0);
    EXPECT_EQ(std::filesystem::status(index).permissions(), mode) << "after a rebuild";
    ASSERT_GT(zr_IndexTag(nullptr, "FLAG", "FLAG", 0, 0, nullptr), 0);
    EXPECT_EQ(std::filesystem::status(index).permissions(), mode) << "after a tag was created";
    ASSERT_NE(zr_Close(), 0);
  }
}

// A table whose files are symbolic links into another folder: a pack
// through the links packs the linked-to files and keeps the links, so the
// table read through either name is the packed one, and so are later
// writes. A table linked alone, its memo and index files beside the link
// and not beside the table, cannot have them replaced with it: the pack is
// refused and changes nothing.
TEST_F(EngineMaintenanceFailures, APackThroughSymbolicLinksPacksTheLinkedTableAndKeepsTheLinks) {
  const struct Case {
    const char* what;
    bool companionsLinked;
  } cases[] = {{"every file a link", true}, {"the table alone a link", false}};
  for (const Format& format : kFormats) {
    requireDriver(format.type);
    if (IsSkipped()) return;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format.name) + ", " + c.what);
      const std::string file = create(format, {"zulu", "bravo", "kilo", "alpha"});
      const std::filesystem::path real = path("real");
      std::filesystem::create_directories(real);
      const std::string stem = std::string("t_") + format.name;
      std::vector<std::filesystem::path> links;
      for (const char* ext : {".dbf", format.memoExt, format.indexExt}) {
        if (!c.companionsLinked && std::string(ext) != ".dbf") continue;
        std::filesystem::rename(path(stem + ext), real / (stem + ext));
        std::filesystem::create_symlink(real / (stem + ext), path(stem + ext));
        links.push_back(path(stem + ext));
      }
      ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type), 0);
      ASSERT_NE(zr_Go(2), 0);
      ASSERT_NE(zr_Delete(), 0);
      ASSERT_NE(zr_Close(), 0);
      std::vector<std::vector<uint8_t>> before;
      for (const auto& entry : std::filesystem::directory_iterator(real)) before.push_back(readFile(entry.path()));

      ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type), 0);
      clearReports();
      const bool packed = zr_Pack() != 0;
      EXPECT_EQ(packed, c.companionsLinked);
      EXPECT_EQ(codes().empty(), c.companionsLinked);
      ASSERT_NE(zr_Close(), 0);
      for (const auto& link : links) EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;

      const std::vector<std::string> expected =
          c.companionsLinked ? std::vector<std::string>{"zulu", "kilo", "alpha"}
                             : std::vector<std::string>{"zulu", "bravo", "kilo", "alpha"};
      if (!c.companionsLinked) {
        std::vector<std::vector<uint8_t>> after;
        for (const auto& entry : std::filesystem::directory_iterator(real)) after.push_back(readFile(entry.path()));
        EXPECT_TRUE(after == before) << "the refused pack changed a file";
      } else {
        // A write through the link reaches the packed table behind it.
        ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_SHARED, format.type), 0);
        ASSERT_NE(zr_Go(1), 0);
        ASSERT_NE(zr_Rlock(1), 0);
        zr_PutString("FLAG", "x");
        ASSERT_NE(zr_Commit(), 0);
        ASSERT_NE(zr_Close(), 0);
        const std::string linked = (real / (stem + ".dbf")).string();
        ASSERT_GT(zr_Use(linked.c_str(), "T", ZR_OPEN_SHARED, format.type), 0);
        EXPECT_EQ(records(), (std::vector<std::string>{"zulux", "kilo", "alpha"}));
        EXPECT_TRUE(memosFollowTheirRecords());
        EXPECT_EQ(walkTag("NAME").size(), expected.size());
        ASSERT_NE(zr_Close(), 0);
      }
      std::filesystem::remove_all(folder());
      std::filesystem::create_directories(folder());
    }
  }
}

}  // namespace
}  // namespace mxe7_test
