#include "step_failure_harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "zr_api.h"

namespace mxe7_test {
namespace {

constexpr int kRecords = 16;
constexpr int16_t kLockSeconds = 1;

// Every N where the whole campaign is asked for, else a bounded set: the
// first steps, the middle and the last ones, where a write path's
// beginnings and ends lie.
bool fullRun() {
  const char* all = std::getenv("MXE_STEP_FAILURE_ALL");
  return all && std::atoi(all) > 0;
}

// A lock that cannot be had waits out the lock time-out (a second at
// least): the bounded run takes the first and the last lock only. Of the
// kinds every operation makes many of (reads) and of the second commit
// level, it takes the first, the middle and the last; of calls cut short,
// the middle one. An operation about the reads its pages need (readsOnly)
// has each of its reads fail.
std::vector<int> stepsToFail(int count, const Fault& fault, bool secondLevel, bool everyRead) {
  std::set<int> picked;
  const bool few = fault.call == Call::Lock || fault.call == Call::Unlock;
  const bool allReads = everyRead && fault.call == Call::Read && !fault.shortened;
  if (fullRun() || allReads || count <= (few ? 2 : 4)) {
    for (int n = 1; n <= count; ++n) picked.insert(n);
  } else if (fault.shortened) {
    picked = {count / 2};
  } else if (few) {
    picked = {1, count};
  } else if (fault.call == Call::Read || secondLevel) {
    picked = {1, count / 2, count};
  } else {
    picked = {1, 2, count / 2, count};
  }
  if (!fullRun() && fault.shortened && count > 0) picked = {std::max(1, count / 2)};
  return {picked.begin(), picked.end()};
}

// What follows a failure in the case at place `i` of its kind's steps: each
// in turn, so that every kind meets every one.
Afterwards afterwardsAt(size_t i) {
  static const Afterwards kEach[] = {Afterwards::Retry, Afterwards::Redo, Afterwards::NoRetry,
                                     Afterwards::FaultThroughClose, Afterwards::CommitAgain};
  return kEach[i % std::size(kEach)];
}

const char* afterwardsName(Afterwards a) {
  switch (a) {
    case Afterwards::Retry: return "commit again";
    case Afterwards::Redo: return "done again";
    case Afterwards::NoRetry: return "closed";
    case Afterwards::FaultThroughClose: return "closed with the fault";
    case Afterwards::CommitAgain: return "committed again";
  }
  return "";
}

const char* levelName(int16_t level) { return level == ZR_COMMIT_FULL ? "full commit" : "normal commit"; }

// Where a held lock lies: the file and its range, by the table's driver
// (the FoxPro scheme with a production index, or the NZR scheme) and its
// header's record length; `record` for a record lock.
struct HeldRange {
  std::filesystem::path file;
  uint64_t offset = 0, length = 1;
};

HeldRange heldRange(HeldLock held, const std::filesystem::path& table, const HarnessTable& format, int32_t record) {
  constexpr uint64_t kFoxTop = 0x7FFFFFFE, kNzrBase = 1000000000, kMemoLockByte = uint64_t(1) << 30;
  const bool fox = format.type == ZR_TABLE_FOX;
  const std::vector<uint8_t> header = readFile(table);
  const uint64_t recordLength = header.size() > 11 ? uint64_t(header[10] | (header[11] << 8)) : 1;
  switch (held) {
    case HeldLock::Record: return {table, fox ? kFoxTop - uint64_t(record) : kNzrBase + uint64_t(record), 1};
    case HeldLock::Header: return {table, fox ? kFoxTop : kNzrBase, 1};
    case HeldLock::File: {
      const uint64_t length = kFoxTop / (recordLength + 1);
      return fox ? HeldRange{table, kFoxTop - length, length} : HeldRange{table, kNzrBase, kNzrBase};
    }
    case HeldLock::Index:
      return {table.parent_path() / (table.stem().string() + (fox ? ".cdx" : ".nzr")), fox ? kFoxTop : kNzrBase - 1,
              1};
    case HeldLock::Memo: return {table.parent_path() / (table.stem().string() + format.memoExt), kMemoLockByte, 1};
    case HeldLock::None: break;
  }
  return {};
}

bool runKnownOpen() {
  const char* knob = std::getenv("MXE_STEP_FAILURE_OPEN");
  return knob && std::atoi(knob) > 0;
}

std::string nameOf(int i) { return std::string(1, char('A' + (i * 7) % 26)) + "REC" + std::to_string(i); }

// No memo, a short one or one of several blocks, in turn.
std::string noteOf(int i) {
  if (i % 3 == 0) return {};
  if (i % 3 == 1) return "note of " + std::to_string(i);
  return "long note of " + std::to_string(i) + " " + std::string(600, char('a' + i % 26));
}

// A message of the child: a kind and what goes with it.
struct Message {
  char kind = 0;  // 'B' behind wanted, 'R' result of the step, 'C' closed, 'T' retried, 'E' ended
  int32_t value[2 + kCallKinds] = {};
};

bool send(int fd, const Message& m) { return write(fd, &m, sizeof m) == ssize_t(sizeof m); }
bool receive(int fd, Message& m) { return read(fd, &m, sizeof m) == ssize_t(sizeof m); }
void go(int fd) {
  const char byte = 'g';
  if (write(fd, &byte, 1) != 1) _exit(90);
}
bool awaitGo(int fd) {
  char byte = 0;
  return read(fd, &byte, 1) == 1;
}

}  // namespace

const char* modeName(Mode mode) {
  return mode == Mode::Shared ? "shared" : mode == Mode::Exclusive ? "exclusive" : "sql";
}

// The table before and after a run without faults: without another user
// and, where one appends behind, with it.
struct StepFailureHarness::States {
  TableState before, after, beforeBehind, afterBehind;
  int counts[kCallKinds] = {};
  bool hasBehind = false;
};

struct StepFailureHarness::Outcome {
  bool died = false, noCase = false, answered = false, done = false, reported = false;
  bool behindDone = false, closedBetween = false, retried = false, retryDone = false, ended = false;
  bool committedAgain = false;  // a commit tried again said it stored the change
  std::string report;
  int counts[kCallKinds] = {};
  TableState between, final;
};

StepFailureHarness::StepFailureHarness(const std::filesystem::path& folder, const HarnessTable& format,
                                       ReportsSeen reports)
    : folder_(folder), pristine_(folder / "pristine"), work_(folder / "work"), oracle_(folder / "oracle"),
      format_(format), reports_(std::move(reports)) {
  // The parent's looks and the other user's append wait no longer than the
  // child's steps: a lock a failed step kept shows as a report, not a hang.
  zr_SetLockTimeout(2 * kLockSeconds);
  std::filesystem::create_directories(pristine_);
  std::filesystem::create_directories(oracle_);
  createPristine();
}

void StepFailureHarness::createPristine() {
  for (const char* stem : {"t", "src"}) {
    const std::string file = (pristine_ / (std::string(stem) + ".dbf")).string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "P", format_.type, 3), 0);
    zr_CreateField("ID", "N", 8, 0);
    zr_CreateField("NAME", "C", 12, 0);
    zr_CreateField("NOTE", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    const bool source = stem[0] == 's';
    // Three records to append from: an append that fails on the way takes
    // back those it appended before.
    for (int i = 1; i <= (source ? 3 : kRecords); ++i) {
      ASSERT_GT(zr_AppendBlank(), 0);
      const int id = source ? 40 + i : i;
      zr_PutLong("ID", id);
      zr_PutString("NAME", (source ? "SRC" + std::to_string(i) : nameOf(i)).c_str());
      if (!noteOf(id).empty()) zr_PutMemo("NOTE", noteOf(id).c_str());
      if (!source && (i == 4 || i == 9)) zr_Delete();
    }
    ASSERT_NE(zr_Commit(), 0);
    if (!source) {
      ASSERT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
      ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
      ASSERT_GT(zr_IndexTag(nullptr, "HIGH", "ID", 0, 0, "NAME >= 'M'"), 0);
    }
    ASSERT_NE(zr_Close(), 0);
  }
  // The source's records as text files of both kinds, for the imports.
  ASSERT_GT(zr_UseEx((pristine_ / "src.dbf").c_str(), "SRC", ZR_OPEN_EXCLUSIVE, format_.type, ZR_COMMIT_NORMAL), 0);
  ASSERT_NE(zr_CopyFileText((pristine_ / "src.txt").c_str(), 21), 0);
  ASSERT_NE(zr_CopyFileText((pristine_ / "src.sdf").c_str(), 22), 0);
  ASSERT_NE(zr_Close(), 0);
}

