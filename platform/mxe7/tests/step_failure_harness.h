// The step-failing test's machinery: an operation of the engine run in a
// child process with the Nth system call of a kind failing (or the process
// killed before its Nth write), every N up to what the operation makes,
// and the table judged after each run against the table before and after
// a run that met no fault.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "failing_calls.h"
#include "step_failure_state.h"

namespace mxe7_test {

enum class Mode { Shared, Exclusive, Sql };
const char* modeName(Mode mode);

// A lock another process holds past the operation's lock time-out.
enum class HeldLock { None, Record, Header, File, Index, Memo };

// A way a system call goes wrong, or another user holds what the
// operation needs.
struct Fault {
  const char* name;
  Call call;
  int error;        // errno of the failing call (0 for a kill or a short call)
  bool fromThenOn;  // every call from the Nth on fails (a full disk stays full)
  bool kill;        // the process dies before the Nth call instead
  bool shortened = false;            // the Nth call moves only part of its bytes
  HeldLock held = HeldLock::None;    // no call fails: this lock is held
};

// What the program does after a failed operation, once the fault is gone:
// it commits again (the operation's retry), it does the operation again
// from its start (prepare and act: a move, a new append, the relative
// change read afresh), or it tries nothing and closes the table, with the
// fault gone or still there (a disk that stays full through the close).
// Or, where the commit was what failed, it commits again while the commit
// fails, three times at the most, and only then does its retry: a commit
// that says it stored the change must have stored it.
enum class Afterwards { Retry, Redo, NoRetry, FaultThroughClose, CommitAgain };

// What an operation's steps may use: the table, its folder, and the other
// user who appends behind it.
struct StepContext {
  std::filesystem::path table;
  int16_t type = 0;
  Mode mode = Mode::Exclusive;
  // Lets another user append a record now, and waits until it has (nothing
  // where no one appends behind); false when that user could not.
  std::function<bool()> behind;
  // What the operation keeps between its steps (an SQL library and query).
  std::function<bool(const std::string&)> exec;
  bool appended = false;
  // A failure the caller was told of other than by the engine's reports:
  // an SQL statement's error text.
  std::string failureText;
  // The operation's last step was a commit, and it failed.
  bool commitFailed = false;
};

struct Operation {
  const char* name;
  std::vector<Mode> modes;
  // Files are replaced whole by the operation: a failed one is looked at
  // closed and retried in a new open, as a program would do it.
  bool reopenToRetry = false;
  bool behind = false;      // another user appends behind it in shared mode
  bool idempotent = true;   // running it twice is running it once
  const char* copy = "";    // the file it makes beside the table
  std::function<bool(StepContext&)> prepare;  // not counted: positions, locks, loads
  std::function<bool(StepContext&)> act;      // the counted steps; true: done
  std::function<bool(StepContext&)> retry;    // in the same session once the fault is gone (null: act)
  // Done again from its start by a program (null: prepare, then act).
  std::function<bool(StepContext&)> redo;
  // A failure may leave the table as after the operation, said in its
  // report: a pack whose memo copy failed packs the records and keeps the
  // memo file as it was, every memo readable. A shared commit whose index
  // file could not be finished once the record was in (the change counter,
  // the write's mark taken out) has landed whole and says so by failing:
  // its mark stays in the index file, and the commit tried again finishes it.
  bool mayLandFailing = false;
  // Its index file changes: an independent reader of CDX files lists each
  // tag after every case, a kill's leftovers too, as the engine walks it.
  bool listTags = false;
  // The commit level its area is opened with: the full one syncs where
  // the normal one only orders its writes.
  int16_t commit = ZR_COMMIT_NORMAL;
  // A record write: it runs at the normal and at the full commit level.
  bool bothLevels = false;
  // The record a held record lock holds: 0 the next record an append takes.
  int32_t heldRecord = 0;
  // The table's password, where the operation works on a protected table:
  // every look at the table reads it with the password set.
  const char* password = nullptr;
  // What a run that succeeded (or whose retry did) must show in the table's
  // bytes beyond what the records read: "" when it does, else why not.
  std::function<std::string(const std::filesystem::path& table)> landedCheck;
  // The operation is about the reads its pages need: each of its reads
  // fails in turn, in the bounded run too, and no other kind of call (the
  // same steps' other calls are another operation's).
  bool readsOnly = false;
};

// Cases of the default run that are left out until the mend of another
// branch is in: which ones, and why.
struct KnownOpen {
  const char* operation;
  const char* format;  // "*": every format
  const char* mode;    // "*": every mode
  const char* fault;   // a fault's name, "*": every fault
  const char* reason;
  // Only the cases failing the operation's calls firstStep to lastStep (-1:
  // its last call); 0 and 0: every case.
  int firstStep = 0, lastStep = 0;
};

struct HarnessTable {
  const char* name;  // "cdx", "zmt", "dbt"
  int16_t type;
  const char* memoExt;
};

class StepFailureHarness {
 public:
  StepFailureHarness(const std::filesystem::path& folder, const HarnessTable& format, ReportsSeen reports);
  // Runs every case of `op`; each fault found is a failed expectation.
  void run(const Operation& op, const std::vector<KnownOpen>& open);

 private:
  struct States;
  struct Outcome;
  void createPristine();
  void restore();
  Outcome runChild(const Operation& op, Mode mode, int16_t level, const Fault* fault, int n, Afterwards afterwards,
                   bool withBehind, bool reference, States* fill);
  void judge(const Operation& op, Mode mode, int16_t level, const Fault& fault, int n, Afterwards afterwards,
             const Outcome& got, const States& states);
  // Runs the faults of every kind on `op` in `mode` at commit level `level`.
  void runFaults(const Operation& op, Mode mode, int16_t level, const std::vector<KnownOpen>& open);
  bool rebuild();
  // Opens the table as the harness looks at it: with the operation's password.
  void usePassword() const;
  bool recover(const Operation& op, Mode mode, int16_t level, const TableState& left, const TableState& after,
               std::string& why);
  TableState read(Mode mode) const;
  void keepForOracle(const TableState& state, const std::string& label, bool listTags);
  // The independent CDX reader's records of each of `c`'s tags against the engine's walks.
  struct OracleCase;
  void checkTagLists(const OracleCase& c);
  void checkOracle();

  std::filesystem::path folder_, pristine_, work_, oracle_;
  HarnessTable format_;
  ReportsSeen reports_;
  std::filesystem::path copy_;
  const char* password_ = nullptr;
  struct OracleCase {
    std::string table, lines;  // the table, the engine's lines (the case's label first)
    std::vector<StateTag> tags;  // the tags to list, where the operation asks for it
  };
  std::vector<OracleCase> oracleCases_;
  int cases_ = 0, skipped_ = 0;
};

}  // namespace mxe7_test
