#include "engine_fixture.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "os/byte_range_lock.h"
#include "os/file.h"

namespace mxe7_test {
namespace {

std::vector<Report> gReports;
bool gCancelLockWaits = false;
int gLockWaits = 0;
ZR_ERRORINFO gInfo{};

int32_t collect(ZR_ERRORINFO* info) {
  gReports.push_back({info->code, info->text != nullptr ? info->text : ""});
  if (info->code == 8200) {
    ++gLockWaits;
    return gCancelLockWaits ? 1 : 0;
  }
  return 0;
}

}  // namespace

std::filesystem::path binFolder() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&zr_Version), &info);
  return std::filesystem::canonical(info.dli_fname).parent_path();
}

bool driverBuilt(int16_t tableType) {
  const char* name = tableType == ZR_TABLE_FOX ? "libmxecdx7.so" : "libmxenzr7.so";
  return std::filesystem::exists(binFolder() / name);
}

std::vector<uint8_t> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string readFileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int32_t> walkTag(const char* tag) {
  zr_SetOrder(zr_TagArea(tag));
  std::vector<int32_t> out = walkVisible();
  zr_SetOrder(0);
  return out;
}

std::vector<int32_t> walkVisible() {
  std::vector<int32_t> out;
  for (zr_GoTop(); !zr_Eof() && out.size() <= size_t(zr_RecCount()); zr_Skip(1)) out.push_back(zr_RecNo());
  return out;
}

std::vector<int32_t> evaluatedRecords(const char* condition) {
  std::vector<int32_t> out;
  for (int32_t r = 1; r <= zr_RecCount(); ++r) {
    zr_Go(r);
    if (zr_EvalLogical(condition)) out.push_back(r);
  }
  return out;
}

void createIdNameTable(const std::string& file, int16_t type, int rows, bool notes) {
  EXPECT_GT(zr_CreateNew(file.c_str(), "T", type, 3), 0);
  zr_CreateField("ID", "N", 8, 0);
  zr_CreateField("NAME", "C", 12, 0);
  if (notes) zr_CreateField("NOTE", "M", 10, 0);
  EXPECT_NE(zr_CreateExec(), 0);
  for (int i = 1; i <= rows; ++i) {
    EXPECT_GT(zr_AppendBlank(), 0);
    zr_PutLong("ID", i);
    zr_PutString("NAME", ("N" + std::to_string(i * 7919 % 1000)).c_str());
  }
  EXPECT_NE(zr_Commit(), 0);
  EXPECT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
  EXPECT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
  EXPECT_NE(zr_Close(), 0);
}

std::string memo(const char* field, int16_t lineWidth) {
  char* text = zr_GetMemo(field, lineWidth);
  if (text == nullptr) return "<null>";
  std::string copy(text);
  zr_MemDealloc(text);
  return copy;
}

namespace {

// Forks a child that does `work` and, once it returned true, `then`;
// returns the child's id once `work` is done, -1 (the child gone) when it failed.
int forkOnceReady(const std::function<bool()>& work, const std::function<void()>& then) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    const char byte = 1;
    if (!work() || write(ready[1], &byte, 1) != 1) _exit(2);
    then();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  const bool done = child > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (done) return child;
  if (child > 0) waitpid(child, nullptr, 0);
  return -1;
}

}  // namespace

int holdLockRange(const std::string& file, uint64_t offset, uint64_t length, unsigned seconds) {
  os::File handle;
  return forkOnceReady(
      [&] {
        handle = os::File::open(file, os::Access::ReadWrite, os::Share::DenyNone);
        return os::lockRange(handle, offset, length, 1);
      },
      [&] { sleep(seconds); });
}

int forkUntilKilled(const std::function<bool()>& work) {
  return forkOnceReady(work, [] { pause(); });
}

std::string runCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  if (status != 0) output += "\n[exit status " + std::to_string(status) + "]";
  return output;
}

