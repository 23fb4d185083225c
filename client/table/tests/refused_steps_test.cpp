// A step the engine or the server could not do is never taken for done by
// a program that uses the table component, locally and through the
// stand-in server alike: a post that raises leaves nothing behind, a move
// that could not be made raises instead of ending a walk early, a request
// the transport failed fails its step (with or without an OnError handler),
// a rebuild that rebuilt nothing raises, and a delete or append that meets
// another process's lock raises once the lock time-out has passed.
#include <chrono>
#include <fstream>
#include <thread>

#include "engine/engine_reports.h"
#include "refused_steps_fixture.h"

namespace vantor_test {
namespace {

using Clock = std::chrono::steady_clock;

// Where four bytes of the notes table's index file (a NAME tag over 300
// records) are damaged: in leaf pages and interior pages of the tag.
constexpr uint64_t kDamagedIndexOffsets[] = {1536 + 12, 2048 + 24, 2560 + 100, 3072 + 8, 3584 + 300, 4096 + 40,
                                             4608 + 14, 5120 + 200, 6144 + 30, 7168 + 60};

// The memo file is at a file-size limit while the table and its index can
// still grow: the post of a new record raises, the table holds its five
// records (also after Cancel), and once the limit is lifted the same post
// stores the record once, with its memo.
TEST_F(RefusedSteps, APostThatRaisesLeavesNothingAndItsRetryStoresTheRecordOnce) {
  const std::string note(3000, 'y');
  for (const Access access : kAccesses) {
    for (const Format& format : kFormats) {
      SCOPED_TRACE(std::string(format.name) + ", " + nameOf(access));
      createNotesAs(format, 1500);
      const auto limit = rlim_t(std::filesystem::file_size(path(format.memoFile)));
      ASSERT_GT(limit, std::filesystem::file_size(path("notes.dbf")) + 1024) << "the table could not grow";
      ASSERT_GT(limit, std::filesystem::file_size(path(format.indexFile)) + 1024) << "the index could not grow";
      const std::string seen = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        TVantorTable& t = table(access, "notes.dbf", "NAME", false);
        t.SetTableType(format.type);
        t.Open();
        const auto post = [&] {
          t.Append();
          t.FieldByName("NAME").SetAsString("new1");
          t.FieldByName("N").SetAsInteger(1000);
          t.FieldByName("NOTE").SetAsString(note);
          t.Post();
        };
        setFileSizeLimit(limit);
        const std::string failure = raised(post);
        std::string said = (failure.empty() ? "posted " : "raised ") + countOf(t);
        t.Cancel();
        said += " " + countOf(t);
        setFileSizeLimit(RLIM_INFINITY);
        const std::string retried = raised(post);
        said += (retried.empty() ? " posted " : " raised (" + retried + ") ") + countOf(t);
        t.Close();
        return said;
      });
      EXPECT_EQ(seen, "raised 5 5 posted 6");
      const std::vector<std::string> records = stored("notes.dbf", format.engineType);
      EXPECT_EQ(records.size(), 6u);
      EXPECT_EQ(std::count(records.begin(), records.end(), "new1=1000 " + note), 1);
      startAfresh();
      removeTable("notes");
    }
  }
}

// Another process is in the middle of changing the index (it holds the
// index file's lock past the lock time-out) when a post changes a key and a
// memo: the post raises, and the table, read beside it, holds what it held
// before, neither the new memo under the old fields nor a new record; once
// the lock is free the same post stores the record once.
TEST_F(RefusedSteps, APostWhoseCommitMeetsAnotherProcesssIndexLockChangesNothingAndItsRetryStoresItOnce) {
  const struct Case {
    const char* what;
    std::function<void(TVantorTable&)> start;
    const char* replaced;  // the record the post changes, or none for a new one
  } cases[] = {
      {"an edited record",
       [](TVantorTable& t) {
         ASSERT_TRUE(t.Seek("rec3"));
         t.Edit();
       },
       "rec3=3 memo of rec3"},
      {"a new record", [](TVantorTable& t) { t.Append(); }, nullptr},
  };
  for (const Access access : kAccesses) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + nameOf(access));
      createNotes("notes.dbf");
      const std::vector<std::string> before = stored("notes.dbf");
      TVantorTable* t = nullptr;
      const auto post = [&] {
        t->FieldByName("NAME").SetAsString("changed");
        t->FieldByName("N").SetAsInteger(77);
        t->FieldByName("NOTE").SetAsString("the new memo");
        t->Post();
      };
      whileIndexLockedElsewhere(
          [&] {
            t = &shared(access);
            c.start(*t);
          },
          [&] {
            const Clock::time_point began = Clock::now();
            EXPECT_NE(raised(post), "") << "a post whose keys could not move was reported as done";
            EXPECT_LT(Clock::now() - began, std::chrono::seconds(10)) << "the lock wait did not end";
          });
      // Read by another process: the stand-in server shares this one's engine.
      const auto joined = [](const std::vector<std::string>& records) {
        std::string all;
        for (const std::string& record : records) all += record + "|";
        return all;
      };
      EXPECT_EQ(inChild([&] { return joined(stored("notes.dbf", ZR_TABLE_FOX, ZR_OPEN_SHARED)); }), joined(before))
          << "the refused post changed the table";
      EXPECT_EQ(raised(post), "") << "the retry";
      startAfresh();
      std::vector<std::string> expected = before;
      if (c.replaced != nullptr) expected.erase(std::find(expected.begin(), expected.end(), c.replaced));
      expected.push_back("changed=77 the new memo");
      std::vector<std::string> records = stored("notes.dbf");
      std::sort(records.begin(), records.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(records, expected);
      removeTable("notes");
    }
  }
}

