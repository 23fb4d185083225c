// A writer killed at random moments: a child process appends records with
// memos, changes and deletes records of a table with two tags (CDX+FPT,
// NZR+DBT or NZR+ZMT) and tells the parent through a pipe before and after each step;
// the parent kills it with SIGKILL and then checks the table: every step
// reported done is there, no step the child never began is, the step under
// way either whole or not at all, and both tags walk exactly the table's
// records in key order (or the open asks for the index to be rebuilt).
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace {

using mxe7_test::EngineTest;
using mxe7_test::memo;

constexpr int kTrials = 24;
constexpr int kStartRows = 40;

struct Row {
  int32_t id = 0;
  std::string name;
  std::string note;
  bool deleted = false;
  bool operator==(const Row&) const = default;
};

// One step of the writer as it travels through the pipe: before it begins
// (done 0) and once it is committed (done 1).
struct Step {
  char kind = 0;  // 'A' append of a whole record, 'B' blank append then filled, 'N' new name, 'M' memo, 'D' delete or recall
  char done = 0;
  int32_t rec = 0;
  int32_t id = 0;
  int32_t version = 0;  // memo text version; for 'D' 1 deleted, 0 recalled
  char name[12] = {};
};

std::string nameOf(std::mt19937& random) {
  std::string s(1 + random() % 10, ' ');
  for (char& c : s) c = char('A' + random() % 26);
  return s;
}

// Memo texts of varying length, so that rewrites move to new blocks.
std::string noteOf(int32_t id, int32_t version) {
  std::string text = "note " + std::to_string(id) + "." + std::to_string(version) + " ";
  text.append(size_t((id * 37 + version * 101) % 700), char('a' + version % 26));
  return text;
}

Row applied(Row row, const Step& step) {
  switch (step.kind) {
    case 'A':
    case 'B': return Row{step.id, step.name, "", false};
    case 'N': row.name = step.name; break;
    case 'M': row.note = noteOf(row.id, step.version); break;
    case 'D': row.deleted = step.version != 0; break;
  }
  return row;
}

// Sets the table file's header count and makes the file hold `records`
// records, cut or followed by copies of its last record.
void rewriteTable(const std::string& file, uint32_t count, size_t records) {
  std::vector<uint8_t> bytes = mxe7_test::readFile(file);
  const size_t headerLength = bytes[8] | bytes[9] << 8, recordLength = bytes[10] | bytes[11] << 8;
  bytes.resize(headerLength + (bytes.size() - headerLength) / recordLength * recordLength);
  const std::vector<uint8_t> last(bytes.end() - ptrdiff_t(recordLength), bytes.end());
  while (bytes.size() < headerLength + records * recordLength) bytes.insert(bytes.end(), last.begin(), last.end());
  bytes.resize(headerLength + records * recordLength);
  bytes.push_back(0x1A);
  for (int i = 0; i < 4; ++i) bytes[4 + size_t(i)] = uint8_t(count >> (8 * i));
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                std::streamsize(bytes.size()));
}

// Where a table's tags live: both in its structural index, or spread over
// every kind of index file, each opened with zr_IndexOpen (a single-tag IDX
// file, a second CDX or NZR file), the structural index holding a FOR tag alone.
enum class Layout { Structural, Bags };

