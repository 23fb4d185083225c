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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/mxe_engine.h"
#include "failing_calls.h"
#include "standin_server.h"
#include "table_fixture.h"
#include "table_forwarder.h"
#include "vantor_connection.h"

namespace vantor_test {
namespace {

using namespace vantor;
using mxe7_test::Call;
using mxe7_test::failCalls;
using mxe7_test::stopFailing;

enum class Access { Local, Server };
constexpr Access kAccesses[] = {Access::Local, Access::Server};
const char* nameOf(Access access) { return access == Access::Local ? "local" : "through the server"; }

// NAME C(10), N N(5), NOTE M: records rec1 to rec5, N their number, each
// with a memo of its own; a tag on NAME.
const std::vector<FieldSpec> kNotes = {{"NAME", "C", 10, 0}, {"N", "N", 5, 0}, {"NOTE", "M", 10, 0}};

// The renames of a pack or zap: its note, the table, the memo file, then
// the rebuilt index file; a rebuild has the index file's only.
constexpr int kMemoFileRename = 3;
constexpr int kPackIndexRename = 4;
constexpr int kReindexRename = 1;

class EngineFailures : public TableTest {
 protected:
  void TearDown() override {
    stopFailing(Call::Rename);
    tables_.clear();
    connection_.SetActive(false);
    server_.reset();
    forwarder_.reset();
    zr::zr_CloseAll();
    TableTest::TearDown();
  }

  void createNotes(const std::string& file) {
    std::vector<std::vector<std::string>> rows;
    for (int n = 1; n <= 5; ++n) rows.push_back({"rec" + std::to_string(n), std::to_string(n), "memo of rec" + std::to_string(n)});
    createTable(file, kNotes, rows, {{"NAME", "NAME"}});
  }

  // Runs the stand-in server on this test's folder (database DATA) in this
  // process, and logs the connection in. Its login closes the engine's
  // work areas: it starts before any table is opened.
  void serve() {
    if (server_) return;
    standin::ForwarderSettings settings;
    settings.databases["DATA"] = path("");
    settings.user = "anna";
    settings.password = "geheim";
    forwarder_ = std::make_unique<standin::TableForwarder>(settings);
    server_ = std::make_unique<standin::StandInServer>(
        [this](standin::ServerSession& session, const standin::RequestFrame& frame) { forwarder_->handle(session, frame); });
    connection_.SetHost("127.0.0.1");
    connection_.SetPort(server_->port());
    connection_.SetTriggers(false);
    connection_.SetUser("anna");
    connection_.SetPassword("geheim");
    connection_.SetActive(true);
    ASSERT_TRUE(connection_.Logged());
  }

  // A table component on `file` of this test's folder, opened exclusively
  // unless `open` is false.
  TVantorTable& table(Access access, const std::string& file, const std::string& indexName = {}, bool open = true) {
    tables_.push_back(std::make_unique<TVantorTable>());
    TVantorTable& t = *tables_.back();
    if (access == Access::Server) {
      serve();
      t.SetVantorConnection(&connection_);
      t.SetAccessMethod(TAccessMethod::amServer);
      t.SetDatabaseName("DATA");
    } else {
      t.SetDatabaseName(folder());
    }
    t.SetTableName(file);
    t.SetExclusive(true);
    t.SetIndexName(indexName);
    if (open) t.Open();
    return t;
  }

  // Runs `step`; the text of the error it raised, "" when it raised none.
  static std::string raised(const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      return e.what()[0] != 0 ? e.what() : "<empty>";
    }
    return {};
  }

  void removeTable(const std::string& name) {
    tables_.clear();
    zr::zr_CloseAll();
    for (const char* extension : {".dbf", ".fpt", ".cdx"}) std::filesystem::remove(path(name + extension));
  }