namespace {

// Gives the record its new name and, where the table has a memo field, the
// note that goes with that name.
void rename(bool notes, const std::string& name) {
  zr_PutString("NAME", name.c_str());
  if (notes) zr_PutMemo("NOTE", ("note " + name).c_str());
}

// True when a lock that could not be had within the time-out was reported since report `from`.
bool lockReportedSince(size_t from) {
  return std::any_of(gReports.begin() + std::ptrdiff_t(std::min(from, gReports.size())), gReports.end(),
                     [](const Report& r) { return r.code == 1700; });
}

// What editStep answers for a lock request that was not granted within a
// lock time-out shorter than editUntil's own (an answer, not a report).
constexpr int kLockNotHad = -1;

// One step of editUntil's writer, committed; 0 when it went through, else
// the number of the kind of step that failed.
int editStep(std::mt19937& random, int i, const EditStyle& style, bool notes, int& holds) {
  const std::string name = "W" + std::to_string(random() % 5000);
  if (style.holdMillis > 0 && random() % 20 == 0) {
    // The file lock kept past the others' time-out, with a change under it.
    if (zr_Flock() == 0) return kLockNotHad;
    ++holds;
    std::this_thread::sleep_for(std::chrono::milliseconds(style.holdMillis));
    if (!zr_Go(int32_t(1 + random() % uint32_t(zr_RecCount())))) return 11;
    rename(notes, name + "F");
    const bool committed = zr_Commit() != 0;
    zr_Unlock(0);
    return committed ? 0 : 7;
  }
  switch (random() % 5) {
    case 0:
      if (zr_AppendBlank() <= 0) return 3;
      zr_PutLong("ID", 10000 + i);
      rename(notes, name);
      break;
    case 1:
      zr_Go(0);
      zr_PutLong("ID", 20000 + i);
      rename(notes, name);
      if (zr_Append() <= 0) return 4;
      break;
    case 2:
      if (!zr_Go(int32_t(1 + random() % uint32_t(zr_RecCount())))) return 5;
      rename(notes, name);
      break;
    case 3:
      if (!zr_Go(int32_t(1 + random() % uint32_t(zr_RecCount())))) return 6;
      random() % 2 ? zr_Delete() : zr_Recall();
      break;
    default: {
      // Several records under a lock list, each renamed while the others
      // stay locked. Taken in ascending order, as a program that holds
      // several records must: two writers each holding what the other
      // waits for would both wait out the lock time-out.
      std::array<int32_t, 3> records;
      for (int32_t& r : records) r = int32_t(1 + random() % uint32_t(zr_RecCount()));
      std::sort(records.begin(), records.end());
      for (int k = 0; k < 3; ++k) {
        const int32_t r = records[size_t(k)];
        if (!zr_Rlock(r)) return style.lockTimeout < 30 ? kLockNotHad : 9;
        if (!zr_Go(r)) return 9;
        rename(notes, name + char('A' + k));
        if (!zr_Commit()) return 7;
      }
      zr_Unlock(0);
    }
  }
  return zr_Commit() ? 0 : 7;
}

}  // namespace

int editUntil(const std::string& file, int16_t type, const std::filesystem::path& stop, unsigned seed,
              const char* password, const EditStyle& style) {
  const bool waitOut = style.holdMillis > 0 || style.lockTimeout < 30;
  // The open waits for the index lock, which other writers (or one's file
  // lock) may keep past the time-out on a busy machine: such an open fails,
  // reported, and the writer opens again as a program would.
  for (int tries = 0; zr_UseEx(file.c_str(), "ED", ZR_OPEN_SHARED, type, ZR_COMMIT_NORMAL) <= 0; ++tries)
    if (tries == 20) return 2;
  if (password && zr_SetPassword(password) == 0) return 2;
  zr_SetLockTimeout(style.lockTimeout);
  // A wait past the time-out ends there, as a program's answer to the
  // lock-wait notice may end it, instead of going on until the lock comes.
  if (waitOut) setCancelLockWaits(true);
  const bool notes = zr_FieldNum("NOTE") > 0;
  std::mt19937 random(seed);
  int steps = 0, lockFailures = 0, holds = 0;
  for (int i = 0; !std::filesystem::exists(stop); ++i) {
    const size_t reportsBefore = gReports.size();
    const int failed = editStep(random, i, style, notes, holds);
    if (failed != 0) {
      // Beside a writer that holds the file lock past the time-out a step
      // may fail, reported; nothing else may.
      if (!waitOut || (failed != kLockNotHad && !lockReportedSince(reportsBefore))) return failed;
      ++lockFailures;
      zr_Unlock(0);
    }
    ++steps;
    gReports.clear();
  }
  if (waitOut) {
    std::printf("writer %u: %d steps, %d failed on a lock, %d file locks held\n", seed, steps, lockFailures, holds);
    std::fflush(stdout);  // the child ends with _exit
    // The close writes back under the index lock, which the holder may keep
    // past the short time-out: it waits as a program's close would.
    setCancelLockWaits(false);
    zr_SetLockTimeout(30);
  }
  return zr_Close() != 0 ? 0 : 8;
}

