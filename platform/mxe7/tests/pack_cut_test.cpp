// A pack cut at each of its moves: killed before its Nth rename, or with
// the Nth rename failing. The table, its memo file and its index file take
// their new places together, so the next open finds them all old or all
// new (finishing the moves a killed pack left): the tags walk the table's
// records and every seek lands, and nothing is reported.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"

namespace mxe7_test {
namespace {

constexpr int kRows = 120;

class EnginePackCut : public BothDriversTest {
 protected:
  // The table with a memo field, every fourth record deleted; closed.
  std::string create(int16_t type) {
    const std::string file = path("cut.dbf").string();
    createIdNameTable(file, type, kRows, true);
    EXPECT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, type), 0);
    for (int32_t r = 1; r <= kRows; ++r) {
      zr_Go(r);
      zr_PutMemo("NOTE", ("note " + std::to_string(r)).c_str());
      if (r % 4 == 0) zr_Delete();
    }
    EXPECT_NE(zr_Commit(), 0);
    EXPECT_NE(zr_Close(), 0);
    return file;
  }

  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) found.insert(entry.path().filename().string());
    return found;
  }

  // Packs in a child, killed before its rename number `n` or with that
  // rename failing; true when the pack made fewer renames than `n` (it went
  // through untouched).
  bool packCut(const std::string& file, int16_t type, int n, bool kill) {
    int ends[2];
    if (pipe(ends) != 0) return true;
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      if (zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, type) <= 0) _exit(2);
      if (kill) {
        dieAtCall(Call::Rename, n);
      } else {
        failCalls(Call::Rename, n);
      }
      zr_Pack();
      const int renames = callsTried(Call::Rename);
      stopFailingCalls();
      zr_Close();
      if (write(ends[1], &renames, sizeof renames) != sizeof renames) _exit(3);
      _exit(0);
    }
    close(ends[1]);
    int renames = 0;
    const bool told = read(ends[0], &renames, sizeof renames) == sizeof renames;
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(told || (kill && WIFSIGNALED(status))) << "the child ended with " << status;
    return told && renames < n;
  }

  // The next open: no report, the records all kept or the deleted ones
  // gone, every tag walking them, every name found by a seek.
  void expectTagsMatch(const std::string& file, int16_t type) {
    clearReports();
    ASSERT_GT(zr_Use(file.c_str(), "T", ZR_OPEN_EXCLUSIVE, type), 0);
    EXPECT_TRUE(codes().empty()) << "the open reported " << reports().front().text;
    const int32_t count = zr_RecCount();
    EXPECT_TRUE(count == kRows || count == kRows - kRows / 4) << count << " records";
    EXPECT_EQ(walkTag("ID").size(), size_t(count));
    EXPECT_EQ(walkTag("NAME").size(), size_t(count));
    std::vector<std::string> namesOf(size_t(count) + 1);
    for (int32_t r = 1; r <= count; ++r) {
      zr_Go(r);
      namesOf[size_t(r)] = zr_GetString("NAME");
      EXPECT_EQ(memo("NOTE"), "note " + std::to_string(zr_GetLong("ID"))) << "record " << r;
    }
    zr_SetOrder(zr_TagArea("NAME"));
    int missed = 0;
    for (int32_t r = 1; r <= count; ++r)
      if (zr_Seek(namesOf[size_t(r)].c_str()) == 0 || zr_RecNo() != r) ++missed;
    EXPECT_EQ(missed, 0) << "seeks of " << count << " names missed";
    zr_SetOrder(0);
    ASSERT_NE(zr_Close(), 0);
  }
};

TEST_F(EnginePackCut, APackCutAtAnyMoveLeavesTagsThatMatchTheTable) {
  for (const int16_t type : kBothDrivers) {
    for (const bool kill : {true, false}) {
      bool through = false;
      for (int n = 1; !through && n < 20; ++n) {
        SCOPED_TRACE(std::string(type == ZR_TABLE_FOX ? "cdx, " : "nzr, ") + (kill ? "killed before" : "failing") +
                     " rename " + std::to_string(n));
        const std::string file = create(type);
        const std::set<std::string> before = names();
        through = packCut(file, type, n, kill);
        ASSERT_NO_FATAL_FAILURE(expectTagsMatch(file, type));
        // A pack killed before its note was written leaves its unfinished
        // files, as any killed writer of a new file does; one that failed
        // takes them away.
        const std::set<std::string> after = names();
        if (kill) {
          EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end())) << "a file was lost";
        } else {
          EXPECT_EQ(after, before) << "a file was left beside the table or lost";
        }
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
      }
      EXPECT_TRUE(through) << "the pack never went through";
    }
  }
}

}  // namespace
}  // namespace mxe7_test