  // NAME=N of every record of `file` in natural order, and its memo,
  // through a work area of the engine of its own.
  std::vector<std::string> stored(const std::string& file) {
    std::vector<std::string> records;
    const int16_t area = zr::zr_Use(path(file).c_str(), "STORED", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX);
    EXPECT_GT(area, 0);
    if (area <= 0) return records;
    zr::zr_SetOrder(0);
    for (int32_t r = 1; r <= zr::zr_RecCount(); ++r) {
      zr::zr_Go(r);
      char* memo = zr::zr_GetMemo("NOTE", 0);
      std::string number = zr::zr_GetTrimString("N");
      number.erase(0, number.find_first_not_of(' '));
      records.push_back(std::string(zr::zr_GetTrimString("NAME")) + "=" + number + " " + (memo != nullptr ? memo : ""));
      if (memo != nullptr) zr::zr_MemDealloc(memo);
    }
    zr::zr_Close();
    return records;
  }

  // Marks `name`'s record deleted through the engine.
  void deleteRecord(const std::string& file, const std::string& name) {
    ASSERT_GT(zr::zr_Use(path(file).c_str(), "DELETING", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
    for (int32_t r = 1; r <= zr::zr_RecCount(); ++r) {
      zr::zr_Go(r);
      if (std::string(zr::zr_GetTrimString("NAME")) == name) zr::zr_Delete();
    }
    zr::zr_Commit();
    zr::zr_Close();
  }

  // Runs `step` on the engine, on `file` opened exclusively with its NAME
  // tag controlling, while the rename numbered `rename` fails.
  void withFailingRename(const std::string& file, int rename, const std::function<int16_t()>& step) {
    ASSERT_GT(zr::zr_Use(path(file).c_str(), "FAILING", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
    zr::zr_SetOrder(1);
    failCalls(Call::Rename, rename);
    const int16_t done = step();
    stopFailing(Call::Rename);
    EXPECT_EQ(done, 0) << "the rename did not fail the step";
    zr::zr_Close();
  }

  std::unique_ptr<standin::TableForwarder> forwarder_;
  std::unique_ptr<standin::StandInServer> server_;
  TVantorConnection connection_;
  std::vector<std::unique_ptr<TVantorTable>> tables_;
};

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

      bool edited = false, appended = false;
      if (t.Seek(c.sought)) {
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

// A pack whose new index file could not take its place leaves the index
// files marked: the next open finds that their tags may not hold the
// table's records. Without a handler the open fails with the engine's
// report; a handler hears it with the table open and can rebuild the index.
TEST_F(EngineFailures, AnOpenThatFindsTheIndexDamagedTellsTheProgram) {
  for (const Access access : kAccesses) {
    SCOPED_TRACE(nameOf(access));
    createNotes("notes.dbf");
    deleteRecord("notes.dbf", "rec3");
    withFailingRename("notes.dbf", kPackIndexRename, [] { return zr::zr_Pack(); });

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

// A tag that holds records twice (a zap whose new index file could not take
// its place, then a program that went on appending without a rebuild) is
// walked to its end through the server as it is locally, in blocks of any
// size.
TEST_F(EngineFailures, AWalkOverATagThatHoldsARecordTwiceEndsThroughTheServerAsLocally) {
  createNotes("notes.dbf");
  withFailingRename("notes.dbf", kPackIndexRename, [] { return zr::zr_Zap(); });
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
// one keeps its memo (its other new values may have reached the file: the
// engine writes a record without the memo it could not write).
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
      EXPECT_NE(failure.find("System error"), std::string::npos) << "without the engine's report: " << failure;
      std::vector<std::string> after = stored("notes.dbf");
      ASSERT_EQ(after.size(), before.size());
      // The memo follows the first blank: rec1's number may be the new one.
      const auto memoOf = [](const std::string& record) { return record.substr(record.find(' ')); };
      EXPECT_EQ(memoOf(after.front()), memoOf(before.front()));
      EXPECT_TRUE(after.front() == before.front() || after.front() == "rec1=77" + memoOf(before.front()));
      after.front() = before.front();
      EXPECT_EQ(after, before);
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
