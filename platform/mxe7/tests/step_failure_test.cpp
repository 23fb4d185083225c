// Every write operation of the engine with each of its system calls failing
// in turn (writes, reads, space reservations, cuts, moves, syncs, lock takes
// and releases, writes and reads cut short), killed before each of its
// writes, and beside another user who holds each of its locks past the
// time-out: record commits with memos and keys, a relative change, appends
// blank and copied, deletes and recalls, pack, zap, reindex, tag creation
// and replacement, copies to a table and to a text file, appends from
// another table, SQL INSERT, UPDATE and DELETE, and the tag changes of a
// shared table's second index file (creation, also where it splits the
// tag directory or the directory is split already, redefinition, a rebuild
// as defined, deletion), a single-tag index file made anew in its place, a
// pack of a table with a tag keyed on a memo, and commits out of an NZR
// FOR tag and into a unique tag with each of their reads failing in turn,
// on CDX+FPT, NZR+ZMT and NZR+DBT tables, shared
// and exclusive, record writes at the normal and the full commit level,
// with another user appending behind commits and appends. After a failure
// the operation reported it and the table is as it was (or the next open
// reports it), and nothing of it lands later; the program then commits
// again, does the operation again from its start, or only closes the table
// (with the fault gone, or still there), and the table ends as after one
// run without fault. After a kill the table is as before or after, or the
// next open reports it, and the operation run again succeeds. The next
// open and dbfread read the same records. The default run tries a bounded
// set of steps for each kind of call; MXE_STEP_FAILURE_ALL=1 tries every
// one.
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "mxesql7.h"
#include "os/endian.h"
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

// The program's commit: where it fails, the program may commit again.
bool commit(StepContext& c) {
  c.commitFailed = zr_Commit() == 0;
  return !c.commitFailed;
}

bool commitNameAndNote(StepContext& c, const char* name, const std::string& note) {
  return zr_PutString("NAME", name) != 0 && zr_PutMemo("NOTE", note.c_str()) != 0 && c.behind() && commit(c);
}

// Every record's mark in the table file says scrambled ("E", "D"), or
// plain (" ", "*"): a conversion that says it is done converted them all.
std::string everyRecordMarked(const std::filesystem::path& table, bool scrambled) {
  const std::vector<uint8_t> bytes = readFile(table);
  if (bytes.size() < 32) return "the table cannot be read";
  const size_t count = os::load_le32(&bytes[4]), header = os::load_le16(&bytes[8]), length = os::load_le16(&bytes[10]);
  for (size_t r = 0; r < count && header + (r + 1) * length <= bytes.size(); ++r) {
    const uint8_t mark = bytes[header + r * length];
    const bool isScrambled = mark == 'E' || mark == 'D';
    if (isScrambled != scrambled)
      return "record " + std::to_string(r + 1) + " is marked '" + char(mark) + "' after the conversion";
  }
  return "";
}

constexpr const char* kPassword = "geheim";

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

// The tag changes of a second index file (a deletion on a table held alone,
// as a shared table deletes none): the table's own index file is
// opened beside a copy of the table (u.dbf, the same records), whose work
// area it is not the production index of, so that its tags change the way
// a file opened with zr_IndexOpen changes them; the table judged after each
// case, opened with it as its own, shows what became of them.
const char* indexExtOf(int16_t type) { return type == ZR_TABLE_FOX ? ".cdx" : ".nzr"; }

bool openBesideCopy(StepContext& c) {
  const std::filesystem::path copy = c.table.parent_path() / "u.dbf";
  const std::filesystem::path index = std::filesystem::path(c.table).replace_extension(indexExtOf(c.type));
  zr_CloseAll();
  if (zr_UseEx(copy.c_str(), "U", c.mode == Mode::Shared ? ZR_OPEN_SHARED : ZR_OPEN_EXCLUSIVE, c.type,
               ZR_COMMIT_NORMAL) <= 0)
    return false;
  return zr_IndexOpen(index.c_str()) != 0;
}

bool changeTag(StepContext& c, const char* tag, const char* key, const char* condition = nullptr) {
  const std::filesystem::path index = std::filesystem::path(c.table).replace_extension(indexExtOf(c.type));
  return zr_IndexTag(index.c_str(), tag, key, 0, 0, condition) > 0;
}