void StepFailureHarness::restore() {
  std::filesystem::remove_all(work_);
  std::filesystem::copy(pristine_, work_, std::filesystem::copy_options::recursive);
}

TableState StepFailureHarness::read(Mode mode) const {
  return readTableState(work_ / "t.dbf", format_.type, mode == Mode::Shared ? ZR_OPEN_SHARED : ZR_OPEN_EXCLUSIVE,
                        copy_, reports_, password_);
}

// The child runs the operation and tells each step to the parent; the
// parent lets the other user append, looks at the table between the
// failure and the retry, and reads it once the child ended.
StepFailureHarness::Outcome StepFailureHarness::runChild(const Operation& op, Mode mode, int16_t level,
                                                         const Fault* fault, int n, Afterwards afterwards,
                                                         bool withBehind, bool reference, States* fill) {
  Outcome got;
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) {
    ADD_FAILURE() << "no pipe";
    return got;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(up[0]);
    close(down[1]);
    zr_SetLockTimeout(kLockSeconds);
    StepContext context;
    context.table = work_ / "t.dbf";
    context.type = format_.type;
    context.mode = mode;
    context.behind = [&] {
      if (!withBehind || mode != Mode::Shared) return true;
      Message m;
      m.kind = 'B';
      return send(up[1], m) && awaitGo(down[0]);
    };
    const auto open = [&] {
      if (mode == Mode::Sql) return true;
      // A busy machine may keep the index lock of the open past a short time-out.
      for (int tries = 0; tries < 5; ++tries)
        if (zr_UseEx(context.table.c_str(), "T", mode == Mode::Shared ? ZR_OPEN_SHARED : ZR_OPEN_EXCLUSIVE,
                     format_.type, level) > 0)
          return true;
      return false;
    };
    if (!open()) _exit(10);
    if (op.prepare && !op.prepare(context)) _exit(11);
    reports_.clear();
    stopFailingCalls();
    int holder = -1;
    if (fault != nullptr && fault->held != HeldLock::None) {
      // Another user holds the lock past the time-out, from after the
      // operation's own preparations (a lock it takes there is its own).
      const int32_t record = op.heldRecord > 0 ? op.heldRecord : zr_RecCount() + 1;
      const HeldRange range = heldRange(fault->held, context.table, format_, record);
      holder = holdLockRange(range.file.string(), range.offset, range.length, 3 * kLockSeconds);
      if (holder < 0) _exit(17);  // held by the operation itself: no case
    } else if (fault != nullptr) {
      if (fault->kill) dieAtCall(fault->call, n);
      else if (fault->shortened) shortenCall(fault->call, n);
      else failCalls(fault->call, n, fault->fromThenOn ? -1 : 1, fault->error);
    }
    setCancelLockWaits(fault != nullptr && (fault->call == Call::Lock || fault->held != HeldLock::None));
    Message result;
    result.kind = 'R';
    result.value[0] = op.act(context) ? 1 : 0;
    for (int kind = 0; kind < kCallKinds; ++kind) result.value[2 + kind] = callsTried(Call(kind));
    if (afterwards != Afterwards::FaultThroughClose) stopFailingCalls();
    setCancelLockWaits(false);
    for (const Report& r : reports_.since())
      if (r.code != 8200) result.value[1] = r.code;
    // Told by the statement's own error instead (a refused lock), which
    // carries no engine number: -1 stands for it.
    if (result.value[1] == 0 && !result.value[0] && !context.failureText.empty()) result.value[1] = -1;
    if (!send(up[1], result)) _exit(12);
    // The other user lets go once the operation has answered: what follows
    // (done again, closed) meets the lock free.
    if (holder > 0) {
      kill(holder, SIGKILL);
      waitpid(holder, nullptr, 0);
    }
    const bool tries = afterwards != Afterwards::NoRetry && afterwards != Afterwards::FaultThroughClose;
    if (!result.value[0] && tries) {
      Message m;
      if (op.reopenToRetry) {
        zr_CloseAll();
        m.kind = 'C';
        if (!send(up[1], m) || !awaitGo(down[0])) _exit(13);
        if (!open()) _exit(14);
        if (op.prepare && !op.prepare(context)) _exit(15);
      } else {
        m.kind = 'P';
        if (!send(up[1], m) || !awaitGo(down[0])) _exit(13);
      }
      context.behind = [] { return true; };
      m.kind = 'T';
      bool again = false;
      if (afterwards == Afterwards::CommitAgain && context.commitFailed && !op.reopenToRetry) {
        // Committed again while the commit fails: each failure says why,
        // and the first success is the program's word that it is stored.
        for (int commits = 0; commits < 3 && !again; ++commits) {
          reports_.clear();
          again = zr_Commit() != 0;
          if (!again && reports_.since().empty()) _exit(18);  // a failed commit told nothing
        }
        m.value[1] = again ? 1 : 0;
      }
      if (again) {
        // The commit said it stored the change: the program goes on.
      } else if (afterwards == Afterwards::Retry || afterwards == Afterwards::CommitAgain)
        again = op.retry ? op.retry(context) : op.act(context);
      else if (op.redo) again = op.redo(context);
      else again = (!op.prepare || op.prepare(context)) && op.act(context);
      m.value[0] = again ? 1 : 0;
      if (!send(up[1], m)) _exit(16);
    }
    Message end;
    end.kind = 'E';
    end.value[0] = zr_CloseAll() != 0 ? 1 : 0;
    stopFailingCalls();
    send(up[1], end);
    _exit(0);
  }
  close(up[1]);
  close(down[0]);
  Message m;
  while (receive(up[0], m)) {
    switch (m.kind) {
      case 'B': {
        got.behindDone = true;
        // Another user appends a record behind the operation's. A lock
        // the child kept shows as a failed append, not as a hang.
        setCancelLockWaits(true);
        const int16_t area = zr_UseEx((work_ / "t.dbf").c_str(), "BEHIND", ZR_OPEN_SHARED, format_.type,
                                      ZR_COMMIT_NORMAL);
        bool appended = area > 0 && zr_AppendBlank() > 0;
        if (appended) {
          zr_PutLong("ID", 77);
          zr_PutString("NAME", "BEHIND");
          zr_PutMemo("NOTE", "the note of the record appended behind");
          appended = zr_Commit() != 0;
        }
        if (area > 0) zr_Close();
        setCancelLockWaits(false);
        EXPECT_TRUE(appended) << op.name << ", " << format_.name << ", " << modeName(mode) << ", "
                              << (fault ? fault->name : "no fault") << " #" << n
                              << ": the other user could not append behind the operation";
        if (reference && fill) fill->beforeBehind = read(Mode::Shared);
        go(down[1]);
        break;
      }
      case 'R':
        got.answered = true;
        got.done = m.value[0] != 0;
        got.reported = m.value[1] != 0;
        got.report = std::to_string(m.value[1]);
        std::copy(m.value + 2, m.value + 2 + kCallKinds, got.counts);
        break;
      case 'P':
        // Shared: what another user sees between the failure and the retry.
        if (mode == Mode::Shared) {
          setCancelLockWaits(true);
          got.between = read(Mode::Shared);
          setCancelLockWaits(false);
        }
        got.closedBetween = mode == Mode::Shared;
        go(down[1]);
        break;
      case 'C':
        got.between = read(Mode::Exclusive);
        got.closedBetween = true;
        // The user mends what the open reported before trying again.
        if (got.between.reported) {
          EXPECT_TRUE(rebuild()) << op.name << ": the rebuild after the failure failed";
        }
        go(down[1]);
        break;
      case 'T':
        got.retried = true;
        got.retryDone = m.value[0] != 0;
        got.committedAgain = m.value[1] != 0;
        break;
      case 'E':
        got.ended = m.value[0] != 0;
        break;
    }
  }
  close(up[0]);
  close(down[1]);
  int status = 0;
  waitpid(child, &status, 0);
  got.died = WIFSIGNALED(status);
  got.noCase = WIFEXITED(status) && WEXITSTATUS(status) == 17;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 18)
    ADD_FAILURE() << op.name << " " << modeName(mode) << ": a commit tried again failed without a report";
  if (!got.died && !got.noCase && !(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 18)))
    ADD_FAILURE() << op.name << " " << modeName(mode) << ": the child ended with " << WEXITSTATUS(status);
  got.final = read(Mode::Exclusive);
  return got;
}

