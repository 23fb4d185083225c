// The fixture of the tests that put a table component beside another
// process's locks, a file-size limit or a failing server: the notes table
// in each of the three formats, a child process that holds a lock while
// the test's steps run, and tables opened shared as programs beside each
// other open them.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "engine_failures_fixture.h"

namespace vantor_test {

struct Format {
  const char* name;
  int16_t engineType;
  TVantorTableType type;
  const char* memoFile;
  const char* indexFile;
};
inline const Format kFormats[] = {
    {"CDX", ZR_TABLE_FOX, TVantorTableType::ttZRFOX, "notes.fpt", "notes.cdx"},
    {"NZR+ZMT", ZR_TABLE_NZR, TVantorTableType::ttZRNZR, "notes.zmt", "notes.nzr"},
    {"NZR+DBT", ZR_TABLE_NZR_DBT, TVantorTableType::ttZRNZR_DBT, "notes.dbt", "notes.nzr"},
};

class RefusedSteps : public EngineFailures {
 protected:
  // The notes table in a format of its own, each memo `memoLength` long,
  // with its NAME tag.
  void createNotesAs(const Format& format, size_t memoLength) {
    ASSERT_GT(zr::zr_CreateNew(path("notes.dbf").c_str(), "MAKING", format.engineType, 3), 0);
    for (const FieldSpec& field : kNotes)
      zr::zr_CreateField(field.name, field.type, int16_t(field.length), int16_t(field.decimals));
    ASSERT_NE(zr::zr_CreateExec(), 0);
    for (int n = 1; n <= 5; ++n) {
      ASSERT_GT(zr::zr_AppendBlank(), 0);
      zr::zr_PutString("NAME", ("rec" + std::to_string(n)).c_str());
      zr::zr_PutLong("N", n);
      zr::zr_PutMemo("NOTE", std::string(memoLength, char('a' + n)).c_str());
    }
    ASSERT_GT(zr::zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    zr::zr_Commit();
    zr::zr_Close();
  }

  // Runs `body` in a child process and returns what it returned; the
  // child's own failures come back as "unexpected: ...".
  static std::string inChild(const std::function<std::string()>& body) {
    int told[2];
    if (pipe(told) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no child";
    if (child == 0) {
      close(told[0]);
      std::string said;
      try {
        said = body();
      } catch (const std::exception& e) {
        said = std::string("unexpected: ") + e.what();
      }
      const bool written = write(told[1], said.data(), said.size()) == ssize_t(said.size());
      _exit(written ? 0 : 3);
    }
    close(told[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(told[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    close(told[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    return said;
  }

  // Another process holds a lock on the notes table (the file's when
  // `record` is 0, else that record's) while `steps` run here; `prepare`
  // runs before it takes it. The process is made before anything here
  // opens a table or starts a server.
  void whileLockedElsewhere(int32_t record, const std::function<void()>& prepare, const std::function<void()>& steps) {
    whileHeldElsewhere(
        [&] {
          const int16_t area = zr::zr_Use(path("notes.dbf").c_str(), "HOLDER", ZR_OPEN_SHARED, ZR_TABLE_FOX);
          if (area <= 0) return false;
          return record == 0 ? zr::zr_Flock() != 0 : zr::zr_Rlock(record) != 0;
        },
        prepare, steps);
  }

  // As whileLockedElsewhere, with the byte a peer locks while it changes
  // the notes table's index file: the state of another process caught in
  // the middle of its own key update, for longer than the lock time-out.
  void whileIndexLockedElsewhere(const std::function<void()>& prepare, const std::function<void()>& steps) {
    constexpr off_t kIndexLockByte = 0x7FFFFFFE;
    whileHeldElsewhere(
        [&] {
          const int fd = open(path("notes.cdx").c_str(), O_RDWR);
          struct flock lock{};
          lock.l_type = F_WRLCK;
          lock.l_whence = SEEK_SET;
          lock.l_start = kIndexLockByte;
          lock.l_len = 1;
          return fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
        },
        prepare, steps);
  }

  // Another process takes a lock with `hold` and keeps it while `steps`
  // run here; `prepare` runs before it takes it.
  void whileHeldElsewhere(const std::function<bool()>& hold, const std::function<void()>& prepare,
                          const std::function<void()>& steps) {
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char c;
      if (read(toChild[0], &c, 1) != 1) _exit(10);
      if (!hold()) _exit(12);
      if (write(toParent[1], "l", 1) != 1 || read(toChild[0], &c, 1) != 1) _exit(13);
      _exit(0);
    }
    close(toChild[0]);
    close(toParent[1]);
    prepare();
    char c;
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    steps();
    ASSERT_EQ(write(toChild[1], "d", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    close(toChild[1]);
    close(toParent[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the lock holder ended with " << status;
  }

  // A table opened shared, as programs beside each other open it.
  TVantorTable& shared(Access access, const std::string& indexName = "NAME") {
    TVantorTable& t = table(access, "notes.dbf", indexName, false);
    t.SetExclusive(false);
    t.Open();
    return t;
  }

  // Whether record `n` of the notes table is marked deleted in the file.
  bool deletedInFile(int32_t n) {
    const int16_t area = zr::zr_Use(path("notes.dbf").c_str(), "MARKS", ZR_OPEN_SHARED, ZR_TABLE_FOX);
    EXPECT_GT(area, 0);
    zr::zr_Go(n);
    const bool deleted = zr::zr_Deleted() != 0;
    zr::zr_Close();
    return deleted;
  }

  // Ends the server and closes everything, so that the next case starts afresh.
  void startAfresh() {
    intercept_ = nullptr;
    // A lost connection may still be told of the closes below.
    connection_.OnError = [](TVantorFrameClient&, const std::string&, const std::string&) {};
    tables_.clear();
    connection_.SetActive(false);
    connection_.OnError = nullptr;
    server_.reset();
    forwarder_.reset();
    zr::zr_CloseAll();
  }
};

inline std::string countOf(TVantorTable& t) { return std::to_string(t.RecordCount()); }

inline void setFileSizeLimit(rlim_t soft) {
  struct rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = soft;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("cannot set the file-size limit");
}

}  // namespace vantor_test