class EngineCrash : public EngineTest {
 protected:
  explicit EngineCrash(int16_t tableType = ZR_TABLE_FOX, Layout layout = Layout::Structural)
      : tableType_(tableType), layout_(layout) {}

  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(tableType_);
    if (IsSkipped()) return;
    file_ = path("crash.dbf").string();
    ASSERT_GT(zr_CreateNew(file_.c_str(), "CR", tableType_, 3), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("NOTE", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    std::mt19937 random(7);
    for (int i = 1; i <= kStartRows; ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutLong("ID", i);
      zr_PutString("NAME", nameOf(random).c_str());
      zr_PutMemo("NOTE", noteOf(i, 0).c_str());
    }
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(zr_UseEx(file_.c_str(), "CR", ZR_OPEN_EXCLUSIVE, tableType_, ZR_COMMIT_NORMAL), 0);
    if (layout_ == Layout::Structural) {
      ASSERT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
      ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    } else {
      ASSERT_GT(zr_IndexTag(nullptr, "HIGH", "ID", 0, 0, kHighCondition), 0);
      const std::string more = path(tableType_ == ZR_TABLE_FOX ? "more.cdx" : "more.nzr").string();
      ASSERT_GT(zr_IndexTag(more.c_str(), "ID", "ID", 0, 0, nullptr), 0);
      bags_.push_back(more);
      if (tableType_ == ZR_TABLE_FOX) {
        bags_.push_back(path("names.idx").string());
        ASSERT_GT(zr_Index(bags_.back().c_str(), "NAME", 0, 0, nullptr), 0);
      } else {
        ASSERT_GT(zr_IndexTag(more.c_str(), "NAME", "NAME", 0, 0, nullptr), 0);
      }
    }
    ASSERT_NE(zr_Close(), 0);
  }

  // The FOR condition of the structural index's only tag when the tags are
  // spread over index files: renames move records in and out.
  static constexpr const char* kHighCondition = "NAME >= 'M'";

  // The tag of names: NAME, or the single-tag file's.
  const char* nameTag() const { return layout_ == Layout::Bags && tableType_ == ZR_TABLE_FOX ? "NAMES.IDX" : "NAME"; }

  // Leaves what an append killed after its record and keys, but before the
  // header's count, leaves: a record of ID 999999 and name M past the count
  // and its keys. Returns the count.
  int32_t leaveAnUncountedAppend() {
    EXPECT_GT(open(ZR_OPEN_EXCLUSIVE, ZR_COMMIT_NORMAL), 0);
    const int32_t count = zr_RecCount();
    zr_Go(0);
    zr_PutLong("ID", 999999);
    zr_PutString("NAME", "M");
    EXPECT_GT(zr_Append(), 0);
    EXPECT_NE(zr_Close(), 0);
    rewriteTable(file_, uint32_t(count), size_t(count) + 1);
    return count;
  }

  // Opens the table with every index file of its layout.
  int16_t open(int16_t mode, int16_t commitLevel) {
    const int16_t area = zr_UseEx(file_.c_str(), "CR", mode, tableType_, commitLevel);
    if (area > 0)
      for (const std::string& bag : bags_)
        if (zr_IndexOpen(bag.c_str()) == 0) return 0;
    return area;
  }

  static Row readRow() {
    std::string name = zr_GetString("NAME");
    name.erase(name.find_last_not_of(' ') + 1);
    std::string note = memo("NOTE");
    if (note == "<null>") note.clear();
    return Row{int32_t(zr_GetLong("ID")), name, note, zr_Deleted() != 0};
  }

  // The writer: random steps until it is killed, each step announced and
  // then reported once committed.
  int writer(int16_t mode, uint32_t seed, int out) {
    if (open(mode, ZR_COMMIT_FULL) <= 0) return 2;
    std::mt19937 random(seed);
    int32_t count = zr_RecCount();
    auto send = [&](Step& step, char done) {
      step.done = done;
      return write(out, &step, sizeof step) == ssize_t(sizeof step);
    };
    Step ready;
    ready.kind = 'R';
    if (!send(ready, 1)) return 3;
    for (int32_t version = 1;; ++version) {
      Step step;
      const uint32_t pick = random() % 10;
      step.kind = pick < 2 ? 'A' : pick < 4 ? 'B' : pick < 6 ? 'N' : pick < 8 ? 'M' : 'D';
      const bool append = step.kind == 'A' || step.kind == 'B';
      step.rec = append ? count + 1 : int32_t(1 + random() % uint32_t(count));
      step.id = append ? 1000 + version : 0;
      step.version = step.kind == 'D' ? int32_t(random() % 2) : version;
      const std::string name = nameOf(random);
      std::memcpy(step.name, name.c_str(), name.size());
      if (!send(step, 0)) return 3;
      if (step.kind == 'A') {
        // The whole record at once: filled on the phantom, then copied.
        zr_Go(0);
        zr_PutLong("ID", step.id);
        zr_PutString("NAME", step.name);
        if (zr_Append() <= 0 || zr_RecNo() != step.rec) return 4;
        ++count;
      } else if (step.kind == 'B') {
        // On a shared table the blank record is there for everyone at once.
        if (zr_AppendBlank() <= 0 || zr_RecNo() != step.rec) return 4;
        zr_PutLong("ID", step.id);
        zr_PutString("NAME", step.name);
        ++count;
      } else {
        zr_Go(step.rec);
        if (step.kind == 'N') zr_PutString("NAME", step.name);
        if (step.kind == 'M') zr_PutMemo("NOTE", noteOf(int32_t(zr_GetLong("ID")), step.version).c_str());
        if (step.kind == 'D') step.version != 0 ? zr_Delete() : zr_Recall();
      }
      if (zr_Commit() == 0) {
        for (const auto& report : reports()) std::fprintf(stderr, "writer: %d %s\n", report.code, report.text.c_str());
        return 5;
      }
      if (!send(step, 1)) return 3;
    }
  }

  // Runs the writer for `millis` once it has the table open, kills it and
  // returns its steps.
  std::vector<Step> killWriterAfter(int16_t mode, uint32_t seed, int millis) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipeEnds[0]);
      _exit(writer(mode, seed, pipeEnds[1]));
    }
    close(pipeEnds[1]);
    std::vector<Step> steps;
    auto readSteps = [&](int timeout) {
      pollfd poller{pipeEnds[0], POLLIN, 0};
      if (poll(&poller, 1, timeout) <= 0) return false;
      Step step;
      if (read(pipeEnds[0], &step, sizeof step) != ssize_t(sizeof step)) return false;
      steps.push_back(step);
      return true;
    };
    if (!readSteps(20000) || steps[0].kind != 'R') ADD_FAILURE() << "the writer did not open the table";
    steps.clear();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (std::chrono::steady_clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      int status = 0;
      if (!readSteps(int(std::max<int64_t>(left.count(), 1))) && waitpid(pid, &status, WNOHANG) == pid) {
        ADD_FAILURE() << "the writer ended by itself with " << WEXITSTATUS(status) << " after " << steps.size()
                      << " messages";
        close(pipeEnds[0]);
        return steps;
      }
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (readSteps(0)) {
    }
    close(pipeEnds[0]);
    return steps;
  }

  static std::vector<int32_t> walk(const char* tag) { return mxe7_test::walkTag(tag); }

  template <class Key>
  static std::vector<int32_t> sortedBy(const std::vector<Row>& rows, Key key) {
    std::vector<std::pair<decltype(key(rows[0])), int32_t>> keyed;
    for (size_t i = 0; i < rows.size(); ++i) keyed.emplace_back(key(rows[i]), int32_t(i + 1));
    std::sort(keyed.begin(), keyed.end());
    std::vector<int32_t> out;
    for (auto& k : keyed) out.push_back(k.second);
    return out;
  }

  // Rebuilds the index (which takes the table alone) and opens the table again.
  void rebuild(int16_t mode) {
    ASSERT_NE(zr_Close(), 0);
    ASSERT_GT(open(ZR_OPEN_EXCLUSIVE, ZR_COMMIT_NORMAL), 0);
    ASSERT_NE(zr_Reindex(), 0);
    ASSERT_NE(zr_Close(), 0);
    clearReports();
    ASSERT_GT(open(mode, ZR_COMMIT_NORMAL), 0);
    ASSERT_TRUE(codes().empty()) << "the rebuilt index is still reported";
  }

  // Kills a writer kTrials times and checks the table after each kill.
  void crashRepeatedly(int16_t mode) {
    // MXE_CRASH_SEED replays the steps and kill moments of a printed seed.
    const char* replay = std::getenv("MXE_CRASH_SEED");
    const uint32_t seed = replay ? uint32_t(std::strtoul(replay, nullptr, 10)) : std::random_device{}();
    std::printf("crash trials with seed %u\n", seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<Row> rows;
    ASSERT_GT(open(ZR_OPEN_EXCLUSIVE, ZR_COMMIT_NORMAL), 0);
    for (int32_t r = 1; r <= zr_RecCount(); ++r) {
      zr_Go(r);
      rows.push_back(readRow());
    }
    ASSERT_NE(zr_Close(), 0);
    int rebuilds = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
      SCOPED_TRACE("trial " + std::to_string(trial));
      const std::vector<Step> steps = killWriterAfter(mode, random(), int(1 + random() % 60));
      std::optional<Step> underWay;
      for (const Step& step : steps) {
        if (!step.done) {
          underWay = step;
          continue;
        }
        underWay.reset();
        if (step.kind == 'A' || step.kind == 'B') rows.push_back(applied({}, step));
        else rows[size_t(step.rec - 1)] = applied(rows[size_t(step.rec - 1)], step);
      }
      clearReports();
      ASSERT_GT(open(mode, ZR_COMMIT_NORMAL), 0) << "the table does not open after the kill";
      if (reported(800)) {
        ++rebuilds;
        ASSERT_NO_FATAL_FAILURE(rebuild(mode));
      }
      const int32_t count = zr_RecCount();
      const bool appendSeen =
          underWay && (underWay->kind == 'A' || underWay->kind == 'B') && count == int32_t(rows.size()) + 1;
      ASSERT_TRUE(count == int32_t(rows.size()) || appendSeen)
          << count << " records where " << rows.size() << " were committed";
      if (appendSeen) rows.push_back(applied({}, *underWay));
      for (int32_t r = 1; r <= count; ++r) {
        zr_Go(r);
        const Row found = readRow();
        Row& expected = rows[size_t(r - 1)];
        if (found != expected && underWay && underWay->rec == r && !appendSeen)
          expected = applied(expected, *underWay);
        // A shared blank append is committed before it is filled.
        if (appendSeen && r == count && mode == ZR_OPEN_SHARED && underWay->kind == 'B' && found == Row{})
          expected = Row{};
        ASSERT_EQ(found, expected) << "record " << r << ": " << found.id << " '" << found.name << "' "
                                   << found.deleted << " note of " << found.note.size() << " bytes";
      }
      const std::vector<int32_t> byId = walk("ID"), byName = walk(nameTag());
      const std::vector<int32_t> idOrder = sortedBy(rows, [](const Row& row) { return row.id; });
      const std::vector<int32_t> nameOrder = sortedBy(rows, [](const Row& row) { return row.name; });
      std::vector<int32_t> high, highOrder;
      if (layout_ == Layout::Bags) {
        high = walk("HIGH");
        for (int32_t r : idOrder)
          if (rows[size_t(r - 1)].name >= "M") highOrder.push_back(r);
      }
      if (byId != idOrder || byName != nameOrder || high != highOrder) {
        // Silently wrong unless the open said so.
        auto text = [](const std::vector<int32_t>& v) {
          std::string t;
          for (int32_t r : v) t += std::to_string(r) + " ";
          return t;
        };
        ADD_FAILURE() << "a tag does not walk the table's records and the open did not say so; under way "
                      << (underWay ? underWay->kind : '-') << " of record " << (underWay ? underWay->rec : 0)
                      << "\nby ID " << text(byId) << "\nnot  " << text(idOrder) << "\nby NAME " << text(byName)
                      << "\nnot     " << text(nameOrder) << "\nby HIGH " << text(high) << "\nnot     "
                      << text(highOrder);
        ASSERT_NO_FATAL_FAILURE(rebuild(mode));
      }
      ASSERT_NE(zr_Close(), 0);
    }
    std::printf("%d of %d kills left an index to rebuild\n", rebuilds, kTrials);
  }

  int16_t tableType_;
  Layout layout_;
  std::string file_;
  std::vector<std::string> bags_;  // opened beside the table, after its structural index
};