std::vector<int> forkEach(int n, const std::function<int(int)>& body) {
  std::fflush(nullptr);  // what the parent printed is not printed again by each child
  std::vector<int> children;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body(i));
    children.push_back(pid);
  }
  return children;
}

void killChild(int child) {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

void awaitChildren(const std::vector<int>& children) {
  for (const int pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child ended with " << WEXITSTATUS(status);
  }
}

void stopChildren(const std::filesystem::path& stop, const std::vector<int>& children) {
  { std::ofstream{stop}; }
  awaitChildren(children);
}

int EngineTest::reportedOpens(int opens, const std::function<int16_t()>& open, std::string& first) {
  int reported = 0;
  for (int i = 0; i < opens; ++i) {
    clearReports();
    if (open() <= 0 || zr_Close() == 0) {
      ADD_FAILURE() << "open " << i << " failed: " << ::testing::PrintToString(codes())
                    << (reports().empty() ? "" : " " + reports().back().text);
      break;
    }
    if (!codes().empty()) {
      ++reported;
      if (first.empty()) first = std::to_string(codes().front()) + " " + reports().front().text;
    }
  }
  return reported;
}

OtherUser::OtherUser(const std::function<int()>& work) {
  if (pipe(go_) != 0 || pipe(done_) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    char byte = 0;
    if (read(go_[0], &byte, 1) != 1) _exit(2);
    const int result = work();
    // Told in every case, so that run() never waits for a user that gave up.
    _exit(write(done_[1], &byte, 1) == 1 ? result : 99);
  }
}

OtherUser::~OtherUser() {
  for (int fd : {go_[0], go_[1], done_[0], done_[1]})
    if (fd >= 0) close(fd);
}

int OtherUser::run() {
  char byte = 1;
  if (pid_ <= 0 || write(go_[1], &byte, 1) != 1 || read(done_[0], &byte, 1) != 1) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void setCancelLockWaits(bool cancel) { gCancelLockWaits = cancel; }
int lockWaitReports() { return gLockWaits; }

void EngineTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mxe7-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder_ = pattern;
  gReports.clear();
  gLockWaits = 0;
  gCancelLockWaits = false;
  zr_ErrorLevel(0);
  zr_SetErrorFunc(collect, &gInfo);
}

void EngineTest::TearDown() {
  zr_CloseAll();
  zr_SetErrorFunc(nullptr, nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<int32_t> EngineTest::codes() const {
  std::vector<int32_t> result;
  for (const Report& r : gReports) result.push_back(r.code);
  return result;
}

bool EngineTest::reported(int32_t code) const {
  for (const Report& r : gReports) {
    if (r.code == code) return true;
  }
  return false;
}

void EngineTest::clearReports() { gReports.clear(); }
const std::vector<Report>& EngineTest::reports() const { return gReports; }

void EngineTest::requireDriver(int16_t tableType) {
  if (!driverBuilt(tableType)) GTEST_SKIP() << "the driver for table type " << tableType << " is not built yet";
}

void NzrEngineTest::SetUp() {
  EngineTest::SetUp();
  requireDriver(ZR_TABLE_NZR);
}

void NzrEngineTest::TearDown() {
  zr_CloseAll();
  EngineTest::TearDown();
}

void BothDriversTest::SetUp() {
  EngineTest::SetUp();
  for (const int16_t type : kBothDrivers) {
    requireDriver(type);
    if (IsSkipped()) return;
  }
}

}  // namespace mxe7_test