// Another process holds the table's file lock: every move through the tag
// either raises or lands where the program asked, and a walk is whole or
// raises; it never ends early as if the table ended there.
TEST_F(RefusedSteps, AMoveTheEngineCouldNotMakeRaisesAndNoWalkEndsEarly) {
  const struct Case {
    const char* what;
    std::function<std::string(TVantorTable&)> move;  // what the program saw
    const char* whole;                                // what it sees when the move is made
  } cases[] = {
      {"Seek", [](TVantorTable& t) { return t.Seek("rec4") ? t.FieldByName("NAME").AsString() : "not found"; }, "rec4"},
      {"FindKey",
       [](TVantorTable& t) { return t.FindKey(vcl::Variant("rec4")) ? t.FieldByName("NAME").AsString() : "not found"; },
       "rec4"},
      {"Locate",
       [](TVantorTable& t) {
         return t.Locate("NAME", vcl::Variant("rec4"), {}) ? t.FieldByName("NAME").AsString() : "not found";
       },
       "rec4"},
      {"First and Next",
       [](TVantorTable& t) {
         std::string walked;
         for (t.First(); !t.Eof(); t.Next()) walked += t.FieldByName("NAME").AsString() + ",";
         return walked;
       },
       "rec1,rec2,rec3,rec4,rec5,"},
      {"Last and Prior",
       [](TVantorTable& t) {
         std::string walked;
         for (t.Last(); !t.Bof(); t.Prior()) walked += t.FieldByName("NAME").AsString() + ",";
         return walked;
       },
       "rec5,rec4,rec3,rec2,rec1,"},
      {"MoveBy",
       [](TVantorTable& t) {
         t.First();
         t.MoveBy(3);
         return t.FieldByName("NAME").AsString();
       },
       "rec4"},
  };
  for (const Access access : kAccesses) {
    createNotes("notes.dbf");
    TVantorTable* t = nullptr;
    whileLockedElsewhere(
        0, [&] { t = &shared(access); },
        [&] {
          for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + nameOf(access));
            std::string seen;
            const std::string failure = raised([&] { seen = c.move(*t); });
            if (failure.empty()) {
              EXPECT_EQ(seen, c.whole) << "a move that was not made came back as done";
            }
          }
        });
    startAfresh();
    removeTable("notes");
  }
}

// Index pages damaged in four bytes: a walk through the tag, locally and
// through the server, shows the whole table or raises; one that the engine
// could not read on is never shown as the table's end.
TEST_F(RefusedSteps, AWalkOverDamagedIndexPagesIsWholeOrRaises) {
  constexpr int kRows = 300;
  std::vector<std::vector<std::string>> rows;
  for (int n = 1; n <= kRows; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "name%05d", (n * 7919) % 100000);
    rows.push_back({name, std::to_string(n), ""});
  }
  for (const uint64_t offset : kDamagedIndexOffsets) {
    createTable("notes.dbf", kNotes, rows, {{"NAME", "NAME"}});
    {
      std::fstream cdx(path("notes.cdx"), std::ios::in | std::ios::out | std::ios::binary);
      cdx.seekp(std::streamoff(offset));
      cdx.write("\x5A\xA5\x5A\xA5", 4);
    }
    for (const Access access : kAccesses) {
      SCOPED_TRACE("bytes at " + std::to_string(offset) + ", " + nameOf(access));
      TVantorTable& t = table(access, "notes.dbf", "NAME", false);
      t.OnIndexDamaged = [](TVantorTable&, const std::string&) {};  // the program goes on
      if (!raised([&] { t.Open(); }).empty()) continue;
      int walked = 0;
      const std::string failure = raised([&] {
        for (t.First(); !t.Eof() && walked <= 2 * kRows; t.Next()) ++walked;
      });
      if (failure.empty()) {
        EXPECT_EQ(walked, kRows) << "a walk that ended early was shown as the table";
      }
      startAfresh();
    }
    removeTable("notes");
  }
}

