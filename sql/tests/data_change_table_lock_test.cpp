// UPDATE and DELETE on a shared table nobody else holds a lock on take the
// table whole for the statement and change each record where their walk
// stands. Keys they change must leave every tag true, no record may be
// changed twice, the table must be free again when the statement ends, and
// a change the file refuses fails the statement.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf_fixture.h"
#include "engine/mxe_engine.h"
#include "sql_session.h"

namespace mxesql {
namespace {

namespace zr = vantor::zr;

constexpr int32_t kRecords = 300;

// The IDs in the order of the tag on ID, deleted records left out; each ID
// must also be found by a seek.
std::vector<int32_t> idsInTagOrder(const std::string& file) {
  std::vector<int32_t> ids;
  const int16_t area = zr::zr_Use(file.c_str(), "CHECK", ZR_OPEN_SHARED, ZR_TABLE_FOX);
  if (area <= 0) return ids;
  zr::zr_SetDeleted(-1);
  zr::zr_SetOrder(zr::zr_TagArea("ID"));
  for (zr::zr_GoTop(); zr::zr_Eof() == 0; zr::zr_Skip(1)) ids.push_back(zr::zr_GetLong("ID"));
  for (const int32_t id : ids)
    if (zr::zr_Seek(std::to_string(id).c_str()) == 0 || zr::zr_GetLong("ID") != id) ids.push_back(-id);
  zr::zr_Close();
  return ids;
}

TEST(SqlDataChanges, ChangesOnAFreeTableKeepItsTagsTrueAndReleaseIt) {
  ASSERT_TRUE(vantor::LoadEngineOnce());
  ASSERT_TRUE(testing::loadSqlLibrary());
  struct Case {
    const char* statement;
    const char* affected;  // the rows-affected text: hexadecimal
    int32_t (*idAfter)(int32_t id);  // -1: deleted
  };
  const Case cases[] = {
      // Raising a key moves its record to the end of the tag; a walk in tag
      // order would meet it again.
      {"UPDATE t SET ID = ID + 1000 WHERE ID < 100", "00000063", [](int32_t id) { return id < 100 ? id + 1000 : id; }},
      {"DELETE FROM t WHERE ID > 250", "00000032", [](int32_t id) { return id > 250 ? -1 : id; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    testing::TempFolder folder;
    const std::string file = folder.file("t.dbf");
    ASSERT_GT(zr::zr_CreateNew(file.c_str(), "T", ZR_TABLE_FOX, 2), 0);
    zr::zr_CreateField("ID", "N", 6, 0);
    zr::zr_CreateField("NAME", "C", 10, 0);
    ASSERT_NE(zr::zr_CreateExec(), 0);
    for (int32_t id = 1; id <= kRecords; ++id) {
      ASSERT_GT(zr::zr_AppendBlank(), 0);
      zr::zr_PutLong("ID", id);
      zr::zr_PutString("NAME", ("N" + std::to_string(id)).c_str());
    }
    zr::zr_Commit();
    ASSERT_NE(zr::zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
    ASSERT_NE(zr::zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    zr::zr_Close();
    {
      testing::SqlSession session(folder.path(), {}, {}, "", 1);
      ASSERT_EQ(session.result, 0) << session.prepareError;
      ASSERT_EQ(session.open("SELECT ID FROM t WHERE ID = 0").result, 0);
      EXPECT_EQ(session.exec(c.statement), c.affected);
      // Free again while the session still has the table open.
      const int16_t other = zr::zr_Use(file.c_str(), "OTHER", ZR_OPEN_SHARED, ZR_TABLE_FOX);
      ASSERT_GT(other, 0);
      EXPECT_EQ(zr::zr_Locked(-1), 0);
      zr::zr_Close();
    }
    std::vector<int32_t> expected;
    for (int32_t id = 1; id <= kRecords; ++id)
      if (c.idAfter(id) >= 0) expected.push_back(c.idAfter(id));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(idsInTagOrder(file), expected);
  }
}

// Without an index or memo file the engine lets the changes wait and writes
// them in a few large writes, the last with the table's release; with a memo
// file each change goes at once. A write the system refuses (a file-size
// limit) on the way or at the release fails the statement, and the table is
// released all the same.
TEST(SqlDataChanges, AChangeTheFileRefusesFailsTheStatementAndReleasesTheTable) {
  ASSERT_TRUE(vantor::LoadEngineOnce());
  ASSERT_TRUE(testing::loadSqlLibrary());
  constexpr int32_t kMany = 6000;  // more than one large write holds
  struct Case {
    const char* statement;
    int32_t firstRefused;  // the first record past the file-size limit
    bool memoFile;
  };
  const Case cases[] = {
      {"UPDATE t SET NAME = 'CHANGED' WHERE ID MOD 3 = 0", 100, false},
      {"UPDATE t SET NAME = 'CHANGED' WHERE ID MOD 3 = 0", kMany - 5, false},
      {"DELETE FROM t WHERE ID MOD 3 = 0", kMany - 5, false},
      {"UPDATE t SET NAME = 'CHANGED' WHERE ID MOD 3 = 0", kMany - 5, true},
      {"DELETE FROM t WHERE ID MOD 3 = 0", kMany - 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.statement) + ", limit at record " + std::to_string(c.firstRefused) +
                 (c.memoFile ? ", a memo file" : ""));
    testing::TempFolder folder;
    const std::string file = folder.file("t.dbf");
    ASSERT_GT(zr::zr_CreateNew(file.c_str(), "T", ZR_TABLE_FOX, c.memoFile ? 3 : 2), 0);
    zr::zr_CreateField("ID", "N", 6, 0);
    zr::zr_CreateField("NAME", "C", 10, 0);
    if (c.memoFile) zr::zr_CreateField("NOTE", "M", 10, 0);
    ASSERT_NE(zr::zr_CreateExec(), 0);
    for (int32_t id = 1; id <= kMany; ++id) {
      ASSERT_GT(zr::zr_AppendBlank(), 0);
      zr::zr_PutLong("ID", id);
    }
    ASSERT_NE(zr::zr_Commit(), 0);
    const size_t recordSize = size_t(zr::zr_RecSize());
    ASSERT_NE(zr::zr_Close(), 0);
    // Where record firstRefused begins: the file ends with its end mark.
    const rlim_t limit = rlim_t(std::filesystem::file_size(file) - 1 - size_t(kMany - c.firstRefused + 1) * recordSize);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit fileSize{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) _exit(2);
      testing::SqlSession session(folder.path());
      if (session.result != 0 || session.open("SELECT ID FROM t WHERE ID = 0").result != 0) _exit(3);
      int32_t result = 0;
      session.exec(c.statement, {}, &result);
      if (result == 0) _exit(4);
      const int16_t other = zr::zr_Use(file.c_str(), "OTHER", ZR_OPEN_SHARED, ZR_TABLE_FOX);
      _exit(other > 0 && zr::zr_Flock() != 0 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ended with " << WEXITSTATUS(status);
  }
}

}  // namespace
}  // namespace mxesql
