// Every write operation of the engine with each of its system calls failing
// in turn (writes, reads, space reservations, cuts, moves, syncs, lock takes
// and releases, writes and reads cut short), killed before each of its
// writes, and beside another user who holds each of its locks past the
// time-out: record commits with memos and keys, a relative change, appends
// blank and copied, deletes and recalls, pack, zap, reindex, tag creation
// and replacement, copies to a table and to a text file, appends from
// another table, and SQL INSERT, UPDATE and DELETE, on CDX+FPT, NZR+ZMT and
// NZR+DBT tables, shared and exclusive, record writes at the normal and the
// full commit level, with another user appending behind commits and
// appends. After a failure the operation reported it and the table is as it
// was (or the next open reports it), and nothing of it lands later; the
// program then commits again, does the operation again from its start, or
// only closes the table (with the fault gone, or still there), and the
// table ends as after one run without fault. After a kill the table is as
// before or after, or the next open reports it, and the operation run again
// succeeds. The next open and dbfread read the same records. The default
// run tries a bounded set of steps for each kind of call;
// MXE_STEP_FAILURE_ALL=1 tries every one.
#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "mxesql7.h"
#include "os/library.h"
#include "step_failure_harness.h"

namespace mxe7_test {
namespace {

constexpr HarnessTable kTables[] = {{"cdx", ZR_TABLE_FOX, ".fpt"},
                                    {"zmt", ZR_TABLE_NZR, ".zmt"},
                                    {"dbt", ZR_TABLE_NZR_DBT, ".dbt"}};

const std::vector<Mode> kBothModes = {Mode::Shared, Mode::Exclusive};
const std::vector<Mode> kExclusive = {Mode::Exclusive};

// Takes the record and stands on it, as a program changing it does.
bool standOn(StepContext& c, int32_t record) {
  if (c.mode == Mode::Shared && zr_Rlock(record) == 0) return false;
  return zr_Go(record) != 0;
}

bool commitNameAndNote(StepContext& c, const char* name, const std::string& note) {
  return zr_PutString("NAME", name) != 0 && zr_PutMemo("NOTE", note.c_str()) != 0 && c.behind() &&
         zr_Commit() != 0;
}

// The SQL library over the table's folder, its query prepared.
struct SqlSession {
  os::Library library;
  dll_sql_ExecSQL_fn exec = nullptr;
  int32_t query = 0;
};
SqlSession* gSql = nullptr;

bool prepareSql(StepContext& c) {
  gSql = new SqlSession;  // lives until the child ends
  gSql->library = os::Library::open(binFolder() / "libmxesql7.so");
  auto prepare = gSql->library.function<dll_sql_Prepare_fn>("dll_sql_Prepare");
  gSql->exec = gSql->library.function<dll_sql_ExecSQL_fn>("dll_sql_ExecSQL");
  char out[512];
  return prepare && gSql->exec &&
         prepare(&gSql->query, c.type, "", 0, c.table.parent_path().c_str(), "", 0, 1, 64, nullptr, nullptr, 0, 0,
                 ZR_COMMIT_NORMAL, out, sizeof out) == 0;
}

// The statement's error reaches its caller as text: a lock the engine could
// not have is reported by the statement, not by the engine.
bool execSql(StepContext& c, const char* statement) {
  char out[512] = "";
  const bool done = gSql->exec(gSql->query, statement, nullptr, 0, out, sizeof out) == 0;
  if (!done) c.failureText = out;
  return done;
}

std::vector<Operation> operations() {
  std::vector<Operation> ops;
  ops.push_back({"commit", kBothModes, false, true, true, "", [](StepContext& c) { return standOn(c, 5); },
                 [](StepContext& c) {
                   return commitNameAndNote(c, "CHANGED", "a new note, longer than the old one: " +
                                                              std::string(900, 'n'));
                 },
                 nullptr});
  ops.back().bothLevels = true;
  ops.push_back({"commit shorter memo", kBothModes, false, true, true, "", [](StepContext& c) { return standOn(c, 8); },
                 [](StepContext& c) { return commitNameAndNote(c, "SHORTER", "a short new note"); },
                 nullptr});
  ops.back().bothLevels = true;
  // A record leaves the FOR tag HIGH (NAME >= 'M'): its old key goes out of it.
  ops.push_back({"commit out of a for tag", kBothModes, false, false, true, "",
                 [](StepContext& c) { return standOn(c, 2); },
                 [](StepContext& c) { return commitNameAndNote(c, "CHANGED", "leaves the tag"); }, nullptr});
  // Done again, the change is read afresh: a failed one that landed after
  // all would be counted twice.
  ops.push_back({"relative change", kBothModes, false, false, false, "", [](StepContext& c) { return standOn(c, 5); },
                 [](StepContext&) {
                   zr_PutLong("ID", zr_GetLong("ID") + 30);
                   return zr_Commit() != 0;
                 },
                 [](StepContext&) { return zr_Commit() != 0; }});
  ops.back().bothLevels = true;
  ops.push_back({"append", kBothModes, false, true, false, "", nullptr,
                 [](StepContext& c) {
                   if (zr_AppendBlank() <= 0) return false;
                   c.appended = true;
                   zr_PutLong("ID", 90);
                   return commitNameAndNote(c, "APPENDED", "the note of the appended record");
                 },
                 [](StepContext& c) {
                   // A new record whose first commit failed was taken back:
                   // the area stands past the end, and the program appends again.
                   if (!c.appended || zr_Eof() != 0) {
                     if (zr_AppendBlank() <= 0) return false;
                     c.appended = true;
                     zr_PutLong("ID", 90);
                     zr_PutString("NAME", "APPENDED");
                     zr_PutMemo("NOTE", "the note of the appended record");
                   }
                   return zr_Commit() != 0;
                 }});
  ops.back().bothLevels = true;
  ops.back().redo = [](StepContext& c) {
    if (zr_AppendBlank() <= 0) return false;
    zr_PutLong("ID", 90);
    return commitNameAndNote(c, "APPENDED", "the note of the appended record");
  };
  // A copy of record 5 appended as a whole (its keys with it).
  ops.push_back({"copy append", kBothModes, false, false, false, "", [](StepContext&) { return zr_Go(5) != 0; },
                 [](StepContext&) { return zr_Append() > 0 && zr_Commit() != 0; },
                 [](StepContext&) { return zr_Go(5) != 0 && zr_Append() > 0 && zr_Commit() != 0; }});
  ops.back().bothLevels = true;
  ops.back().redo = [](StepContext&) { return zr_Go(5) != 0 && zr_Append() > 0 && zr_Commit() != 0; };
  ops.push_back({"delete", kBothModes, false, false, true, "", [](StepContext& c) { return standOn(c, 6); },
                 [](StepContext&) { return zr_Delete() != 0 && zr_Commit() != 0; }, nullptr});
  ops.back().bothLevels = true;
  ops.push_back({"recall", kBothModes, false, false, true, "", [](StepContext& c) { return standOn(c, 4); },
                 [](StepContext&) { return zr_Recall() != 0 && zr_Commit() != 0; }, nullptr});
  ops.push_back({"pack", kExclusive, true, false, true, "", nullptr, [](StepContext&) { return zr_Pack() != 0; },
                 nullptr});
  ops.back().mayLandFailing = true;
  ops.push_back({"zap", kExclusive, true, false, true, "", nullptr, [](StepContext&) { return zr_Zap() != 0; },
                 nullptr});
  // A zap whose index files' marks could not be cleared after its files
  // moved has emptied the table, and says the rebuild failed.
  ops.back().mayLandFailing = true;
  ops.push_back({"reindex", kExclusive, true, false, true, "", nullptr,
                 [](StepContext&) { return zr_Reindex() != 0; }, nullptr});
  ops.push_back({"tag creation", kExclusive, true, false, true, "", nullptr,
                 [](StepContext&) { return zr_IndexTag(nullptr, "NAMEID", "NAME+STR(ID,8)", 0, 0, nullptr) > 0; },
                 nullptr});
  ops.back().listTags = true;
  // The full commit level syncs a new tag's pages before the directory
  // names them: a kill before that sync, and a sync that fails.
  ops.push_back({"tag creation at full commit", kExclusive, true, false, true, "", nullptr,
                 [](StepContext&) { return zr_IndexTag(nullptr, "NAMEID", "NAME+STR(ID,8)", 0, 0, nullptr) > 0; },
                 nullptr});
  ops.back().listTags = true;
  ops.back().commit = ZR_COMMIT_FULL;
  ops.push_back({"tag replacement", kExclusive, true, false, true, "", nullptr,
                 [](StepContext&) { return zr_IndexTag(nullptr, "NAME", "ID", 0, 1, nullptr) > 0; }, nullptr});
  ops.back().listTags = true;
  ops.push_back({"copy to a table", kBothModes, true, false, true, "copy.dbf", nullptr,
                 [](StepContext& c) { return zr_CopyFile((c.table.parent_path() / "copy.dbf").c_str()) != 0; },
                 nullptr});
  ops.push_back({"copy to a text", kBothModes, true, false, true, "copy.txt", nullptr,
                 [](StepContext& c) {
                   return zr_CopyFileText((c.table.parent_path() / "copy.txt").c_str(), 21) != 0;
                 },
                 nullptr});
  ops.push_back({"append from a table", kBothModes, true, false, false, "", nullptr,
                 [](StepContext& c) {
                   return zr_AppendFrom((c.table.parent_path() / "src.dbf").c_str(), c.type, nullptr) != 0;
                 },
                 nullptr});
  ops.push_back({"sql insert", {Mode::Sql}, true, false, false, "", prepareSql,
                 [](StepContext& c) {
                   return execSql(c, "INSERT INTO t (ID, NAME, NOTE) VALUES (60, 'INSERTED', 'an inserted note')");
                 },
                 nullptr});
  // A statement holds the table's file lock and writes the index pages of
  // the records it changed when it lets the lock go: where the disk
  // refuses them then, it fails with its records in, and their keys follow
  // with the close (the README says so).
  ops.push_back({"sql update", {Mode::Sql}, false, false, true, "", prepareSql,
                 [](StepContext& c) {
                   return execSql(c, "UPDATE t SET NAME = 'UPDATED', NOTE = 'an updated note' WHERE ID = 5");
                 },
                 nullptr});
  ops.back().mayLandFailing = true;
  ops.push_back({"sql delete", {Mode::Sql}, false, false, true, "", prepareSql,
                 [](StepContext& c) { return execSql(c, "DELETE FROM t WHERE ID = 6"); }, nullptr});
  ops.back().mayLandFailing = true;
  return ops;
}

// Cases this test finds that are left out of the default run, each with
// its reason; they run with MXE_STEP_FAILURE_OPEN=1.
const std::vector<KnownOpen> kKnownOpen = {};

struct Param {
  std::string operation;
  size_t table;
};

void PrintTo(const Param& p, std::ostream* out) { *out << p.operation << " on " << kTables[p.table].name; }

class EngineStepFailure : public EngineTest, public ::testing::WithParamInterface<Param> {};

TEST_P(EngineStepFailure, EachStepFailingOrKilledLeavesTheTableWholeAndARetrySucceeds) {
  const HarnessTable& table = kTables[GetParam().table];
  requireDriver(table.type);
  if (IsSkipped()) return;
  for (const Operation& op : operations()) {
    if (GetParam().operation != op.name) continue;
    StepFailureHarness harness(folder(), table,
                               ReportsSeen{[this] { clearReports(); }, [this] { return reports(); }});
    harness.run(op, kKnownOpen);
  }
}

std::vector<Param> params() {
  std::vector<Param> out;
  for (const Operation& op : operations())
    for (size_t t = 0; t < std::size(kTables); ++t) out.push_back({op.name, t});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Operations, EngineStepFailure, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                           std::string name;
                           for (char ch : info.param.operation)
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name + "_" + kTables[info.param.table].name;
                         });

}  // namespace
}  // namespace mxe7_test