TEST_F(EngineCrash, ARecordPastTheHeaderCountIsNoRecordAndItsKeysGoWithTheNextAppend) {
  for (const int16_t mode : {ZR_OPEN_SHARED, ZR_OPEN_EXCLUSIVE}) {
    SCOPED_TRACE(mode);
    const int32_t count = leaveAnUncountedAppend();

    clearReports();
    ASSERT_GT(open(mode, ZR_COMMIT_NORMAL), 0);
    EXPECT_EQ(zr_RecCount(), count);
    EXPECT_TRUE(codes().empty());
    std::vector<Row> rows;
    for (int32_t r = 1; r <= count; ++r) {
      zr_Go(r);
      rows.push_back(readRow());
    }
    // The left key sorts last by ID and among the others by NAME: both walks pass it.
    EXPECT_EQ(walk("ID"), sortedBy(rows, [](const Row& row) { return row.id; }));
    EXPECT_EQ(walk("NAME"), sortedBy(rows, [](const Row& row) { return row.name; }));

    // The next append takes that number and leaves no key of the old bytes.
    zr_Go(0);
    zr_PutLong("ID", 5);
    zr_PutString("NAME", "B");
    ASSERT_GT(zr_Append(), 0);
    ASSERT_EQ(zr_RecNo(), count + 1);
    rows.push_back(readRow());
    ASSERT_NE(zr_Close(), 0);
    clearReports();
    ASSERT_GT(open(mode, ZR_COMMIT_NORMAL), 0);
    EXPECT_TRUE(codes().empty());
    EXPECT_EQ(walk("ID"), sortedBy(rows, [](const Row& row) { return row.id; }));
    EXPECT_EQ(walk("NAME"), sortedBy(rows, [](const Row& row) { return row.name; }));
    ASSERT_NE(zr_Close(), 0);
  }
}