// A request the transport failed (a stopped server, one slower than the
// time-out, one that answers garbage) fails its step, with an OnError
// handler (which hears of it) and without one; a lost connection does not
// turn a record write into "done" either.
TEST_F(RefusedSteps, EveryStepWhoseRequestFailedRaises) {
  const struct Step {
    const char* what;
    std::function<void(TVantorTable&)> before;  // made while the server still answers
    std::function<void(TVantorTable&)> step;
  } steps[] = {
      {"Pack", [](TVantorTable&) {}, [](TVantorTable& t) { t.Pack(); }},
      {"Reindex", [](TVantorTable&) {}, [](TVantorTable& t) { t.Reindex(); }},
      {"VantorDelete", [](TVantorTable& t) { t.First(); }, [](TVantorTable& t) { t.VantorDelete(); }},
      {"Edit and Post",
       [](TVantorTable& t) {
         t.First();
         t.Edit();
         t.FieldByName("N").SetAsInteger(77);
       },
       [](TVantorTable& t) { t.Post(); }},
      {"Replace in speed mode",
       [](TVantorTable& t) {
         t.SetSpeedMode(true);
         t.GoTop();
       },
       [](TVantorTable& t) { t.Replace("N", int32_t(77)); }},
  };
  enum class Failure { Stopped, Slow, Garbage };
  const struct Mode {
    const char* what;
    Failure failure;
  } modes[] = {{"stopped", Failure::Stopped}, {"slow", Failure::Slow}, {"garbage", Failure::Garbage}};
  for (const bool handled : {true, false}) {
    for (const Mode& mode : modes) {
      for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.what) + ", server " + mode.what + (handled ? ", with OnError" : ""));
        createNotes("notes.dbf");
        const std::vector<std::string> before = stored("notes.dbf");
        TVantorTable& t = table(Access::Server, "notes.dbf", "NAME");
        connection_.SetTimeOut(300);
        std::vector<std::string> heard;
        if (handled)
          connection_.OnError = [&](TVantorFrameClient&, const std::string& command, const std::string& message) {
            heard.push_back(command + ": " + message);
          };
        s.before(t);
        if (mode.failure == Failure::Stopped) {
          server_->stop();
        } else if (mode.failure == Failure::Slow) {
          intercept_ = [](standin::ServerSession&, const standin::RequestFrame&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return false;
          };
        } else {
          intercept_ = [](standin::ServerSession& session, const standin::RequestFrame& frame) {
            session.send(frame.code, "?#garbage");
            return true;
          };
        }
        const std::string failure = raised([&] { s.step(t); });
        EXPECT_NE(failure, "") << "the step was reported as done";
        if (handled) {
          EXPECT_FALSE(heard.empty()) << "OnError was not told";
        }
        startAfresh();
        // A slow server may still do the step after the client gave up.
        if (mode.failure != Failure::Slow) {
          EXPECT_EQ(stored("notes.dbf"), before);
        }
        removeTable("notes");
      }
    }
  }
}

// A damaged tag header: the open tells the handler, whose rebuild cannot
// read the tags and raises; a program that goes on without a rebuild has a
// table whose IndexName and TagCount name no tag, and that walks whole.
TEST_F(RefusedSteps, ARebuildThatRebuiltNothingRaisesAndNoUnopenedTagIsNamed) {
  for (const Access access : kAccesses) {
    SCOPED_TRACE(nameOf(access));
    createNotes("notes.dbf");
    {
      // The compound index's tag directory: its header as noise.
      std::fstream cdx(path("notes.cdx"), std::ios::in | std::ios::out | std::ios::binary);
      cdx.seekp(0);
      const std::string noise(512, '\xEE');
      cdx.write(noise.data(), std::streamsize(noise.size()));
    }
    TVantorTable& rebuilding = table(access, "notes.dbf", "NAME", false);
    rebuilding.OnIndexDamaged = [](TVantorTable& sender, const std::string&) { sender.Reindex(); };
    EXPECT_NE(raised([&] { rebuilding.Open(); }), "") << "a rebuild that rebuilt nothing was taken for done";

    TVantorTable& goingOn = table(access, "notes.dbf", "NAME", false);
    goingOn.OnIndexDamaged = [](TVantorTable&, const std::string&) {};
    const std::string opened = raised([&] { goingOn.Open(); });
    if (opened.empty()) {
      EXPECT_EQ(goingOn.TagCount(), 0);
      EXPECT_EQ(goingOn.IndexName(), "") << "IndexName names a tag that is not open";
      EXPECT_NE(raised([&] { goingOn.Reindex(); }), "") << "a rebuild that rebuilt nothing was taken for done";
      EXPECT_EQ(goingOn.IndexName(), "");
      std::string walked;
      for (goingOn.First(); !goingOn.Eof(); goingOn.Next()) walked += goingOn.FieldByName("NAME").AsString() + ",";
      EXPECT_EQ(walked, "rec1,rec2,rec3,rec4,rec5,");
    }
    startAfresh();
    removeTable("notes");
  }
}