void StepFailureHarness::keepForOracle(const TableState& state, const std::string& label, bool listTags) {
  // dbfread reads a protected table's scrambled records as they are stored.
  if (!state.opened || password_) return;
  const std::filesystem::path to = oracle_ / std::to_string(oracleCases_.size());
  std::filesystem::create_directories(to);
  std::filesystem::copy_file(work_ / "t.dbf", to / "t.dbf");
  const std::filesystem::path memoFile = work_ / (std::string("t") + format_.memoExt);
  if (std::filesystem::exists(memoFile)) std::filesystem::copy_file(memoFile, to / memoFile.filename());
  OracleCase kept{(to / "t.dbf").string(),
                  label + "\n" + oracleLines(state.rows, std::strcmp(format_.name, "zmt") != 0), {}};
  if (listTags && std::strcmp(format_.name, "cdx") == 0 && std::filesystem::exists(work_ / "t.cdx")) {
    std::filesystem::copy_file(work_ / "t.cdx", to / "t.cdx");
    kept.tags = state.tags;
  }
  oracleCases_.push_back(std::move(kept));
}

void StepFailureHarness::checkTagLists(const OracleCase& c) {
  const std::string label = c.lines.substr(0, c.lines.find('\n'));
  const std::string cdx = (std::filesystem::path(c.table).parent_path() / "t.cdx").string();
  for (const StateTag& tag : c.tags) {
    // The reader is told the key's type: the table's tags key on ID (a
    // number) or on character expressions.
    const char* type = tag.key == "ID" ? "N" : "C";
    const std::string listed = runCommand("/usr/bin/perl '" CDX_LIST_SCRIPT "' '" + cdx + "' '" + c.table + "' " +
                                          tag.name + " " + type + " 2>&1");
    std::vector<int32_t> records;
    for (size_t at = 0; at < listed.size();) {
      const size_t end = std::min(listed.find('\n', at), listed.size());
      const size_t tab = listed.rfind('\t', end);
      if (tab == std::string::npos || tab < at) {
        ADD_FAILURE() << "the CDX reader did not list tag " << tag.name << " after " << label << ": " << listed;
        break;
      }
      records.push_back(std::atoi(listed.c_str() + tab + 1));
      at = end + 1;
    }
    // The reader lists the tree in its key order; a descending tag walks it back.
    std::vector<int32_t> walk = tag.walk;
    if (tag.descending) std::reverse(walk.begin(), walk.end());
    EXPECT_EQ(records, walk) << "the CDX reader and the engine differ on tag " << tag.name << " after " << label;
  }
}