TEST_F(EngineCrash, TheBytesOfAKilledAppendStayUntilTheKeysTheyGiveAreOut) {
  ASSERT_EQ(leaveAnUncountedAppend(), kStartRows);
  auto leftBytesInFile = [&] {
    const std::vector<uint8_t> bytes = mxe7_test::readFile(file_);
    const size_t headerLength = bytes[8] | bytes[9] << 8, recordLength = bytes[10] | bytes[11] << 8;
    const size_t id = headerLength + kStartRows * recordLength + 1;
    return bytes.size() >= id + 8 && std::string(bytes.begin() + ptrdiff_t(id), bytes.begin() + ptrdiff_t(id + 8)) == "  999999";
  };
  ASSERT_GT(open(ZR_OPEN_SHARED, ZR_COMMIT_NORMAL), 0);
  zr_SetLockTimeout(1);

  // Another program holds the index lock: the next append cannot take those
  // keys out. Its own bytes must not go over the ones that tell which keys
  // they are (a writer killed then would leave the keys for good), so it is
  // not made.
  const int child = mxe7_test::holdCdxIndexLock(path("crash.cdx").string(), 2);
  ASSERT_GT(child, 0);
  clearReports();
  zr_Go(0);
  zr_PutLong("ID", 5);
  zr_PutString("NAME", "B");
  zr_Append();
  EXPECT_TRUE(reported(1700));
  EXPECT_EQ(zr_RecCount(), kStartRows);
  EXPECT_TRUE(leftBytesInFile());
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // Once the lock is free the append takes the keys out and is made.
  zr_Go(0);
  zr_PutLong("ID", 5);
  zr_PutString("NAME", "B");
  ASSERT_GT(zr_Append(), 0);
  ASSERT_EQ(zr_RecNo(), kStartRows + 1);
  EXPECT_FALSE(leftBytesInFile());
  std::vector<Row> rows;
  for (int32_t r = 1; r <= zr_RecCount(); ++r) {
    zr_Go(r);
    rows.push_back(readRow());
  }
  EXPECT_EQ(walk("ID"), sortedBy(rows, [](const Row& row) { return row.id; }));
  EXPECT_EQ(walk("NAME"), sortedBy(rows, [](const Row& row) { return row.name; }));
  ASSERT_NE(zr_Close(), 0);
}

