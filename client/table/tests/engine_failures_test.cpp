// What the engine refuses reaches the program through the table component,
// on a local table and through the stand-in server alike: a write, commit or maintenance step the engine
// refused raises the component's error with the engine's report, and is
// never reported as done. The failures are real ones: renames that fail
// (this program's rename() stands in front of the system's, for the engine
// and for the stand-in server, which runs in this process), a file-size
// limit in a child process, and records stored scrambled while the table's
// password is not set.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_failures_fixture.h"

namespace vantor_test {
namespace {

using mxe7_test::Call;
using mxe7_test::failCalls;
using mxe7_test::stopFailing;

std::vector<uint8_t> bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The renames of a pack or zap: its note, the table, the memo file, then
// the rebuilt index file; a rebuild has the index file's only.
constexpr int kMemoFileRename = 3;
constexpr int kPackIndexRename = 4;
constexpr int kReindexRename = 1;

// Pack, zap and rebuilds whose new files could not all take their places,
// and a program that goes on with the table: the step raises with the
// engine's report; a seek stands on the record it names or fails; an edit
// and an append either raise or are in the table when it is opened again.
TEST_F(EngineFailures, AMaintenanceStepWhoseFilesCouldNotMoveInRaisesAndNoLaterWriteIsLostOrMisplaced) {
  const struct Case {
    const char* what;
    int rename;
    std::function<void(TVantorTable&)> step;
    const char* sought;  // a record the step keeps (after a zap, none)
  } cases[] = {
      {"pack, its memo file", kMemoFileRename, [](TVantorTable& t) { t.Pack(); }, "rec4"},
      {"pack, its index file", kPackIndexRename, [](TVantorTable& t) { t.Pack(); }, "rec4"},
      {"zap, its index file", kPackIndexRename, [](TVantorTable& t) { t.Zap(); }, "rec1"},
      {"rebuild, its index file", kReindexRename, [](TVantorTable& t) { t.Reindex(); }, "rec4"},
  };
  for (const Access access : kAccesses) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + nameOf(access));
      createNotes("notes.dbf");
      deleteRecord("notes.dbf", "rec3");
      TVantorTable& t = table(access, "notes.dbf", "NAME");
      failCalls(Call::Rename, c.rename);
      const std::string failure = raised([&] { c.step(t); });
      stopFailing(Call::Rename);
      EXPECT_NE(failure, "") << "the step was reported as done";
      EXPECT_NE(failure.find("System error"), std::string::npos) << "without the engine's report: " << failure;

      bool edited = false, appended = false, found = false;
      // A seek the engine cannot make (the area lost its orders) raises.
      raised([&] { found = t.Seek(c.sought); });
      if (found) {
        EXPECT_EQ(t.FieldByName("NAME").AsString(), c.sought) << "the seek stands on another record";
        edited = raised([&] {
                   t.Edit();
                   t.FieldByName("N").SetAsInteger(999);
                   t.Post();
                 }).empty();
        if (!edited) t.Cancel();
      }
      appended = raised([&] {
                   t.Append();
                   t.FieldByName("NAME").SetAsString("new1");
                   t.FieldByName("N").SetAsInteger(1000);
                   t.Post();
                 }).empty();
      if (!appended) t.Cancel();
      t.Close();

      const std::vector<std::string> records = stored("notes.dbf");
      const auto holds = [&](const std::string& prefix) {
        return std::count_if(records.begin(), records.end(), [&](const std::string& r) { return r.rfind(prefix, 0) == 0; });
      };
      EXPECT_EQ(holds(std::string(c.sought) + "=999"), edited ? 1 : 0) << "an edit reported as done is not stored";
      EXPECT_EQ(std::count_if(records.begin(), records.end(),
                              [](const std::string& r) { return r.find("=999 ") != std::string::npos; }),
                edited ? 1 : 0)
          << "an edit landed on another record";
      EXPECT_EQ(holds("new1=1000"), appended ? 1 : 0) << "an append reported as done is not stored";
      removeTable("notes");
    }
  }
}