// Names that share no more than a letter or two, so that a directory leaf
// takes few of them (about forty).
std::string spreadName(int i) {
  std::string name;
  for (unsigned x = unsigned(i + 1) * 2654435761u; name.size() < 10; x = x * 1103515245u + 12345u)
    name += char('A' + (x >> 16) % 26);
  return name;
}

// Copies the pristine table to u.dbf beside it. `directory`: first fills
// the CDX file's tag directory with tags of the keys the judge knows, up to
// a leaf that the next tag splits (`Directory::Full`) or past its split.
enum class Directory { AsItIs, Full, Split };
void prepareBesideCopy(const std::filesystem::path& pristine, const HarnessTable& format, Directory directory) {
  const std::filesystem::path table = pristine / "t.dbf", index = pristine / (std::string("t") + indexExtOf(format.type));
  if (directory != Directory::AsItIs) {
    ASSERT_GT(zr_UseEx(table.c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_NORMAL), 0);
    const char* keys[] = {"ID", "NAME", "NAME+STR(ID,8)"};
    std::vector<uint8_t> full;
    for (int i = 0; i < 200; ++i) {
      const std::vector<uint8_t> before = readFile(index);
      ASSERT_GT(zr_IndexTag(nullptr, spreadName(i).c_str(), keys[i % 3], 0, 0, i % 2 ? "NAME >= 'M'" : nullptr), 0);
      // The directory's root leaves its first leaf once it splits.
      const std::vector<uint8_t> after = readFile(index);
      if (os::load_le32(after.data()) == os::load_le32(before.data())) continue;
      full = before;
      break;
    }
    ASSERT_NE(zr_Close(), 0);
    ASSERT_FALSE(full.empty()) << "the directory never split";
    if (directory == Directory::Full) writeFile(index, full);
  }
  std::filesystem::copy_file(table, pristine / "u.dbf");
  std::filesystem::copy_file(std::filesystem::path(table).replace_extension(format.memoExt),
                             pristine / (std::string("u") + format.memoExt));
}

// Which operations work on the second index file, and how it stands first.
struct SecondFile {
  const char* operation;
  Directory directory;
  bool cdxOnly;  // NZR files hold no directory tree and delete no tag
};
const SecondFile kSecondFile[] = {
    {"second file: tag creation", Directory::AsItIs, false},
    {"second file: tag creation splitting the directory", Directory::Full, true},
    {"second file: tag creation beside a split directory", Directory::Split, true},
    {"second file: tag redefinition", Directory::AsItIs, false},
    {"second file: tag rebuild as defined", Directory::AsItIs, false},
    {"second file: tag redefinition beside a split directory", Directory::Split, true},
    {"second file: tag deletion", Directory::AsItIs, true},
    {"second file: tag deletion from a split directory", Directory::Split, true},
};

const SecondFile* secondFileOf(const std::string& operation) {
  for (const SecondFile& s : kSecondFile)
    if (operation == s.operation) return &s;
  return nullptr;
}

// What the pristine table lacks for some operations, and the formats they
// run on: a single-tag index file beside it (the CDX driver's alone), a
// tag keyed on a memo, a unique tag.
enum class Formats { All, Cdx, Nzr };
struct PristineAddition {
  const char* operation;
  Formats formats;
  const char* tag;  // a tag of the table's own index file, or the single-tag file's name
  const char* key;
  int16_t unique;
};
const PristineAddition kAdditions[] = {
    {"tag creation into a single-tag file", Formats::Cdx, "x.idx", "NAME", 0},
    {"pack of a memo-keyed table", Formats::All, "NOTEKEY", "LEFT(NOTE,12)", 0},
    {"commit out of a for tag, each read", Formats::Nzr, nullptr, nullptr, 0},
    {"commit into a unique tag, each read", Formats::Nzr, "UNAME", "NAME", 1},
};

const PristineAddition* additionOf(const std::string& operation) {
  for (const PristineAddition& a : kAdditions)
    if (operation == a.operation) return &a;
  return nullptr;
}