TEST_F(EngineCrash, AnExclusiveCopyAppendPutsItsBytesInTheFileBeforeItsKeysCanGetThere) {
  // A full commit writes the keys before the table: were a copy's bytes
  // still in the table's cache then, a writer killed in between would leave
  // keys past the count with no bytes to take them out by at the next append.
  const pid_t child = fork();
  if (child == 0) {
    if (open(ZR_OPEN_EXCLUSIVE, ZR_COMMIT_FULL) <= 0) _exit(2);
    zr_Go(0);
    zr_PutLong("ID", 4242);
    zr_PutString("NAME", "COPY");
    _exit(zr_Append() > 0 ? 0 : 3);  // killed before its commit
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::vector<uint8_t> bytes = mxe7_test::readFile(file_);
  const size_t headerLength = bytes[8] | bytes[9] << 8, recordLength = bytes[10] | bytes[11] << 8;
  ASSERT_GE(bytes.size(), headerLength + (kStartRows + 1) * recordLength);
  EXPECT_EQ(bytes[headerLength + kStartRows * recordLength + 1 + 7], '2');  // the copy's ID, last digit
}

TEST_F(EngineCrash, KeysAKilledAppendLeftLeaveTheIndexFileBeforeTheNextAppendAtTheirNumberIsCounted) {
  ASSERT_EQ(leaveAnUncountedAppend(), kStartRows);
  // The next writer takes that number and is killed before its commit.
  const pid_t child = fork();
  if (child == 0) _exit(open(ZR_OPEN_EXCLUSIVE, ZR_COMMIT_FULL) > 0 && zr_AppendBlank() == kStartRows + 1 ? 0 : 2);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Had it been killed during its commit, its record and the count might be
  // in the file without its keys: the left keys must be gone by then.
  std::vector<uint8_t> bytes = mxe7_test::readFile(file_);
  const size_t headerLength = bytes[8] | bytes[9] << 8, recordLength = bytes[10] | bytes[11] << 8;
  const std::string values = "       5B         ";
  std::copy(values.begin(), values.end(), bytes.begin() + ptrdiff_t(headerLength + kStartRows * recordLength + 1));
  bytes[4] = kStartRows + 1;
  std::ofstream(file_, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  clearReports();
  ASSERT_GT(open(ZR_OPEN_EXCLUSIVE, ZR_COMMIT_NORMAL), 0);
  EXPECT_EQ(codes(), (std::vector<int32_t>{800, 800})) << "the tags hold the left keys and the open did not say so";
  ASSERT_NE(zr_Close(), 0);
}

TEST_F(EngineCrash, AnOpenReportsATagThatDoesNotHoldOneKeyPerRecord) {
  // A record the header counts, but without keys.
  for (const int16_t mode : {ZR_OPEN_SHARED, ZR_OPEN_EXCLUSIVE}) {
    SCOPED_TRACE(mode);
    rewriteTable(file_, kStartRows + 1, kStartRows + 1);
    clearReports();
    ASSERT_GT(open(mode, ZR_COMMIT_NORMAL), 0);
    EXPECT_EQ(zr_RecCount(), kStartRows + 1);
    EXPECT_EQ(codes(), (std::vector<int32_t>{800, 800}));
    ASSERT_NE(zr_Close(), 0);
  }
  ASSERT_GT(open(ZR_OPEN_EXCLUSIVE, ZR_COMMIT_NORMAL), 0);
  ASSERT_NE(zr_Reindex(), 0);
  ASSERT_NE(zr_Close(), 0);
  clearReports();
  ASSERT_GT(open(ZR_OPEN_SHARED, ZR_COMMIT_NORMAL), 0);
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_Close(), 0);
}

TEST_F(EngineCrash, ABlankAppendUnderWayElsewhereIsNoDamage) {
  // Another user appends a blank record and fills it slowly: its keys go in
  // with its first write, meanwhile its record stays locked.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  if (child == 0) {
    char byte = 1;
    if (open(ZR_OPEN_SHARED, ZR_COMMIT_NORMAL) <= 0 || zr_AppendBlank() <= 0) _exit(2);
    zr_PutLong("ID", 777);
    zr_PutString("NAME", "LATE");
    if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(3);
    _exit(zr_Commit() != 0 && zr_Close() != 0 ? 0 : 4);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  clearReports();
  ASSERT_GT(open(ZR_OPEN_SHARED, ZR_COMMIT_NORMAL), 0);
  EXPECT_EQ(zr_RecCount(), kStartRows + 1);
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_Close(), 0);
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_GT(open(ZR_OPEN_SHARED, ZR_COMMIT_NORMAL), 0);
  EXPECT_TRUE(codes().empty());
  std::vector<Row> rows;
  for (int32_t r = 1; r <= zr_RecCount(); ++r) {
    zr_Go(r);
    rows.push_back(readRow());
  }
  EXPECT_EQ(rows.back(), (Row{777, "LATE", "", false}));
  EXPECT_EQ(walk("ID"), sortedBy(rows, [](const Row& row) { return row.id; }));
  EXPECT_EQ(walk("NAME"), sortedBy(rows, [](const Row& row) { return row.name; }));
  ASSERT_NE(zr_Close(), 0);
}

