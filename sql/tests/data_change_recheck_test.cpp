// UPDATE and DELETE read their table in runs, which may be older than the
// file: a record another user changes between that read and the statement's
// lock is decided on its current values. Here another process holds record 3
// locked while the statement walks the table, and changes or deletes it
// before it lets go: the statement waits for the lock and then leaves the
// record alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "dbf_fixture.h"
#include "engine/mxe_engine.h"
#include "sql_session.h"

namespace mxesql {
namespace {

namespace zr = vantor::zr;

// Another process: locks record 3, says so through `ready`, and after a
// while sets its QTY to 9 or deletes it, and releases it.
[[noreturn]] void changeThirdRecordLater(const std::string& file, int ready, bool deletes) {
  const int16_t area = zr::zr_Use(file.c_str(), "OTHER", ZR_OPEN_SHARED, ZR_TABLE_FOX);
  const bool locked = area > 0 && zr::zr_Rlock(3) != 0;
  const char signal = locked ? 'L' : 'F';
  if (write(ready, &signal, 1) != 1 || !locked) _exit(1);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  zr::zr_Go(3);
  if (deletes) zr::zr_Delete();
  else zr::zr_PutLong("QTY", 9);
  zr::zr_Commit();
  zr::zr_Unlock(0);
  _exit(0);
}

std::vector<std::pair<int32_t, bool>> quantities(const std::string& file) {
  std::vector<std::pair<int32_t, bool>> rows;
  const int16_t area = zr::zr_Use(file.c_str(), "CHECK", ZR_OPEN_SHARED, ZR_TABLE_FOX);
  if (area <= 0) return rows;
  zr::zr_SetDeleted(0);
  for (zr::zr_GoTop(); zr::zr_Eof() == 0; zr::zr_Skip(1)) rows.emplace_back(zr::zr_GetLong("QTY"), zr::zr_Deleted() != 0);
  zr::zr_Close();
  return rows;
}

TEST(SqlDataChanges, ARecordChangedBeforeItsLockIsDecidedOnItsCurrentValues) {
  ASSERT_TRUE(vantor::LoadEngineOnce());
  ASSERT_TRUE(testing::loadSqlLibrary());
  struct Case {
    const char* statement;
    bool otherDeletes;  // else the other process changes QTY; deleted records are hidden
    std::vector<std::pair<int32_t, bool>> after;  // QTY and deletion mark of records 1 to 4
  };
  const Case cases[] = {
      // The engine's filter answers this condition; the next one the statement.
      {"UPDATE t SET QTY = QTY + 100 WHERE QTY = 1", false, {{101, false}, {101, false}, {9, false}, {101, false}}},
      {"UPDATE t SET QTY = QTY + 100 WHERE QTY * 2 = 2", false, {{101, false}, {101, false}, {9, false}, {101, false}}},
      {"DELETE FROM t WHERE QTY = 1", false, {{1, true}, {1, true}, {9, false}, {1, true}}},
      {"UPDATE t SET QTY = QTY + 100 WHERE QTY * 2 = 2", true, {{101, false}, {101, false}, {1, true}, {101, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    testing::TempFolder folder;
    ASSERT_TRUE(testing::runPython(folder.path(), R"(
t = dbf.Table('t.dbf', 'ID N(3,0); QTY N(5,0)', dbf_type='vfp')
t.open(dbf.READ_WRITE)
for i in range(1, 5):
    t.append((i, 1))
t.close()
)"));
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) changeThirdRecordLater(folder.file("t.dbf"), pipeEnds[1], c.otherDeletes);
    char signal = 0;
    ASSERT_EQ(read(pipeEnds[0], &signal, 1), 1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    ASSERT_EQ(signal, 'L');
    {
      testing::SqlSession session(folder.path(), {}, {}, "", c.otherDeletes ? 1 : 0);
      ASSERT_EQ(session.result, 0) << session.prepareError;
      // The connection's settings (deleted records hidden) reach the engine
      // when a statement that reads is opened.
      ASSERT_EQ(session.open("SELECT ID FROM t WHERE ID = 0").result, 0);
      EXPECT_EQ(session.exec(c.statement), "00000003");
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(quantities(folder.file("t.dbf")), c.after);
  }
}

}  // namespace
}  // namespace mxesql