// Records stored scrambled cannot be read without the table's password:
// the engine refuses to build keys from them or to pack them (850), and the
// component tells it. A tag that was not made leaves the index name as it was.
TEST_F(EngineFailures, StepsRefusedForLackOfThePasswordRaiseAndChangeNothing) {
  const struct Case {
    const char* what;
    std::function<void(TVantorTable&)> step;
  } cases[] = {
      {"rebuild", [](TVantorTable& t) { t.Reindex(); }},
      {"pack", [](TVantorTable& t) { t.Pack(); }},
      {"new tag", [](TVantorTable& t) { t.AddIndex("BYN", "N", {}); }},
  };
  for (const Access access : kAccesses) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + nameOf(access));
      createNotes("secret.dbf");
      ASSERT_GT(zr::zr_Use(path("secret.dbf").c_str(), "SCRAMBLE", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
      zr::zr_SetPassword("geheim");
      ASSERT_NE(zr::zr_DbfEncrypt(), 0);
      zr::zr_Close();
      deleteRecord("secret.dbf", "rec3");
      const std::vector<std::string> before = stored("secret.dbf");

      TVantorTable& t = table(access, "secret.dbf", "NAME");
      const std::string failure = raised([&] { c.step(t); });
      EXPECT_NE(failure.find("Password required"), std::string::npos) << "told: " << failure;
      EXPECT_EQ(t.IndexName(), "NAME") << "the index name names a tag that was not made";
      t.Close();
      EXPECT_EQ(stored("secret.dbf"), before);
      removeTable("secret");
    }
  }
}

// A mistyped password decodes every scrambled record into noise: the
// engine refuses to rebuild, pack, make a tag from, write or append to such
// a table (850) before a file changes, and the component raises it, a Post
// as much as a maintenance step.
TEST_F(EngineFailures, StepsWithAMistypedPasswordRaiseAndChangeNothing) {
  const struct Case {
    const char* what;
    std::function<void(TVantorTable&)> step;
  } cases[] = {
      {"rebuild", [](TVantorTable& t) { t.Reindex(); }},
      {"pack", [](TVantorTable& t) { t.Pack(); }},
      {"new tag", [](TVantorTable& t) { t.AddIndex("BYN", "N", {}); }},
      {"edit",
       [](TVantorTable& t) {
         t.First();
         t.Edit();
         t.FieldByName("N").SetAsInteger(999);
         t.Post();
       }},
      {"append",
       [](TVantorTable& t) {
         t.Append();
         t.FieldByName("NAME").SetAsString("new1");
         t.FieldByName("N").SetAsInteger(1000);
         t.Post();
       }},
  };
  for (const Access access : kAccesses) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + nameOf(access));
      createNotes("secret.dbf");
      ASSERT_GT(zr::zr_Use(path("secret.dbf").c_str(), "SCRAMBLE", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
      zr::zr_SetPassword("geheim");
      ASSERT_NE(zr::zr_DbfEncrypt(), 0);
      zr::zr_Close();
      deleteRecord("secret.dbf", "rec3");
      const std::vector<uint8_t> tableBefore = bytesOf(path("secret.dbf"));
      const std::vector<uint8_t> indexBefore = bytesOf(path("secret.cdx"));

      TVantorTable& t = table(access, "secret.dbf", "NAME", false);
      t.SetPassword("geheinm");
      t.Open();
      const std::string failure = raised([&] { c.step(t); });
      EXPECT_NE(failure.find("Password required"), std::string::npos) << "told: " << failure;
      if (t.State() != vcl::TDataSetState::dsBrowse) t.Cancel();
      t.Close();
      EXPECT_TRUE(bytesOf(path("secret.dbf")) == tableBefore) << "the table file changed";
      EXPECT_TRUE(bytesOf(path("secret.cdx")) == indexBefore) << "the index file changed";
      removeTable("secret");
    }
  }
}

// An index file whose tags lost their table's records (an old copy put back
// after a pack): the next open finds that they may not hold the table's
// records. Without a handler the open fails with the engine's report; a
// handler hears it with the table open and can rebuild the index.
TEST_F(EngineFailures, AnOpenThatFindsTheIndexDamagedTellsTheProgram) {
  for (const Access access : kAccesses) {
    SCOPED_TRACE(nameOf(access));
    createNotes("notes.dbf");
    deleteRecord("notes.dbf", "rec3");
    withOldIndexBack("notes.dbf", [] { return zr::zr_Pack(); });

    TVantorTable& unhandled = table(access, "notes.dbf", "NAME", false);
    const std::string failure = raised([&] { unhandled.Open(); });
    EXPECT_NE(failure.find("rebuild the index"), std::string::npos) << "told: " << failure;
    EXPECT_FALSE(unhandled.Active());

    TVantorTable& handled = table(access, "notes.dbf", "NAME", false);
    std::vector<std::string> heard;
    handled.OnIndexDamaged = [&](TVantorTable& sender, const std::string& message) {
      heard.push_back(message);
      sender.Reindex();
    };
    handled.Open();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard.front().find("rebuild the index"), std::string::npos);
    ASSERT_TRUE(handled.Seek("rec4"));
    EXPECT_EQ(handled.FieldByName("NAME").AsString(), "rec4");
    std::string walked;
    for (handled.First(); !handled.Eof(); handled.Next()) walked += handled.FieldByName("NAME").AsString() + ",";
    EXPECT_EQ(walked, "rec1,rec2,rec4,rec5,");
    removeTable("notes");
  }
}