// The kill tests for both drivers, on a shared and on an exclusive table.
class EngineCrashKill : public EngineCrash, public ::testing::WithParamInterface<std::tuple<int16_t, int16_t>> {
 protected:
  EngineCrashKill() : EngineCrash(std::get<0>(GetParam())) {}
  int16_t mode() const { return std::get<1>(GetParam()); }
};

// The same kills with the tags spread over index files of every kind.
class EngineCrashKillBags : public EngineCrash, public ::testing::WithParamInterface<std::tuple<int16_t, int16_t>> {
 protected:
  EngineCrashKillBags() : EngineCrash(std::get<0>(GetParam()), Layout::Bags) {}
  int16_t mode() const { return std::get<1>(GetParam()); }
};

TEST_P(EngineCrashKillBags, AWriterKilledLeavesEveryIndexFileTrueOrFlagged) { crashRepeatedly(mode()); }

// A blank append marks its record in every index file the writer has open
// until its first write: killed before it, every tag of every file is in
// doubt, the FOR tag's too.
TEST_P(EngineCrashKillBags, ABlankAppendKilledBeforeItsFirstWriteIsReportedInEveryIndexFile) {
  const int writer = mxe7_test::forkUntilKilled([&] {
    if (open(mode(), ZR_COMMIT_NORMAL) <= 0 || zr_AppendBlank() <= 0) return false;
    zr_PutLong("ID", 777);
    return true;
  });
  ASSERT_GT(writer, 0);
  mxe7_test::killChild(writer);
  clearReports();
  ASSERT_GT(open(ZR_OPEN_SHARED, ZR_COMMIT_NORMAL), 0);
  EXPECT_EQ(codes(), std::vector<int32_t>(3, 800));
  ASSERT_NO_FATAL_FAILURE(rebuild(ZR_OPEN_SHARED));
  ASSERT_NE(zr_Close(), 0);
}

