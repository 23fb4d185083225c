// New files that take the places of a table's files together: moves that
// stop half-way are finished by the next open, a note that names files
// other than the table's is not followed, and a swap given up leaves no file.
#include <gtest/gtest.h>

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

  test::TempFolder folder;
  std::filesystem::path table, memo;
};

TEST_F(DriverFileSwap, MovesThatStopHalfWayAreFinishedBeforeTheTableIsRead) {
  os::File newTable = os::createTemporaryFile(folder.path(), ".t.dbf~");
  newTable.writeAt(0, "new table", 9);
  {
    FileSwap swap(table);
    swap.add(newTable, table);
    swap.add(newFile("t.$$$1", "new memo"), memo);
    // Someone holds the memo file: its move fails after the table's.
    os::File holder = os::File::open(memo, os::Access::ReadOnly, os::Share::Exclusive);
    EXPECT_THROW(swap.commit(), os::OsError);
  }
  EXPECT_EQ(text(table), "new table");
  EXPECT_EQ(text(memo), "old memo");
  EXPECT_EQ(newTable.path(), table) << "the open handle keeps the moved file";
  finishFileSwap(table);
  EXPECT_EQ(text(memo), "new memo");
  EXPECT_FALSE(std::filesystem::exists(folder.file("t.$$$1")));
  // Nothing is left to finish.
  finishFileSwap(table);
  EXPECT_EQ(text(table), "new table");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

TEST_F(DriverFileSwap, ANoteNamingOtherFilesThanTheTablesMovesNothing) {
  newFile("elsewhere", "stranger");
  newFile("u.dbf", "another table");
  const struct Case {
    const char* line;
  } cases[] = {{"elsewhere\tu.dbf\n"}, {"elsewhere\t../t.dbf\n"}, {"../t.fpt\tt.dbf\n"}, {"elsewhere\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    os::writeFileReplacing(fileSwapNote(table), c.line);
    finishFileSwap(table);
    EXPECT_FALSE(std::filesystem::exists(fileSwapNote(table)));
    EXPECT_EQ(text(table), "old table");
    EXPECT_EQ(text(folder.file("u.dbf")), "another table");
    EXPECT_EQ(text(folder.file("elsewhere")), "stranger");
  }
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