// A table in a folder the program may enter but not list (or a process out
// of file descriptors) whose index file's name differs in case from the one
// the component derives: opening an extra index file closes the area's index
// files and opens the table's own again. That index is never left behind:
// the step raises, or the tag holds every record the program was told is
// stored.
TEST_F(EngineFailures, AFolderThatCannotBeListedNeverCostsTheTableItsIndex) {
  for (const Access access : kAccesses) {
    SCOPED_TRACE(nameOf(access));
    createNotes("notes.dbf");
    ASSERT_GT(zr::zr_Use(path("notes.dbf").c_str(), "EXTRA", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
    ASSERT_GT(zr::zr_Index(path("extra.idx").c_str(), "N", 0, 0, ""), 0);
    zr::zr_Close();

    TVantorTable& t = table(access, "notes.dbf", "NAME");
    failCalls(Call::List, 1, -1, EACCES);
    vcl::TStringList extra;
    extra.Add("extra.idx");
    raised([&] { t.SetExtraIndexes(extra); });
    const bool appended = raised([&] {
                            t.Append();
                            t.FieldByName("NAME").SetAsString("new1");
                            t.FieldByName("N").SetAsInteger(6);
                            t.Post();
                          }).empty();
    if (!appended) raised([&] { t.Cancel(); });
    raised([&] { t.Close(); });
    stopFailing(Call::List);
    tables_.clear();
    zr::zr_CloseAll();

    ASSERT_GT(zr::zr_Use(path("notes.dbf").c_str(), "CHECKING", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
    EXPECT_EQ(zr::zr_RecCount(), appended ? 6 : 5);
    zr::zr_SetOrder(1);
    int keys = 0;
    for (zr::zr_GoTop(); !zr::zr_Eof(); zr::zr_Skip(1)) ++keys;
    EXPECT_EQ(keys, zr::zr_RecCount()) << "the tag lost a record the program was told is stored";
    zr::zr_Close();
    removeTable("notes");
    std::filesystem::remove(path("extra.idx"));
  }
}

// A tag that holds records twice (the index file of before a zap put back,
// then a program that went on appending without a rebuild) is walked to its
// end through the server as it is locally, in blocks of any size.
TEST_F(EngineFailures, AWalkOverATagThatHoldsARecordTwiceEndsThroughTheServerAsLocally) {
  createNotes("notes.dbf");
  withOldIndexBack("notes.dbf", [] { return zr::zr_Zap(); });
  ASSERT_GT(zr::zr_Use(path("notes.dbf").c_str(), "GOINGON", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  for (const char* name : {"new1", "new2"}) {
    ASSERT_GT(zr::zr_AppendBlank(), 0);
    zr::zr_PutString("NAME", name);
  }
  zr::zr_Commit();
  zr::zr_Close();

  constexpr int kCap = 40;
  const auto walk = [&](Access access, int32_t fetchCount) {
    TVantorTable& t = table(access, "notes.dbf", "NAME", false);
    t.OnIndexDamaged = [](TVantorTable&, const std::string&) {};  // the program goes on
    t.SetFetchCount(fetchCount);
    t.Open();
    std::string names;
    int rows = 0;
    for (t.First(); !t.Eof() && rows < kCap; t.Next(), ++rows) names += t.FieldByName("NAME").AsString() + ",";
    t.Close();
    return names;
  };
  const std::string local = walk(Access::Local, 1);
  EXPECT_EQ(local, "new1,new2,new1,new2,");
  for (const int32_t fetchCount : {1, 2, 3, 50}) {
    EXPECT_EQ(walk(Access::Server, fetchCount), local) << "in blocks of " << fetchCount;
  }
}

// A disk that fills up, as a file-size limit makes it: a changed record
// whose new memo does not fit, and a new record that does not fit. The
// post raises with the engine's report; no record is added, and the changed
// one keeps its memo and its other values.
TEST_F(EngineFailures, APostThatMeetsAFullDiskRaisesAndLosesNothing) {
  const struct Case {
    const char* what;
    const char* limitedBy;  // the file whose size the others may not pass
    std::function<void(TVantorTable&)> change;
  } cases[] = {
      {"a memo that does not fit", "notes.fpt",
       [](TVantorTable& t) {
         t.First();
         t.Edit();
         t.FieldByName("N").SetAsInteger(77);
         t.FieldByName("NOTE").SetAsString(std::string(30000, 'x'));
         t.Post();
       }},
      {"a record that does not fit", "notes.dbf",
       [](TVantorTable& t) {
         t.Append();
         t.FieldByName("NAME").SetAsString("new1");
         t.FieldByName("N").SetAsInteger(1000);
         t.Post();
       }},
  };
  for (const Access access : kAccesses) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + nameOf(access));
      createNotes("notes.dbf");
      const std::vector<std::string> before = stored("notes.dbf");
      const rlim_t limit = rlim_t(std::filesystem::file_size(path(c.limitedBy)));
      int told[2];
      ASSERT_EQ(pipe(told), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(told[0]);
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit size{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(2);
        std::string failure;
        try {
          TVantorTable& t = table(access, "notes.dbf", "NAME");
          failure = raised([&] { c.change(t); });
          t.Cancel();
          t.Close();
        } catch (const std::exception& e) {
          failure = std::string("unexpected: ") + e.what();
        }
        const bool written = write(told[1], failure.data(), failure.size()) == ssize_t(failure.size());
        _exit(written ? 0 : 3);
      }
      close(told[1]);
      std::string failure;
      char buffer[512];
      for (ssize_t n; (n = read(told[0], buffer, sizeof buffer)) > 0;) failure.append(buffer, size_t(n));
      close(told[0]);
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
      EXPECT_NE(failure, "") << "the post was reported as done";
      EXPECT_EQ(failure.find("unexpected"), std::string::npos) << failure;
      // The system's refusal, or the engine's write error naming the file
      // refused (a new record's write mark goes into the index file first).
      EXPECT_TRUE(failure.find("System error") != std::string::npos ||
                  failure.find("File write error") != std::string::npos)
          << "without the engine's report: " << failure;
      // The post's fields and memo are one change: a memo that does not fit
      // leaves the record as it was, not half changed.
      EXPECT_EQ(stored("notes.dbf"), before);
      removeTable("notes");
    }
  }
}

// Tag keys keep their quoted texts as written: IndexDefs that put them in
// capitals would make a tag, through CreateTable, that orders the records
// otherwise.
TEST_F(EngineFailures, IndexDefinitionsKeepTheCaseOfQuotedTextsInAKey) {
  const char* kKey = "IIF(NAME='abc','1','2')+NAME";
  createTable("mixed.dbf", {{"NAME", "C", 10, 0}}, {{"zed"}, {"ABC"}, {"abc"}, {"mid"}, {"abc"}}, {{"MIXED", kKey}});
  for (const Access access : kAccesses) {
    SCOPED_TRACE(nameOf(access));
    TVantorTable& source = table(access, "mixed.dbf", "MIXED");
    const vcl::TIndexDef* def = source.IndexDefs().Find("MIXED");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Expression, kKey);
    const std::string expression = def->Expression;
    const vcl::TIndexOptions options = def->Options;
    source.Close();

    TVantorTable& copy = table(access, "copy.dbf", {}, false);
    copy.FieldDefs().Add("NAME", vcl::TFieldType::ftString, 10);
    copy.IndexDefs().Add("MIXED", expression, options);
    copy.CreateTable();
    ASSERT_GT(zr::zr_Use(path("copy.dbf").c_str(), "COPY", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
    for (const char* name : {"zed", "ABC", "abc", "mid", "abc"}) {
      ASSERT_GT(zr::zr_AppendBlank(), 0);
      zr::zr_PutString("NAME", name);
    }
    zr::zr_Commit();
    zr::zr_Close();
    copy.SetIndexName("MIXED");
    copy.Open();
    std::string walked;
    for (copy.First(); !copy.Eof(); copy.Next()) walked += copy.FieldByName("NAME").AsString() + ",";
    EXPECT_EQ(walked, "abc,abc,ABC,mid,zed,");
    removeTable("copy");
  }
}

}  // namespace
}  // namespace vantor_test