TEST_P(EngineCrashKill, AWriterKilledLosesNoCommittedStepAndLeavesTagsTrueOrFlagged) {
  crashRepeatedly(mode());
}

TEST_P(EngineCrashKill, EveryKeyAFullCommitReportedIsInTheFileWhenTheWriterIsKilled) {
  // A full commit promises the keys too, not only the records: an exclusive
  // table whose tags kept their changed pages in memory until close lost
  // them to the kill, and the open found the tags short.
  constexpr int kAppends = 300;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    if (open(mode(), ZR_COMMIT_FULL) <= 0) _exit(2);
    for (int i = 0; i < kAppends; ++i) {
      char name[12];
      std::snprintf(name, sizeof name, "K%05d", i);
      if (zr_AppendBlank() <= 0) _exit(4);
      zr_PutLong("ID", 5000 + i);
      zr_PutString("NAME", name);
      if (zr_Commit() == 0) _exit(5);
      const char done = 1;
      if (write(pipeEnds[1], &done, 1) != 1) _exit(3);
    }
    pause();  // killed here, the table still open
    _exit(0);
  }
  close(pipeEnds[1]);
  int committed = 0;
  for (char done = 0; committed < kAppends && read(pipeEnds[0], &done, 1) == 1;) ++committed;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(pipeEnds[0]);
  ASSERT_EQ(committed, kAppends) << "the writer ended with " << WEXITSTATUS(status);

  clearReports();
  ASSERT_GT(open(mode(), ZR_COMMIT_NORMAL), 0);
  EXPECT_TRUE(codes().empty()) << "the open reports " << (codes().empty() ? 0 : codes().front());
  EXPECT_EQ(zr_RecCount(), kStartRows + kAppends);
  zr_SetOrder(zr_TagArea("NAME"));
  int found = 0;
  for (int i = 0; i < kAppends; ++i) {
    char name[12];
    std::snprintf(name, sizeof name, "K%05d", i);
    if (zr_Seek(name) != 0 && zr_GetLong("ID") == 5000 + i) ++found;
  }
  EXPECT_EQ(found, kAppends) << "committed keys the tag finds";
  ASSERT_NE(zr_Close(), 0);
}

