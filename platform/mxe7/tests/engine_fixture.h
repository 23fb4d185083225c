// Shared fixture of the engine tests: a temporary folder, the engine's error
// reports collected through an installed error function, and the check that
// the driver a test needs has been built beside the engine.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "zr_api.h"

namespace mxe7_test {

struct Report {
  int32_t code;
  std::string text;
};

// The folder the engine library was loaded from (the bin folder).
std::filesystem::path binFolder();

// True when the driver library for `tableType` exists beside the engine.
bool driverBuilt(int16_t tableType);

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Error numbers reported since SetUp (or the last clearReports).
  std::vector<int32_t> codes() const;
  bool reported(int32_t code) const;
  void clearReports();
  const std::vector<Report>& reports() const;

  std::filesystem::path path(const std::string& name) const { return folder_ / name; }
  const std::filesystem::path& folder() const { return folder_; }

  // Skips the test when the driver for `tableType` is not built yet.
  void requireDriver(int16_t tableType);

  // Opens and closes a table `opens` times through `open` (an area, 0 on
  // failure) and counts the opens that reported anything; `first` receives
  // the first report. Stops at an open that fails (a failed assertion).
  int reportedOpens(int opens, const std::function<int16_t()>& open, std::string& first);

 private:
  std::filesystem::path folder_;
};

// Tests that take the same steps on the tables of both drivers (CDX, then
// NZR); skipped unless both drivers are built.
inline constexpr int16_t kBothDrivers[] = {ZR_TABLE_FOX, ZR_TABLE_NZR};
class BothDriversTest : public EngineTest {
 protected:
  void SetUp() override;
};

// Tests of NZR tables; skipped unless the NZR driver is built. Every table
// is closed after each test.
class NzrEngineTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The bytes of a file (empty when it cannot be read), as bytes or as text.
std::vector<uint8_t> readFile(const std::filesystem::path& file);
// Replaces the file's bytes with `bytes`.
void writeFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
std::string readFileText(const std::filesystem::path& file);

// The memo text of a field of the current record through zr_GetMemo
// (word-wrapped at `lineWidth` when given), its block freed again; "<null>"
// when there is none.
std::string memo(const char* field, int16_t lineWidth = 0);

// The records of the current table in the order of tag `tag`, walked from
// the top (at most one more than the table has); the order is natural again after.
std::vector<int32_t> walkTag(const char* tag);
// The records the current table shows, walked from the top in its current
// order (at most one more than the table has).
std::vector<int32_t> walkVisible();
// The records on which the evaluator finds `condition` true, in natural order.
std::vector<int32_t> evaluatedRecords(const char* condition);

// Creates `file` of `type` with ID N(8) and NAME C(12), `rows` records
// (IDs 1.., names out of ID order) and tags ID and NAME, and closes it.
// With `notes` also a memo field NOTE, empty.
void createIdNameTable(const std::string& file, int16_t type, int rows, bool notes = false);

// How a writer of editUntil goes about it beside the others.
struct EditStyle {
  int16_t lockTimeout = 30;  // seconds each lock waits
  // Now and then the writer takes the file lock and keeps it this long
  // before it changes a record under it (0: never).
  int holdMillis = 0;
};

// A user of a shared table with fields ID and NAME (and NOTE, a memo that
// follows each new name, where the table has it): blank appends filled
// later, whole-record appends, renames, deletes and recalls, and renames of
// records held in a lock list, each committed, until `stop` exists; with
// `password` set on the table first. 0 when every step went through and the table closed,
// else the number of the kind of step that failed. With a lock time-out
// shorter than 30 seconds or a file lock held now and then, a step that
// failed on a lock it reported (1700) is let go and the writer goes on; it
// prints how many steps it took, failed and held the file lock. For a child process.
int editUntil(const std::string& file, int16_t type, const std::filesystem::path& stop, unsigned seed,
              const char* password = nullptr, const EditStyle& style = {});

// Forks a child that does `work` and then waits to be killed; returns the
// child's id once `work` returned true, -1 (the child gone) when it did not.
int forkUntilKilled(const std::function<bool()>& work);
// Forks `n` children; child i runs `body(i)` and ends with its result.
std::vector<int> forkEach(int n, const std::function<int(int)>& body);
// Kills a child with SIGKILL and waits for it.
void killChild(int child);
// Waits for each child and expects it to have ended with 0.
void awaitChildren(const std::vector<int>& children);
// Creates `stop`, then awaits the children.
void stopChildren(const std::filesystem::path& stop, const std::vector<int>& children);

// Runs a command of a test's oracle (an independent program) and returns
// what it printed; "[exit status N]" follows when it failed.
std::string runCommand(const std::string& command);

// The table formats with a memo file: a short name for traces and file
// names, the table type, and the extensions of the memo and index files.
struct Format {
  const char* name;
  int16_t type;
  const char* memoExt;
  const char* indexExt;
};
inline constexpr Format kFormats[] = {{"cdx", ZR_TABLE_FOX, ".fpt", ".cdx"},
                                      {"zmt", ZR_TABLE_NZR, ".zmt", ".nzr"},
                                      {"dbt", ZR_TABLE_NZR_DBT, ".dbt", ".nzr"}};

// The lock byte of each driver's index files.
inline constexpr uint64_t kCdxIndexLockByte = 0x7FFFFFFE;
inline constexpr uint64_t kNzrIndexLockByte = 999999999;

// Forks a process that holds the lock range [offset, offset + length) of
// `file`, as another program does, for `seconds`; returns once the range is
// held, with the process's id to wait for (-1 when it did not get it).
int holdLockRange(const std::string& file, uint64_t offset, uint64_t length, unsigned seconds);
// The same for the lock byte `lockByte` of an index file.
inline int holdIndexLock(const std::string& index, uint64_t lockByte, unsigned seconds) {
  return holdLockRange(index, lockByte, 1, seconds);
}
inline int holdCdxIndexLock(const std::string& cdx, unsigned seconds) {
  return holdIndexLock(cdx, kCdxIndexLockByte, seconds);
}

// Another user of a table: a process forked at construction (before the
// test opens its files) that waits until run() is called, does `work` and
// ends with its result (0: done).
class OtherUser {
 public:
  explicit OtherUser(const std::function<int()>& work);
  ~OtherUser();
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;
  // Lets the other user do its work and waits for it; its result, -1 when it did not end by itself.
  int run();

 private:
  int go_[2] = {-1, -1};
  int done_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// Answers every 8200 with "stop waiting" when set.
void setCancelLockWaits(bool cancel);
int lockWaitReports();

}  // namespace mxe7_test
