// New files that take the places of a table's files together: moves that
// stop half-way are finished by the next process that holds the table alone,
// never while another holds it, and only on the very files the note
// recorded; a note that names files other than the table's is not followed,
// and a swap given up leaves no file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "file/file_swap.h"
#include "os/file.h"
#include "test_host.h"

namespace mxe::driver {
namespace {

// A file's bytes, read past any share mode (as another program would).
std::string text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a file in place, as a copy over it does: same inode, new bytes.
void overwrite(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class DriverFileSwap : public ::testing::Test {
 protected:
  void SetUp() override {
    table = folder.file("t.dbf");
    memo = folder.file("t.fpt");
    os::writeFileReplacing(table, "old table");
    os::writeFileReplacing(memo, "old memo");
  }

  // A new file beside the table, complete and closed.
  std::filesystem::path newFile(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder.file(name);
    os::writeFileReplacing(path, text);
    return path;
  }

  // A swap of a new table and a new memo file whose memo move fails (someone
  // holds the memo file) after the table's: the note stays, the new table
  // file has the table's name, held by `newTable` as its owner holds it.
  void leaveHalfMadeSwap(os::File& newTable) {
    newTable = os::createTemporaryFile(folder.path(), ".t.dbf~");
    newTable.writeAt(0, "new table", 9);
    FileSwap swap(table);
    swap.add(newTable, table);
    swap.add(newFile("t.$$$1", "new memo"), memo);
    os::File holder = os::File::open(memo, os::Access::ReadOnly, os::Share::Exclusive);
    EXPECT_THROW(swap.commit(), SwapUnfinished);
  }

  size_t filesInFolder() const { return size_t(std::distance(std::filesystem::directory_iterator(folder.path()), {})); }

  test::TempFolder folder;
  std::filesystem::path table, memo;
};

TEST_F(DriverFileSwap, MovesThatStopHalfWayAreFinishedByTheNextProcessThatHoldsTheTableAlone) {
  os::File newTable;
  leaveHalfMadeSwap(newTable);
  EXPECT_EQ(text(table), "new table");
  EXPECT_EQ(text(memo), "old memo");
  EXPECT_EQ(newTable.path(), table) << "the open handle keeps the moved file";
  EXPECT_EQ(readSwapNote(table), SwapNote::Pending);
  // Its owner still holds the table: the moves are its own.
  EXPECT_EQ(finishLeftSwap(table), SwapFinish::InUse);
  EXPECT_EQ(text(memo), "old memo");
  {
    newTable.close();
    os::File reader = os::File::open(table, os::Access::ReadOnly, os::Share::DenyNone);
    // A reader holds it: the moves wait for a process that holds it alone.
    EXPECT_EQ(finishLeftSwap(table), SwapFinish::InUse);
    EXPECT_EQ(text(memo), "old memo");
  }
  EXPECT_EQ(finishLeftSwap(table), SwapFinish::Finished);
  EXPECT_EQ(text(memo), "new memo");
  // The note stays, asking for nothing, for the open that follows.
  EXPECT_EQ(readSwapNote(table), SwapNote::Inert);
  dropSwapNoteQuietly(table);
  // Nothing is left to finish.
  EXPECT_EQ(finishLeftSwap(table), SwapFinish::Finished);
  EXPECT_EQ(text(table), "new table");
  EXPECT_EQ(filesInFolder(), 2u);
}

// The file's bytes in a new file of the same name and modification time,
// as a copy with its times or a move to another disk and back leaves it.
// The copy is made while the old file still exists, so that it cannot get
// the old file's inode again.
void recreateKeepingTime(const std::filesystem::path& path) {
  const std::filesystem::path copy = path.string() + ".moved";
  overwrite(copy, text(path));
  std::filesystem::last_write_time(copy, std::filesystem::last_write_time(path));
  std::filesystem::rename(copy, path);
}

TEST_F(DriverFileSwap, ANoteActsOnlyOnTheFilesItRecorded) {
  // After the kill, the table is restored over the moved one, or deleted
  // and made anew, or its memo file changes: the note then moves nothing,
  // lest the new table get the old one's memos or the old one the new
  // memos. While the table still holds the new records and the memo file
  // its old contents, the note is torn: the open refuses the pair, naming
  // the files, and the user decides. Otherwise the note asks for nothing,
  // and its new file goes with it.
  const struct Case {
    const char* what;
    void (*change)(const std::filesystem::path& table, const std::filesystem::path& memo);
    SwapNote note;
  } cases[] = {
      {"table copied over", [](const auto& t, const auto&) { overwrite(t, "backup of the table"); }, SwapNote::Inert},
      {"table made anew",
       [](const auto& t, const auto&) {
         std::filesystem::remove(t);
         overwrite(t, "another table");
       },
       SwapNote::Inert},
      {"memo copied over", [](const auto&, const auto& m) { overwrite(m, "backup of the memo"); }, SwapNote::Torn},
      {"memo deleted", [](const auto&, const auto& m) { std::filesystem::remove(m); }, SwapNote::Torn},
      {"memo touched",
       [](const auto&, const auto& m) {
         std::filesystem::last_write_time(m, std::filesystem::last_write_time(m) + std::chrono::seconds(5));
       },
       SwapNote::Torn},
      {"memo grown", [](const auto&, const auto& m) { std::ofstream(m, std::ios::app) << "more"; }, SwapNote::Torn},
      {"both copied with their times",
       [](const auto& t, const auto& m) {
         recreateKeepingTime(t);
         recreateKeepingTime(m);
       },
       SwapNote::Torn},
      {"table moved to another disk and back", [](const auto& t, const auto&) { recreateKeepingTime(t); },
       SwapNote::Torn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::writeFileReplacing(memo, "old memo");
    {
      os::File newTable;
      leaveHalfMadeSwap(newTable);
    }
    const std::string tableBefore = (c.change(table, memo), text(table));
    const bool memoThere = std::filesystem::exists(memo);
    const std::string memoBefore = text(memo);
    EXPECT_EQ(readSwapNote(table), c.note);
    EXPECT_EQ(finishLeftSwap(table), SwapFinish::Finished);
    EXPECT_EQ(text(table), tableBefore);
    EXPECT_EQ(std::filesystem::exists(memo), memoThere);
    EXPECT_EQ(text(memo), memoBefore);
    const std::string report = tornSwapReport(table);
    if (c.note == SwapNote::Torn) {
      EXPECT_NE(report.find(memo.string()), std::string::npos) << report;
      EXPECT_NE(report.find("t.$$$1"), std::string::npos) << report;
      EXPECT_EQ(readSwapNote(table), SwapNote::Torn) << "the note stays until the user decides";
    } else {
      EXPECT_EQ(report, "");
      dropSwapNoteQuietly(table);
      EXPECT_FALSE(std::filesystem::exists(folder.file("t.$$$1"))) << "the new memo file outlived its note";
    }
    dropSwapNoteQuietly(table);
    std::filesystem::remove(folder.file("t.$$$1"));
  }
}

TEST_F(DriverFileSwap, ANoteNamingOtherFilesThanTheTablesCompanionsMovesNothing) {
  // A real note, its names changed to files outside the table's companions.
  os::File newTable;
  leaveHalfMadeSwap(newTable);
  newTable.close();
  const std::string note = text(fileSwapNote(table));
  newFile("u.dbf", "another table");
  const struct Case {
    const char* from;
    const char* to;
  } cases[] = {{"\tt.fpt\t", "\tu.dbf\t"}, {"\tt.fpt\t", "\t../t.fpt\t"}, {"t.$$$1\t", "../t.$$$1\t"}, {"\t", " "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string changed = note;
    const size_t at = changed.rfind(c.from);
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, std::string(c.from).size(), c.to);
    os::writeFileReplacing(fileSwapNote(table), changed);
    EXPECT_EQ(readSwapNote(table), SwapNote::Inert);
    EXPECT_EQ(finishLeftSwap(table), SwapFinish::Finished);
    EXPECT_EQ(text(memo), "old memo");
    EXPECT_EQ(text(folder.file("u.dbf")), "another table");
    EXPECT_EQ(text(folder.file("t.$$$1")), "new memo");
  }
}

TEST_F(DriverFileSwap, ASwapWhoseFirstMoveFailsIsGivenUpAndLeavesNoNoteNorNewFile) {
  {
    FileSwap swap(table);
    swap.add(newFile("t.$$$2", "new table"), table);
    swap.add(newFile("t.$$$3", "new memo"), memo);
    os::File holder = os::File::open(table, os::Access::ReadOnly, os::Share::Exclusive);
    try {
      swap.commit();
      ADD_FAILURE() << "the commit went through";
    } catch (const SwapUnfinished&) {
      ADD_FAILURE() << "nothing moved, yet the swap counts as half made";
    } catch (const os::OsError&) {
    }
  }
  EXPECT_EQ(text(table), "old table");
  EXPECT_EQ(text(memo), "old memo");
  EXPECT_EQ(readSwapNote(table), SwapNote::None);
  EXPECT_EQ(filesInFolder(), 2u);
}

TEST_F(DriverFileSwap, AMoveThatFailsWhileFinishingLeavesTheNoteForTheRest) {
  os::File newTable;
  leaveHalfMadeSwap(newTable);
  newTable.close();
  {
    // Another program holds the memo file: the open that finishes fails.
    os::File holder = os::File::open(memo, os::Access::ReadOnly, os::Share::Exclusive);
    EXPECT_THROW(finishLeftSwap(table), os::OsError);
  }
  EXPECT_EQ(text(memo), "old memo");
  EXPECT_EQ(readSwapNote(table), SwapNote::Pending);
  EXPECT_EQ(finishLeftSwap(table), SwapFinish::Finished);
  EXPECT_EQ(text(memo), "new memo");
}

TEST_F(DriverFileSwap, ASwapGivenUpLeavesTheOldFilesAndNoNewOne) {
  {
    FileSwap swap(table);
    swap.add(newFile("t.$$$2", "new memo"), memo);
  }
  EXPECT_EQ(text(memo), "old memo");
  EXPECT_FALSE(std::filesystem::exists(folder.file("t.$$$2")));
}

}  // namespace
}  // namespace mxe::driver