// Under full commits, and on a shared table at any level, a changed memo
// never goes over its old text: a writer killed before the record is
// written then leaves the old text whole, and a reader without a lock reads
// one text or the other. On an exclusive table at the normal level a text
// that fits the old blocks is written over them.
TEST_P(EngineCrashKill, AFullCommitOrASharedTableWritesAChangedMemoBesideItsOldText) {
  for (const int16_t level : {int16_t(ZR_COMMIT_NORMAL), int16_t(ZR_COMMIT_FULL)}) {
    SCOPED_TRACE(level == ZR_COMMIT_FULL ? "full commits" : "normal commits");
    ASSERT_GT(open(mode(), level), 0);
    ASSERT_NE(zr_Go(2), 0);
    const std::string old = memo("NOTE");
    ASSERT_GT(old.size(), 20u);
    zr_PutMemo("NOTE", "short");
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
    std::string memoBytes;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file_).parent_path()))
      if (entry.path().stem() == std::filesystem::path(file_).stem() && entry.path().extension() != ".dbf" &&
          entry.path().extension() != ".cdx" && entry.path().extension() != ".nzr")
        memoBytes = mxe7_test::readFileText(entry.path());
    ASSERT_FALSE(memoBytes.empty());
    EXPECT_EQ(memoBytes.find(old) != std::string::npos, level == ZR_COMMIT_FULL || mode() == ZR_OPEN_SHARED);
    ASSERT_GT(open(mode(), ZR_COMMIT_NORMAL), 0);
    ASSERT_NE(zr_Go(2), 0);
    EXPECT_EQ(memo("NOTE"), "short");
    zr_PutMemo("NOTE", old.c_str());
    ASSERT_NE(zr_Commit(), 0);
    ASSERT_NE(zr_Close(), 0);
  }
}

const auto kDriversAndModes =
    ::testing::Combine(::testing::Values(int16_t{ZR_TABLE_FOX}, int16_t{ZR_TABLE_NZR_DBT}, int16_t{ZR_TABLE_NZR}),
                       ::testing::Values(int16_t{ZR_OPEN_SHARED}, int16_t{ZR_OPEN_EXCLUSIVE}));

std::string driverAndModeName(const ::testing::TestParamInfo<std::tuple<int16_t, int16_t>>& info) {
  const int16_t type = std::get<0>(info.param);
  return std::string(type == ZR_TABLE_FOX ? "Cdx" : type == ZR_TABLE_NZR ? "NzrZmt" : "NzrDbt") +
         (std::get<1>(info.param) == ZR_OPEN_SHARED ? "Shared" : "Exclusive");
}

INSTANTIATE_TEST_SUITE_P(DriversAndModes, EngineCrashKillBags, kDriversAndModes, driverAndModeName);

INSTANTIATE_TEST_SUITE_P(DriversAndModes, EngineCrashKill, kDriversAndModes, driverAndModeName);

}  // namespace