// A pack whose new index file could not take its place takes no further
// change in the work area (a rebuild asked for raises); the table opened
// again finishes it, with its tags whole and IndexName naming the
// controlling one.
TEST_F(RefusedSteps, APackThatCouldNotMoveItsIndexFileIsFinishedByTheNextOpen) {
  constexpr int kPackIndexRename = 4;
  for (const Access access : kAccesses) {
    SCOPED_TRACE(nameOf(access));
    createNotes("notes.dbf");
    TVantorTable& t = table(access, "notes.dbf", "NAME");
    mxe7_test::failCalls(mxe7_test::Call::Rename, kPackIndexRename);
    const std::string packed = raised([&] { t.Pack(); });
    mxe7_test::stopFailing(mxe7_test::Call::Rename);
    ASSERT_NE(packed, "");
    EXPECT_NE(raised([&] { t.Reindex(); }), "") << "a rebuild in the half-moved pack was taken for done";
    t.Close();
    TVantorTable& again = table(access, "notes.dbf", "NAME");
    EXPECT_GT(again.TagCount(), 0);
    EXPECT_EQ(again.IndexName(), "NAME");
    std::string walked;
    for (again.First(); !again.Eof(); again.Next()) walked += again.FieldByName("NAME").AsString() + ",";
    EXPECT_EQ(walked, "rec1,rec2,rec3,rec4,rec5,");
    startAfresh();
    removeTable("notes");
  }
}

// Another process holds record 2's lock: Delete raises and the record
// stays, whether an error function ends the lock wait or nobody does (at
// error level 0, as Surva runs), when the wait has lasted the lock
// time-out. An append meets another process's file lock the same way.
TEST_F(RefusedSteps, ADeleteOrAppendThatMeetsAnotherProcesssLockRaisesAfterTheLockTimeOut) {
  static ZR_ERRORINFO programRecord{};
  const auto stopsTheWait = [](ZR_ERRORINFO* info) -> int32_t { return info != nullptr && info->code == 8200 ? 1 : 0; };
  for (const Access access : kAccesses) {
    for (const bool withErrorFunction : {true, false}) {
      SCOPED_TRACE(std::string(nameOf(access)) + (withErrorFunction ? ", an error function ends the wait" : ""));
      createNotes("notes.dbf");
      TVantorTable* t = nullptr;
      SetProgramErrorFunc(withErrorFunction ? +stopsTheWait : nullptr, &programRecord);
      whileLockedElsewhere(
          2, [&] { t = &shared(access); },
          [&] {
            ASSERT_TRUE(t->Seek("rec2"));
            const Clock::time_point began = Clock::now();
            EXPECT_NE(raised([&] { t->Delete(); }), "") << "a refused delete was reported as done";
            EXPECT_LT(Clock::now() - began, std::chrono::seconds(10)) << "the lock wait did not end";
          });
      SetProgramErrorFunc(nullptr, nullptr);
      startAfresh();
      EXPECT_FALSE(deletedInFile(2)) << "record 2 was deleted after all";

      whileLockedElsewhere(
          0, [&] { t = &shared(access, ""); },
          [&] {
            const Clock::time_point began = Clock::now();
            const std::string failure = raised([&] {
              t->Append();
              t->FieldByName("NAME").SetAsString("new1");
              t->Post();
            });
            EXPECT_NE(failure, "") << "an append under another process's file lock was reported as done";
            EXPECT_LT(Clock::now() - began, std::chrono::seconds(10)) << "the lock wait did not end";
            if (!failure.empty()) t->Cancel();
          });
      startAfresh();
      EXPECT_EQ(stored("notes.dbf").size(), 5u);
      removeTable("notes");
    }
  }
}

}  // namespace
}  // namespace vantor_test