void StepFailureHarness::checkOracle() {
  if (oracleCases_.empty()) return;
  std::vector<std::filesystem::path> tables;
  for (const auto& c : oracleCases_) tables.emplace_back(c.table);
  const std::string printed = dbfreadLines(tables, std::strcmp(format_.name, "zmt") != 0);
  size_t at = 0;
  for (const auto& c : oracleCases_) {
    const std::string head = "== " + c.table + "\n";
    const size_t start = printed.find(head, at);
    if (start == std::string::npos) {
      ADD_FAILURE() << "dbfread did not read " << c.table << ": " << printed.substr(at, 400);
      return;
    }
    const size_t from = start + head.size();
    const size_t end = printed.find("== ", from);
    const std::string block = printed.substr(from, end == std::string::npos ? std::string::npos : end - from);
    const std::string label = c.lines.substr(0, c.lines.find('\n'));
    EXPECT_EQ(block, c.lines.substr(c.lines.find('\n') + 1)) << "dbfread and the engine differ after " << label;
    checkTagLists(c);
    at = from;
  }
}

void StepFailureHarness::usePassword() const {
  if (password_) zr_SetPassword(password_);
}

bool StepFailureHarness::rebuild() {
  // What the open reported, a user mends with a rebuild.
  const pid_t child = fork();
  if (child == 0) {
    if (zr_UseEx((work_ / "t.dbf").c_str(), "T", ZR_OPEN_EXCLUSIVE, format_.type, ZR_COMMIT_NORMAL) <= 0) _exit(2);
    usePassword();
    _exit(zr_Reindex() != 0 && zr_CloseAll() != 0 ? 0 : 3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool StepFailureHarness::recover(const Operation& op, Mode mode, int16_t level, const TableState& left,
                                 const TableState& after, std::string& why) {
  if (left.reported && !rebuild()) {
    why = "the rebuild after the report failed";
    return false;
  }
  const Outcome again = runChild(op, mode, level, nullptr, 0, Afterwards::Retry, false, false, nullptr);
  if (!again.done || again.died) {
    why = "the operation failed once the fault was gone, reported " + again.report;
    return false;
  }
  if (again.final.reported) {
    why = "the open after the operation run again reported " + again.final.firstReport;
    return false;
  }
  if (!again.final.misorderedTag().empty()) {
    why = "tag " + again.final.misorderedTag() + " out of order after the operation ran again";
    return false;
  }
  if (op.idempotent && !again.final.sameAs(after, true)) {
    why = "the operation run again left\n  " + again.final.describe() + "\nnot\n  " + after.describe();
    return false;
  }
  if (op.landedCheck) why = op.landedCheck(work_ / "t.dbf");
  return why.empty();
}

void StepFailureHarness::judge(const Operation& op, Mode mode, int16_t level, const Fault& fault, int n,
                               Afterwards afterwards, const Outcome& got, const States& states) {
  if (got.noCase) return;
  const std::string label = std::string(op.name) + ", " + format_.name + ", " + modeName(mode) + ", " +
                            levelName(level) + ", " + fault.name + " #" + std::to_string(n) + ", " +
                            afterwardsName(afterwards);
  const TableState& before = got.behindDone ? states.beforeBehind : states.before;
  const TableState& after = got.behindDone ? states.afterBehind : states.after;
  const auto whole = [&](const TableState& s, bool ignoreNames) {
    return s.sameAs(before, ignoreNames) || s.sameAs(after, ignoreNames);
  };
  if (fault.kill) {
    if (!got.died) return;  // fewer writes this time: nothing was killed
    const TableState& left = got.final;
    if (!left.reported) {
      EXPECT_TRUE(whole(left, true)) << label << ": the kill left neither the table before nor after, unreported:\n  "
                                     << left.describe() << "\nbefore\n  " << before.describe() << "\nafter\n  "
                                     << after.describe();
      EXPECT_EQ(left.misorderedTag(), "") << label << ": the kill left a tag out of order, unreported:\n  "
                                          << left.describe();
    }
    if (left.sameAs(after, true)) {
      keepForOracle(left, label, op.listTags);
      return;
    }
    // What a kill left before the operation's last step, too: other
    // programs read it as the table before.
    if (op.listTags && !left.reported) keepForOracle(left, label, true);
    std::string why;
    EXPECT_TRUE(recover(op, mode, level, left, after, why)) << label << ": " << why;
    return;
  }
  ASSERT_TRUE(got.answered) << label << ": the child did not run the operation";
  if (got.done) {
    EXPECT_FALSE(got.reported) << label << ": succeeded with report " << got.report;
  } else {
    EXPECT_TRUE(got.reported) << label << ": failed without a report";
    if (got.closedBetween) {
      const TableState& seen = got.between;
      if (seen.reported) {
        // The next open may report what it found; the records stay whole.
      } else if (op.mayLandFailing && seen.sameAs(after, true)) {
        // Landed, and the failure said what it kept. A pack or zap whose
        // moves were cut after the table's is finished by that open: the
        // names, listed before it, still show the moves it made (the final
        // state below has them checked).
      } else {
        // A new record given up after its failure is taken back: blank and
        // marked deleted where it stood.
        const bool takenBack = seen.rows.size() > before.rows.size() && seen.sameRecordsAs(before);
        EXPECT_TRUE(seen.sameAs(before, mode == Mode::Shared) || takenBack)
            << label << ": the failed operation changed the table:\n  " << seen.describe() << "\nbefore\n  "
            << before.describe();
        EXPECT_EQ(seen.misorderedTag(), "") << label << ": a tag out of order after the failure:\n  "
                                            << seen.describe();
      }
    }
    const bool tried = afterwards != Afterwards::NoRetry && afterwards != Afterwards::FaultThroughClose;
    if (tried) EXPECT_TRUE(got.retried && got.retryDone) << label << ": the retry once the fault was gone failed";
    if (!tried) {
      // Nothing of a failed operation lands later, at the close or after,
      // whether the fault is gone by then or not: the table is as before,
      // a record it appended taken back (blank and deleted where it could
      // not be cut off), or the next open reports what the fault left.
      const TableState& final = got.final;
      const bool takenBack = final.rows.size() > before.rows.size() && final.sameRecordsAs(before);
      const bool landedAsSaid = op.mayLandFailing && final.sameAs(after, true);
      EXPECT_TRUE(final.reported || final.sameAs(before, true) || takenBack || landedAsSaid)
          << label << ": the failed operation landed after all:\n  " << final.describe() << "\nbefore\n  "
          << before.describe();
      if (!final.reported) EXPECT_EQ(final.misorderedTag(), "") << label << ": tag out of order:\n  " << final.describe();
      if (final.opened) keepForOracle(final, label, op.listTags);
      return;
    }
  }
  if (afterwards == Afterwards::FaultThroughClose && got.done) {
    // The close met the fault: the operation's changes are in, or the next
    // open reports what the close could not finish.
    if (!got.final.reported) EXPECT_TRUE(got.final.sameAs(after, true)) << label << ": " << got.final.describe();
    return;
  }
  EXPECT_TRUE(got.ended) << label << ": the close failed";
  const TableState& final = got.final;
  EXPECT_FALSE(final.reported) << label << ": the next open reported " << final.firstReport << "\n  " << final.describe();
  // A failed append behind another user's leaves its record blank and
  // deleted, and the retry appends it anew; so does one whose take-back
  // could not cut it off (its header lock or the disk refused), which the
  // open between reported (and a rebuild mended), and one given up after
  // its bytes were in.
  const bool takenBackBehind =
      !got.done && (got.behindDone || got.between.reported || final.rows.size() > after.rows.size()) &&
      final.sameRecordsAs(after);
  EXPECT_TRUE(final.sameAs(after, false) || takenBackBehind) << label << ": the table after the operation is\n  " << final.describe()
                                          << "\nnot\n  " << after.describe();
  if (op.landedCheck && (got.done || got.retryDone)) EXPECT_EQ(op.landedCheck(work_ / "t.dbf"), "") << label;
  EXPECT_EQ(final.misorderedTag(), "") << label << ": tag out of order:\n  " << final.describe();
  keepForOracle(final, label, op.listTags);
}

namespace {

// Whether case n of an operation of `count` calls is among the known ones.
bool inSteps(const KnownOpen& k, int n, int count) {
  if (k.firstStep == 0 && k.lastStep == 0) return true;
  const auto step = [count](int s) { return s < 0 ? count + 1 + s : s; };
  return n >= step(k.firstStep) && n <= step(k.lastStep);
}

}  // namespace

void StepFailureHarness::run(const Operation& op, const std::vector<KnownOpen>& open) {
  copy_ = *op.copy ? work_ / op.copy : std::filesystem::path();
  password_ = op.password;
  const auto started = std::chrono::steady_clock::now();
  for (const Mode mode : op.modes) {
    runFaults(op, mode, op.commit, open);
    if (::testing::Test::HasFatalFailure()) return;
    if (op.bothLevels && op.commit != ZR_COMMIT_FULL) runFaults(op, mode, ZR_COMMIT_FULL, open);
    if (::testing::Test::HasFatalFailure()) return;
  }
  checkOracle();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s, %s: %d cases in %.1f s, %d known open left out\n", op.name, format_.name, cases_, seconds,
              skipped_);
}

void StepFailureHarness::runFaults(const Operation& op, Mode mode, int16_t level, const std::vector<KnownOpen>& open) {
  static const Fault kFaults[] = {
      {"write EIO", Call::Write, EIO, false, false},
      {"write ENOSPC on", Call::Write, ENOSPC, true, false},
      {"write EFBIG on", Call::Write, EFBIG, true, false},  // in the bounded run: every other ENOSPC
      {"write short", Call::Write, 0, false, false, true},
      {"reserve ENOSPC on", Call::Reserve, ENOSPC, true, false},
      {"truncate EIO", Call::Truncate, EIO, false, false},
      {"rename EIO", Call::Rename, EIO, false, false},
      {"sync EIO", Call::Sync, EIO, false, false},
      {"lock EAGAIN on", Call::Lock, EAGAIN, true, false},
      {"unlock EIO", Call::Unlock, EIO, false, false},
      {"read EIO", Call::Read, EIO, false, false},
      {"read short", Call::Read, 0, false, false, true},
      {"kill before write", Call::Write, 0, false, true},
      {"kill before sync", Call::Sync, 0, false, true},
  };
  static const Fault kHeld[] = {
      {"held record lock", Call::Lock, 0, false, false, false, HeldLock::Record},
      {"held header lock", Call::Lock, 0, false, false, false, HeldLock::Header},
      {"held file lock", Call::Lock, 0, false, false, false, HeldLock::File},
      {"held index lock", Call::Lock, 0, false, false, false, HeldLock::Index},
      {"held memo lock", Call::Lock, 0, false, false, false, HeldLock::Memo},
  };
  const auto matches = [](const char* pattern, const char* value) {
    return std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, value) == 0;
  };
  const bool secondLevel = level != op.commit;
  // MXE_STEP_FAILURE_WHERE="exclusive, full commit" runs that mode and level alone.
  if (const char* where = std::getenv("MXE_STEP_FAILURE_WHERE");
      where && std::string(modeName(mode)) + ", " + levelName(level) != where)
    return;
  States states;
  restore();
  states.before = read(mode == Mode::Sql ? Mode::Exclusive : mode);
  const Outcome plain = runChild(op, mode, level, nullptr, 0, Afterwards::Retry, false, true, &states);
  ASSERT_TRUE(plain.done && !plain.reported) << op.name << " " << modeName(mode) << " " << levelName(level)
                                             << " failed without a fault, " << plain.report;
  states.after = plain.final;
  std::copy(plain.counts, plain.counts + kCallKinds, states.counts);
  ASSERT_FALSE(states.after.reported) << op.name << ": " << states.after.firstReport;
  ASSERT_EQ(states.after.misorderedTag(), "") << op.name << ":\n  " << states.after.describe();
  states.hasBehind = op.behind && mode == Mode::Shared;
  if (states.hasBehind) {
    restore();
    const Outcome behind = runChild(op, mode, level, nullptr, 0, Afterwards::Retry, true, true, &states);
    ASSERT_TRUE(behind.done && behind.behindDone) << op.name << " with another user failed without a fault";
    states.afterBehind = behind.final;
    ASSERT_EQ(states.afterBehind.misorderedTag(), "") << op.name << ":\n  " << states.afterBehind.describe();
  }
  std::string counted;
  for (int kind = 0; kind < kCallKinds; ++kind)
    counted += std::string(" ") + callName(Call(kind)) + "=" + std::to_string(states.counts[kind]);
  std::printf("%s, %s, %s, %s:%s\n", op.name, format_.name, modeName(mode), levelName(level), counted.c_str());
  // MXE_STEP_FAILURE_CASE="write EIO#15" runs that case alone, to look into it.
  const char* only = std::getenv("MXE_STEP_FAILURE_CASE");
  const auto runCase = [&](const Fault& fault, int n, Afterwards afterwards) {
    if (only && std::string(fault.name) + "#" + std::to_string(n) != only) return;
    restore();
    const auto caseStarted = std::chrono::steady_clock::now();
    const Outcome got = runChild(op, mode, level, &fault, n, afterwards, states.hasBehind && fault.held == HeldLock::None,
                                 false, nullptr);
    if (!got.noCase) ++cases_;
    judge(op, mode, level, fault, n, afterwards, got, states);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - caseStarted).count();
    if (took > 0.5) std::printf("  %s, %s #%d took %.1f s\n", modeName(mode), fault.name, n, took);
  };
  for (const Fault& fault : kFaults) {
    const int count = states.counts[int(fault.call)];
    const auto known = [&](int n) {
      for (const KnownOpen& k : open)
        if (matches(k.operation, op.name) && matches(k.format, format_.name) && matches(k.mode, modeName(mode)) &&
            matches(k.fault, fault.name) && inSteps(k, n, count))
          return true;
      return false;
    };
    const bool efbig = fault.error == EFBIG;
    if (efbig && !fullRun()) continue;
    // The second commit level takes the faults its writes, syncs, reads and
    // releases meet: the full level reads and syncs where the normal one
    // does not.
    if (secondLevel && !fullRun() && fault.call != Call::Write && fault.call != Call::Sync &&
        fault.call != Call::Read && fault.call != Call::Unlock)
      continue;
    if (op.readsOnly && (fault.call != Call::Read || fault.kill)) continue;
    const std::vector<int> steps = stepsToFail(count, fault, secondLevel, op.readsOnly);
    for (size_t i = 0; i < steps.size(); ++i) {
      const int n = steps[i];
      if (known(n) && !runKnownOpen()) {
        ++skipped_;
        continue;
      }
      // A full disk and a file past its size limit alike: the bounded
      // run takes one or the other in turn.
      Fault failing = fault;
      if (!fullRun() && fault.error == ENOSPC && fault.call == Call::Write && n % 2 == 0) {
        failing.error = EFBIG;
        failing.name = "write EFBIG on";
      }
      runCase(failing, n, afterwardsAt(i + size_t(n)));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // Another user holds each lock past the time-out: shared tables only, and
  // in the bounded run at the operation's own commit level.
  if (mode != Mode::Shared || (secondLevel && !fullRun()) || op.readsOnly) return;
  for (size_t i = 0; i < std::size(kHeld); ++i) {
    runCase(kHeld[i], 0, i % 2 == 0 ? Afterwards::Redo : Afterwards::Retry);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace mxe7_test