bool runsOn(const PristineAddition& a, int16_t type) {
  return a.formats == Formats::All || (a.formats == Formats::Cdx) == (type == ZR_TABLE_FOX);
}

void addToPristine(const std::filesystem::path& pristine, const HarnessTable& format, const PristineAddition& a) {
  if (!a.tag) return;
  ASSERT_GT(zr_UseEx((pristine / "t.dbf").c_str(), "T", ZR_OPEN_EXCLUSIVE, format.type, ZR_COMMIT_NORMAL), 0);
  const std::string tag = a.tag;
  if (tag.find('.') != std::string::npos) {
    ASSERT_GT(zr_Index((pristine / tag).c_str(), a.key, a.unique, 0, nullptr), 0);
  } else {
    ASSERT_GT(zr_IndexTag(nullptr, a.tag, a.key, a.unique, 0, nullptr), 0);
  }
  ASSERT_NE(zr_Close(), 0);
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
                 [](StepContext& c) {
                   zr_PutLong("ID", zr_GetLong("ID") + 30);
                   return commit(c);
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
                 [](StepContext& c) { return zr_Append() > 0 && commit(c); },
                 [](StepContext&) { return zr_Go(5) != 0 && zr_Append() > 0 && zr_Commit() != 0; }});
  ops.back().bothLevels = true;
  ops.back().redo = [](StepContext&) { return zr_Go(5) != 0 && zr_Append() > 0 && zr_Commit() != 0; };
  ops.push_back({"delete", kBothModes, false, false, true, "", [](StepContext& c) { return standOn(c, 6); },
                 [](StepContext& c) { return zr_Delete() != 0 && commit(c); }, nullptr});
  ops.back().bothLevels = true;
  ops.push_back({"recall", kBothModes, false, false, true, "", [](StepContext& c) { return standOn(c, 4); },
                 [](StepContext& c) { return zr_Recall() != 0 && commit(c); }, nullptr});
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
  // A text file read in lands whole or not at all, on a shared table too:
  // done again after a failure, each line is stored once.
  for (const auto& [name, file, kind] : {std::tuple{"append from a delimited text", "src.txt", int16_t{21}},
                                         std::tuple{"append from an sdf text", "src.sdf", int16_t{22}}}) {
    const std::string source = file;
    const int16_t textKind = kind;
    ops.push_back({name, kBothModes, true, false, false, "", nullptr,
                   [source, textKind](StepContext& c) {
                     return zr_AppendFrom((c.table.parent_path() / source).c_str(), textKind, nullptr) != 0;
                   },
                   nullptr});
  }
  // The whole table converted to and from its password: each record and
  // memo once, every one readable under the one password whatever step
  // failed or was cut, and the conversion done again finishes it. The
  // table is closed within the operation: a table held alone writes its
  // cached blocks there, in an order a cut must not make unreadable.
  ops.push_back({"encryption", kBothModes, true, false, true, "", [](StepContext&) { return zr_SetPassword(kPassword) != 0; },
                 [](StepContext&) { return zr_DbfEncrypt() != 0 && zr_Close() != 0; }, nullptr});
  ops.back().password = kPassword;
  ops.back().bothLevels = true;
  ops.back().landedCheck = [](const std::filesystem::path& table) { return everyRecordMarked(table, true); };
  ops.push_back({"decryption", kBothModes, true, false, true, "",
                 [](StepContext&) { return zr_SetPassword(kPassword) != 0 && zr_DbfEncrypt() != 0; },
                 [](StepContext&) { return zr_DbfDecrypt() != 0 && zr_Close() != 0; }, nullptr});
  ops.back().password = kPassword;
  ops.back().bothLevels = true;
  ops.back().landedCheck = [](const std::filesystem::path& table) { return everyRecordMarked(table, false); };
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
  // A program does a statement again through the query it has: one whose
  // index pages the disk refused keeps the index file's lock for its work
  // area's next write, which another query of the program would wait for.
  for (Operation& op : ops)
    if (op.modes.front() == Mode::Sql) op.redo = op.act;
  const std::vector<Mode> shared = {Mode::Shared};
  auto beside = [&](const char* name, bool listTags, std::function<bool(StepContext&)> act) {
    // A shared table deletes no tag (750): a deletion is a table's held alone.
    const bool deletion = std::string(name).find("deletion") != std::string::npos;
    ops.push_back({name, deletion ? kExclusive : shared, true, false, true, "", openBesideCopy, std::move(act), nullptr});
    ops.back().listTags = listTags;
  };
  beside("second file: tag creation", true, [](StepContext& c) { return changeTag(c, "NAMEID", "NAME+STR(ID,8)"); });
  beside("second file: tag creation splitting the directory", false,
         [](StepContext& c) { return changeTag(c, "NAMEID", "NAME+STR(ID,8)"); });
  beside("second file: tag creation beside a split directory", false,
         [](StepContext& c) { return changeTag(c, "NAMEID", "NAME+STR(ID,8)", "NAME >= 'M'"); });
  beside("second file: tag redefinition", true, [](StepContext& c) { return changeTag(c, "NAME", "NAME+STR(ID,8)"); });
  beside("second file: tag rebuild as defined", true, [](StepContext& c) { return changeTag(c, "NAME", "NAME"); });
  beside("second file: tag redefinition beside a split directory", false,
         [](StepContext& c) { return changeTag(c, "HIGH", "NAME", "NAME >= 'M'"); });
  beside("second file: tag deletion", true, [](StepContext&) { return zr_TagDelete("HIGH") != 0; });
  beside("second file: tag deletion from a split directory", false,
         [](StepContext&) { return zr_TagDelete("NAME") != 0; });
  // Tags of a single-tag file, keyed on a memo, or that need not hold every
  // record (kAdditions gives the pristine table what each needs): the
  // single-tag file made anew in its place, its bytes judged as the
  // operation's copy; a pack whose rebuild reads the memos of the records
  // it keeps; and commits that take a record out of an NZR FOR tag or move
  // its key in a unique one, each read of their pages failing in turn.
  ops.push_back({"tag creation into a single-tag file", kBothModes, true, false, true, "x.idx", nullptr,
                 [](StepContext& c) {
                   return zr_Index((c.table.parent_path() / "x.idx").c_str(), "NAME+STR(ID,8)", 0, 0, nullptr) > 0;
                 },
                 nullptr});
  ops.push_back({"pack of a memo-keyed table", kExclusive, true, false, true, "", nullptr,
                 [](StepContext&) { return zr_Pack() != 0; }, nullptr});
  ops.back().mayLandFailing = true;  // as the pack's: its memo copy failed, the memo file kept
  // The name alone changes: the commit's reads are the record's and the tags' pages.
  ops.push_back({"commit out of a for tag, each read", {Mode::Shared}, false, false, true, "",
                 [](StepContext& c) { return standOn(c, 2); },
                 [](StepContext&) { return zr_PutString("NAME", "CHANGED") != 0 && zr_Commit() != 0; }, nullptr});
  ops.back().readsOnly = true;
  ops.push_back({"commit into a unique tag, each read", {Mode::Shared}, false, false, true, "",
                 [](StepContext& c) { return standOn(c, 3); },
                 [](StepContext&) { return zr_PutString("NAME", "AUNIQUE") != 0 && zr_Commit() != 0; }, nullptr});
  ops.back().readsOnly = true;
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
    if (const SecondFile* second = secondFileOf(op.name)) {
      prepareBesideCopy(folder() / "pristine", table, second->directory);
      if (HasFatalFailure()) return;
    }
    if (const PristineAddition* addition = additionOf(op.name)) {
      addToPristine(folder() / "pristine", table, *addition);
      if (HasFatalFailure()) return;
    }
    harness.run(op, kKnownOpen);
  }
}

std::vector<Param> params() {
  std::vector<Param> out;
  for (const Operation& op : operations())
    for (size_t t = 0; t < std::size(kTables); ++t) {
      const SecondFile* second = secondFileOf(op.name);
      if (second && second->cdxOnly && kTables[t].type != ZR_TABLE_FOX) continue;
      const PristineAddition* addition = additionOf(op.name);
      if (addition && !runsOn(*addition, kTables[t].type)) continue;
      out.push_back({op.name, t});
    }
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
