// A call of the table component that raises leaves the dataset and its
// work area as it found them, locally and through the stand-in server
// alike: a search or move that met another process's file lock leaves no
// order, query or exact matching of its own behind and the dataset on its
// record; a setter of the filter, the order or the scope that raises
// leaves its property and the work area as they were, and a refused
// EmptyTable leaves the table open as it was; no edit lands on a
// record the dataset does not stand on; and a post that raises takes its
// new record back, so that Cancel leaves nothing and the retry stores the
// record once.
#include <algorithm>

#include "refused_steps_fixture.h"

namespace vantor_test {
namespace {

using vcl::TDataSetState;
using vcl::Variant;

// The notes table with a second tag, on N: a search on N goes through an
// order of its own.
const std::vector<TagSpec> kNotesTags = {{"NAME", "NAME"}, {"N", "N"}};

class FailedCallState : public RefusedSteps {
 protected:
  void createTaggedNotes() {
    std::vector<std::vector<std::string>> rows;
    for (int n = 1; n <= 5; ++n) rows.push_back({"rec" + std::to_string(n), std::to_string(n), "memo of rec" + std::to_string(n)});
    createTable("notes.dbf", kNotes, rows, kNotesTags);
  }

  // What a program sees of the table and what its work area holds: the
  // state, the record, IndexName beside the order the engine has, the
  // scope, the query and exact matching.
  static std::string seen(TVantorTable& t) {
    const int16_t order = int16_t(t.IndexOrd());
    return "state " + std::to_string(int(t.State())) + ", record " + std::to_string(t.RecNo()) + " " +
           t.FieldByName("NAME").AsString() + ", order " + t.IndexName() + "/" + (order > 0 ? t.TagName(order) : "") +
           ", scope '" + t.GetScope(0) + "'-'" + t.GetScope(1) + "', query '" + t.DBFilter() + "', exact " +
           std::to_string(t.SysProp(ZR_SYSPROP_GET_EXACT, nullptr));
  }

  // NAME=N of every record of the notes table that is not marked deleted;
  // read beside the tables open (`mode` shared) in a process of its own,
  // which another process's leftovers in this one's engine cannot hide.
  std::vector<std::string> liveRecordsBeside(int16_t type) {
    std::vector<std::string> records;
    std::string all = inChild([&] {
      std::string joined;
      for (const std::string& record : liveRecords(type, ZR_OPEN_SHARED)) joined += record + "\n";
      return joined;
    });
    for (size_t end; (end = all.find('\n')) != std::string::npos; all.erase(0, end + 1)) records.push_back(all.substr(0, end));
    return records;
  }

  std::vector<std::string> liveRecords(int16_t type = ZR_TABLE_FOX, int16_t mode = ZR_OPEN_EXCLUSIVE) {
    std::vector<std::string> records;
    const int16_t area = zr::zr_Use(path("notes.dbf").c_str(), "LIVE", mode, type);
    EXPECT_GT(area, 0);
    if (area <= 0) return records;
    zr::zr_SetOrder(0);
    for (int32_t r = 1; r <= zr::zr_RecCount(); ++r) {
      zr::zr_Go(r);
      if (zr::zr_Deleted() != 0) continue;
      std::string number = zr::zr_GetTrimString("N");
      number.erase(0, number.find_first_not_of(' '));
      records.push_back(std::string(zr::zr_GetTrimString("NAME")) + "=" + number);
    }
    zr::zr_Close();
    return records;
  }
};

// Another process holds the table's file lock past the lock time-out: each
// search and move raises, and leaves the state, the record (the dataset
// still shows it), IndexName and the engine's order, the scope, the query
// and exact matching as they were (the dataset stands on rec2 in NAME
// order). Once the lock is free the table walks whole in NAME order, a
// partial key is found, and the key typed before GotoKey is sought again.
TEST_F(FailedCallState, ASearchOrMoveThatRaisesLeavesTheDatasetAndItsAreaAsTheyWere) {
  const struct Case {
    const char* what;
    std::function<void(TVantorTable&)> prepare;  // no move of the engine
    std::function<void(TVantorTable&)> call;
  } cases[] = {
      {"Locate through the order of its field", [](TVantorTable&) {},
       [](TVantorTable& t) { t.Locate("N", Variant(4), {}); }},
      {"Locate by a condition", [](TVantorTable&) {},
       [](TVantorTable& t) { t.Locate("NAME;N", Variant::FromArray({Variant("rec4"), Variant(4)}), {}); }},
      {"Locate with exact matching", [](TVantorTable&) {},
       [](TVantorTable& t) { t.Locate("NAME", Variant("rec4"), {}); }},
      {"Lookup through another order", [](TVantorTable& t) { t.SetLocateIndexOrd(2); },
       [](TVantorTable& t) {
         try {
           t.Lookup("N", Variant(4), "NAME");
         } catch (...) {
           t.SetLocateIndexOrd(0);
           throw;
         }
         t.SetLocateIndexOrd(0);
       }},
      {"First", [](TVantorTable&) {}, [](TVantorTable& t) { t.First(); }},
      {"Last", [](TVantorTable&) {}, [](TVantorTable& t) { t.Last(); }},
      {"ApplyRange",
       [](TVantorTable& t) {
         t.SetRangeStart();
         t.FieldByName("NAME").SetAsString("rec2");
         t.SetRangeEnd();
         t.FieldByName("NAME").SetAsString("rec3");
       },
       [](TVantorTable& t) { t.ApplyRange(); }},
      {"GotoKey",
       [](TVantorTable& t) {
         t.SetKey();
         t.FieldByName("NAME").SetAsString("rec4");
       },
       [](TVantorTable& t) { t.GotoKey(); }},
  };
  for (const Access access : kAccesses) {
    createTaggedNotes();
    TVantorTable* t = nullptr;
    whileLockedElsewhere(
        0,
        [&] {
          t = &shared(access);
          ASSERT_TRUE(t->Seek("rec2"));
        },
        [&] {
          for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + nameOf(access));
            c.prepare(*t);
            const std::string before = seen(*t);
            EXPECT_NE(raised([&] { c.call(*t); }), "") << "the search was made under another process's file lock";
            EXPECT_EQ(seen(*t), before);
            EXPECT_FALSE(t->IsEmpty());
          }
        });
    SCOPED_TRACE(std::string("after the lock, ") + nameOf(access));
    ASSERT_EQ(t->State(), TDataSetState::dsSetKey);
    EXPECT_TRUE(t->GotoKey());
    EXPECT_EQ(t->FieldByName("NAME").AsString(), "rec4");
    std::string walked;
    for (t->First(); !t->Eof(); t->Next()) walked += t->FieldByName("NAME").AsString() + ",";
    EXPECT_EQ(walked, "rec1,rec2,rec3,rec4,rec5,");
    EXPECT_TRUE(t->Seek("rec")) << "exact matching was left on";
    EXPECT_TRUE(t->Locate("N", Variant(3), {}));
    EXPECT_EQ(t->FieldByName("NAME").AsString(), "rec3");
    EXPECT_EQ(t->TagName(int16_t(t->IndexOrd())), "NAME");
    startAfresh();
    removeTable("notes");
  }
}

// What a program reads of the table's filter, order and scope properties
// beside what the engine has in force: a setter that raises leaves both as
// they were, one that returns leaves them agreeing.
std::string properties(TVantorTable& t) {
  return "Filter '" + t.Filter() + "' " + (t.Filtered() ? "on" : "off") + ", IndexName " + t.IndexName() +
         ", scope properties '" + t.ScopeBegin() + "'-'" + t.ScopeEnd() + "' " + (t.Scoped() ? "on" : "off");
}

// The properties agree with the work area: the filter text is the query in
// force exactly while Filtered is on, IndexName names the engine's order,
// and Scoped is on exactly while the named scope is in force.
std::string disagreement(TVantorTable& t) {
  std::string found;
  const std::string query = t.DBFilter();
  if (query != (t.Filtered() ? t.Filter() : std::string())) found += "query '" + query + "' in force; ";
  const int16_t order = int16_t(t.IndexOrd());
  if (t.IndexName() != (order > 0 ? t.TagName(order) : std::string()))
    found += "the engine walks order " + std::to_string(order) + "; ";
  const bool inForce = !t.GetScope(0).empty() || !t.GetScope(1).empty();
  if (t.Scoped() != inForce || (inForce && (t.GetScope(0) != t.ScopeBegin() || t.GetScope(1) != t.ScopeEnd())))
    found += "scope '" + t.GetScope(0) + "'-'" + t.GetScope(1) + "' in force; ";
  return found;
}

// The setters' table runs locally and through the server side by side.
class FailedSetterState : public FailedCallState, public ::testing::WithParamInterface<Access> {};

// Each setter of the filter, the order and the scope, under another
// process's file lock, with a value the engine refuses, and through a
// server that garbles its answer to the order's selection: one that raises
// leaves the properties, the record and the work area as they were (the
// dataset stands on rec2 in NAME order under the filter N > 1, the scope
// rec2 to rec4 named but off); one that returns leaves the properties
// agreeing with the work area. Tried again without the trouble, each is
// made, and the table walks.
TEST_P(FailedSetterState, ASetterThatRaisesLeavesThePropertiesAndTheAreaAsTheyWere) {
  const Access access = GetParam();
  enum class Trouble { Lock, BadValue, GarbledSetOrder };
  const struct Case {
    const char* what;
    Trouble trouble;
    std::function<void(TVantorTable&)> prepare;  // before the trouble
    std::function<void(TVantorTable&)> call;
    const char* query;  // what DBFilter reads once the call is made; nullptr: the filter the properties name
  } cases[] = {
      {"Filtered := false", Trouble::Lock, [](TVantorTable&) {}, [](TVantorTable& t) { t.SetFiltered(false); }, nullptr},
      {"Filter := N > 2", Trouble::Lock, [](TVantorTable&) {}, [](TVantorTable& t) { t.SetFilterText("N > 2"); },
       nullptr},
      {"Query", Trouble::Lock, [](TVantorTable&) {}, [](TVantorTable& t) { t.Query("N > 3"); }, "N > 3"},
      {"SetFilter", Trouble::Lock, [](TVantorTable&) {}, [](TVantorTable& t) { t.SetFilter(Variant("N > 3")); },
       "N > 3"},
      {"IndexName := N", Trouble::Lock, [](TVantorTable&) {}, [](TVantorTable& t) { t.SetIndexName("N"); }, nullptr},
      {"SetOrder(2)", Trouble::Lock, [](TVantorTable&) {}, [](TVantorTable& t) { t.SetOrder(2); }, nullptr},
      {"Scoped := true", Trouble::Lock, [](TVantorTable&) {}, [](TVantorTable& t) { t.SetScoped(true); }, nullptr},
      {"ScopeEnd := rec3 while scoped", Trouble::Lock, [](TVantorTable& t) { t.SetScoped(true); },
       [](TVantorTable& t) { t.SetScopeEnd("rec3"); }, nullptr},
      {"Filter := N >", Trouble::BadValue, [](TVantorTable&) {}, [](TVantorTable& t) { t.SetFilterText("N >"); },
       nullptr},
      {"Filtered := true over the text N >", Trouble::BadValue,
       [](TVantorTable& t) {
         t.SetFiltered(false);
         t.SetFilterText("N >");
       },
       [](TVantorTable& t) { t.SetFiltered(true); }, nullptr},
      {"Query(N >)", Trouble::BadValue, [](TVantorTable&) {}, [](TVantorTable& t) { t.Query("N >"); }, nullptr},
      {"SetFilter(N >)", Trouble::BadValue, [](TVantorTable&) {}, [](TVantorTable& t) { t.SetFilter(Variant("N >")); },
       nullptr},
      {"IndexName := NVX", Trouble::BadValue, [](TVantorTable&) {}, [](TVantorTable& t) { t.SetIndexName("NVX"); },
       nullptr},
      {"SetOrder(9)", Trouble::BadValue, [](TVantorTable&) {}, [](TVantorTable& t) { t.SetOrder(9); }, nullptr},
      {"IndexName := N", Trouble::GarbledSetOrder, [](TVantorTable&) {},
       [](TVantorTable& t) { t.SetIndexName("N"); }, nullptr},
      {"SetOrder(2)", Trouble::GarbledSetOrder, [](TVantorTable&) {}, [](TVantorTable& t) { t.SetOrder(2); },
       nullptr},
  };
  for (const Case& c : cases) {
    if (c.trouble == Trouble::GarbledSetOrder && access == Access::Local) continue;
    SCOPED_TRACE(std::string(c.what) + (c.trouble == Trouble::Lock       ? " under the lock"
                                        : c.trouble == Trouble::BadValue ? ""
                                                                         : " with SetOrder garbled") +
                 ", " + nameOf(access));
    createTaggedNotes();
    TVantorTable* t = nullptr;
    std::string before, failure;
    const auto prepare = [&] {
      t = &shared(access);
      t->SetFilterText("N > 1");
      t->SetFiltered(true);
      t->SetScopeBegin("rec2");
      t->SetScopeEnd("rec4");
      ASSERT_EQ(t->FieldByName("NAME").AsString(), "rec2");
      c.prepare(*t);
      before = properties(*t) + "; " + seen(*t);
    };
    const auto agreeing = [&] {
      if (c.query != nullptr) {
        EXPECT_EQ(t->DBFilter(), c.query);
        return;
      }
      EXPECT_EQ(disagreement(*t), "") << properties(*t);
    };
    const auto call = [&] {
      failure = raised([&] { c.call(*t); });
      if (!failure.empty()) {
        EXPECT_EQ(properties(*t) + "; " + seen(*t), before) << "raised: " << failure;
      } else {
        agreeing();
      }
    };
    if (c.trouble == Trouble::Lock) {
      whileLockedElsewhere(0, prepare, call);
    } else {
      prepare();
      if (c.trouble == Trouble::GarbledSetOrder)
        intercept_ = [](standin::ServerSession& session, const standin::RequestFrame& frame) {
          if (frame.code != "0507") return false;
          session.send(frame.code, "?#garbage");
          return true;
        };
      call();
      intercept_ = nullptr;
      EXPECT_NE(failure, "") << "a value the engine refuses was taken";
    }
    if (!failure.empty() && c.trouble != Trouble::BadValue) {
      EXPECT_EQ(raised([&] { c.call(*t); }), "") << "tried again";
      agreeing();
    }
    std::string walked;
    for (t->First(); !t->Eof(); t->Next()) walked += t->FieldByName("NAME").AsString() + ",";
    EXPECT_NE(walked, "") << properties(*t);
    startAfresh();
    removeTable("notes");
  }
}

INSTANTIATE_TEST_SUITE_P(LocalAndServer, FailedSetterState, ::testing::ValuesIn(kAccesses),
                         [](const ::testing::TestParamInfo<Access>& info) {
                           return std::string(info.param == Access::Local ? "Local" : "Server");
                         });

// Scoped turned off and on again brings back the scope ScopeBegin and
// ScopeEnd name, and Scoped is on only while a scope is in force.
TEST_F(FailedCallState, ScopedOffAndOnAgainBringsBackTheNamedScope) {
  for (const Access access : kAccesses) {
    SCOPED_TRACE(nameOf(access));
    createTaggedNotes();
    TVantorTable& t = shared(access);
    const auto names = [&] {
      std::string walked;
      for (t.First(); !t.Eof(); t.Next()) walked += t.FieldByName("NAME").AsString() + ",";
      return walked + " " + properties(t);
    };
    t.SetScopeBegin("rec2");
    t.SetScopeEnd("rec3");
    t.SetScoped(true);
    EXPECT_EQ(names(), "rec2,rec3, " + properties(t));
    t.SetScoped(false);
    EXPECT_EQ(names(), "rec1,rec2,rec3,rec4,rec5, Filter '' off, IndexName NAME, scope properties 'rec2'-'rec3' off");
    t.SetScoped(true);
    EXPECT_EQ(names(), "rec2,rec3, Filter '' off, IndexName NAME, scope properties 'rec2'-'rec3' on");
    EXPECT_EQ(disagreement(t), "");
    t.SetScoped(false);
    t.SetScopeBegin("");
    t.SetScopeEnd("");
    t.SetScoped(true);
    EXPECT_EQ(names(), "rec1,rec2,rec3,rec4,rec5, Filter '' off, IndexName NAME, scope properties ''-'' off")
        << "no scope is in force";
    startAfresh();
    removeTable("notes");
  }
}

// EmptyTable on a table another process holds open: the exclusive open it
// needs is refused, and the dataset stays open, shared, on its record, with
// every record, through the server as locally.
TEST_F(FailedCallState, ARefusedEmptyTableLeavesTheTableOpenAsItWas) {
  for (const Access access : kAccesses) {
    SCOPED_TRACE(nameOf(access));
    createTaggedNotes();
    TVantorTable* t = nullptr;
    whileHeldElsewhere(
        [&] { return zr::zr_Use(path("notes.dbf").c_str(), "HOLDER", ZR_OPEN_SHARED, ZR_TABLE_FOX) > 0; },
        [&] {
          t = &shared(access);
          ASSERT_TRUE(t->Seek("rec2"));
        },
        [&] {
          const std::string before = seen(*t);
          EXPECT_NE(raised([&] { t->EmptyTable(); }), "") << "emptied under another process's open";
          ASSERT_TRUE(t->Active());
          EXPECT_FALSE(t->Exclusive());
          EXPECT_EQ(seen(*t), before);
          EXPECT_EQ(countOf(*t), "5");
        });
    startAfresh();
    removeTable("notes");
  }
}

// The same beside another process that holds the table's file lock, in
// both lock schemes: a read in the table's order waits for that lock, so a
// table closed for the zap could not be opened again on its record; the
// call is refused before it closes anything.
TEST_F(FailedCallState, AnEmptyTableRefusedUnderAnotherProcesssFileLockLeavesTheTableOpen) {
  for (const Access access : kAccesses) {
    for (const Format& format : {kFormats[0], kFormats[1]}) {
      SCOPED_TRACE(std::string(format.name) + ", " + nameOf(access));
      createNotesAs(format, 20);
      TVantorTable* t = nullptr;
      whileHeldElsewhere(
          [&] {
            const int16_t area = zr::zr_Use(path("notes.dbf").c_str(), "HOLDER", ZR_OPEN_SHARED, format.engineType);
            return area > 0 && zr::zr_Flock() != 0;
          },
          [&] {
            t = &table(access, "notes.dbf", "NAME", false);
            t->SetTableType(format.type);
            t->SetExclusive(false);
            t->Open();
            ASSERT_TRUE(t->Seek("rec2"));
          },
          [&] {
            const std::string before = seen(*t);
            EXPECT_NE(raised([&] { t->EmptyTable(); }), "") << "emptied under another process's file lock";
            ASSERT_TRUE(t->Active());
            EXPECT_FALSE(t->Exclusive());
            EXPECT_EQ(seen(*t), before);
          });
      EXPECT_EQ(countOf(*t), "5");
      EXPECT_EQ(raised([&] { t->EmptyTable(); }), "") << "tried again once the lock is gone";
      EXPECT_EQ(countOf(*t), "0");
      startAfresh();
      removeTable("notes");
    }
  }
}

// A scope ScopeBegin, ScopeEnd and Scoped name is in force after the table
// opens again, after Scoped is turned on while on, and after EmptyTable,
// refused or done: the walk keeps to it and the engine holds the scope the
// properties name.
TEST_F(FailedCallState, TheNamedScopeIsInForceAfterAnOpenAndAfterEmptyTable) {
  for (const Access access : kAccesses) {
    SCOPED_TRACE(nameOf(access));
    createTaggedNotes();
    TVantorTable* t = nullptr;
    const auto walk = [&] {
      std::string walked;
      for (t->First(); !t->Eof(); t->Next()) walked += t->FieldByName("NAME").AsString() + ",";
      return walked + " " + disagreement(*t);
    };
    whileHeldElsewhere(
        [&] { return zr::zr_Use(path("notes.dbf").c_str(), "HOLDER", ZR_OPEN_SHARED, ZR_TABLE_FOX) > 0; },
        [&] {
          t = &shared(access);
          t->SetScopeBegin("rec2");
          t->SetScopeEnd("rec3");
          t->SetScoped(true);
          t->Close();
          t->Open();
          EXPECT_EQ(walk(), "rec2,rec3, ") << "after Close and Open";
          // The engine keeps a scope with its order: on another order none
          // is in force until Scoped is turned on there.
          t->SetIndexName("N");
          t->SetScoped(true);
          EXPECT_EQ(disagreement(*t), "") << "Scoped on again while on";
          t->SetIndexName("NAME");
        },
        [&] {
          EXPECT_NE(raised([&] { t->EmptyTable(); }), "");
          EXPECT_EQ(walk(), "rec2,rec3, ") << "after a refused EmptyTable";
        });
    EXPECT_EQ(raised([&] { t->EmptyTable(); }), "");
    for (const char* name : {"rec1", "rec2", "rec3"}) {
      t->Append();
      t->FieldByName("NAME").SetAsString(name);
      t->Post();
    }
    EXPECT_EQ(walk(), "rec2,rec3, ") << "after EmptyTable";
    startAfresh();
    removeTable("notes");
  }
}

// A call that raised (a GotoKey, First or Last under another process's
// file lock) or a Go beyond the last record with EOFAction eaEOF leaves
// the dataset on no record of the table: an Edit and Post afterwards
// either raise and store nothing, or change the record the dataset stood
// on (rec2), never a record it only shows nor a new one.
TEST_F(FailedCallState, NoEditLandsOnARecordTheDatasetDoesNotStandOn) {
  const struct Case {
    const char* what;
    bool underLock;
    std::function<void(TVantorTable&)> call;
  } cases[] = {
      {"GotoKey", true,
       [](TVantorTable& t) {
         t.SetKey();
         t.FieldByName("NAME").SetAsString("rec4");
         t.GotoKey();
       }},
      {"First", true, [](TVantorTable& t) { t.First(); }},
      {"Last", true, [](TVantorTable& t) { t.Last(); }},
      {"Go(99) with eaEOF", false,
       [](TVantorTable& t) {
         t.SetEOFAction(TEOFAction::eaEOF);
         t.Go(99);
       }},
  };
  for (const Access access : kAccesses) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + nameOf(access));
      createNotes("notes.dbf");
      const std::vector<std::string> before = stored("notes.dbf");
      TVantorTable* t = nullptr;
      const auto open = [&] {
        t = &shared(access);
        ASSERT_TRUE(t->Seek("rec2"));
      };
      if (c.underLock) {
        whileLockedElsewhere(0, open, [&] { EXPECT_NE(raised([&] { c.call(*t); }), ""); });
      } else {
        open();
        raised([&] { c.call(*t); });
      }
      const std::string failure = raised([&] {
        t->Edit();
        t->FieldByName("N").SetAsInteger(77);
        t->Post();
      });
      if (!failure.empty()) raised([&] { t->Cancel(); });
      startAfresh();
      std::vector<std::string> expected = before;
      if (failure.empty()) std::replace(expected.begin(), expected.end(), std::string("rec2=2 memo of rec2"), std::string("rec2=77 memo of rec2"));
      EXPECT_EQ(stored("notes.dbf"), expected) << (failure.empty() ? "posted" : "raised: " + failure);
      removeTable("notes");
    }
  }
}

// A server that garbles every record-fetch answer of a First or Last: the
// move raises, and so does the return to the record shown, so that the
// dataset shows no record. An Edit then raises (the dataset base would take
// the empty dataset for an empty table and insert a record holding only
// what was typed) and nothing is stored; once the server answers again the
// table walks and an edit lands on its record.
TEST_F(FailedCallState, AnEditAfterAReadThatFailedRaisesAndInsertsNothing) {
  for (const Format& format : {kFormats[0], kFormats[1]}) {
    for (const bool last : {false, true}) {
      SCOPED_TRACE(std::string(format.name) + (last ? ", Last" : ", First"));
      createNotesAs(format, 20);
      const std::vector<std::string> before = liveRecords(format.engineType);
      TVantorTable& t = table(Access::Server, "notes.dbf", "NAME", false);
      t.SetTableType(format.type);
      t.SetExclusive(false);
      t.Open();
      ASSERT_TRUE(t.Seek("rec2"));
      intercept_ = [](standin::ServerSession& session, const standin::RequestFrame& frame) {
        if (frame.code != "0626") return false;
        session.send(frame.code, "?#garbage");
        return true;
      };
      EXPECT_NE(raised([&] { last ? t.Last() : t.First(); }), "");
      intercept_ = nullptr;
      const std::string edited = raised([&] {
        t.Edit();
        t.FieldByName("N").SetAsInteger(77);
        t.Post();
      });
      EXPECT_NE(edited, "") << "an Edit after a failed read was made";
      EXPECT_NE(t.State(), TDataSetState::dsInsert);
      raised([&] { t.Cancel(); });
      EXPECT_EQ(liveRecordsBeside(format.engineType), before);
      std::string walked;
      for (t.First(); !t.Eof(); t.Next()) walked += t.FieldByName("NAME").AsString() + ",";
      EXPECT_EQ(walked, "rec1,rec2,rec3,rec4,rec5,");
      t.First();
      t.Edit();
      t.FieldByName("N").SetAsInteger(77);
      t.Post();
      startAfresh();
      std::vector<std::string> expected = before;
      expected[0] = "rec1=77";
      EXPECT_EQ(liveRecords(format.engineType), expected);
      removeTable("notes");
    }
  }
}

// GotoBookmark to a record another process deleted meanwhile: while
// deleted records are hidden it raises and the dataset stays on its record,
// where an edit lands; while they show, the dataset stands on it.
TEST_F(FailedCallState, GotoBookmarkToARecordDeletedElsewhereRaisesWhileDeletedRecordsAreHidden) {
  for (const Access access : kAccesses) {
    for (const bool hidden : {true, false}) {
      SCOPED_TRACE(std::string(nameOf(access)) + (hidden ? ", deleted records hidden" : ""));
      createTaggedNotes();
      zr::zr_SetDeleted(hidden ? -1 : 0);
      TVantorTable& t = shared(access);
      ASSERT_TRUE(t.Seek("rec3"));
      const vcl::TBookmark third = t.GetBookmark();
      ASSERT_TRUE(t.Seek("rec2"));
      EXPECT_EQ(inChild([&] {
                  const int16_t area = zr::zr_Use(path("notes.dbf").c_str(), "OTHER", ZR_OPEN_SHARED, ZR_TABLE_FOX);
                  if (area <= 0) return std::string("not opened");
                  zr::zr_Go(3);
                  const bool deleted = zr::zr_Delete() != 0 && zr::zr_Commit() != 0;
                  zr::zr_Close();
                  return std::string(deleted ? "deleted" : "not deleted");
                }),
                "deleted");
      const std::string before = seen(t);
      const std::string failure = raised([&] { t.GotoBookmark(third); });
      if (hidden) {
        EXPECT_NE(failure.find("Invalid bookmark"), std::string::npos) << failure;
        EXPECT_EQ(seen(t), before);
        t.Edit();
        t.FieldByName("N").SetAsInteger(77);
        t.Post();
        EXPECT_EQ(t.FieldByName("NAME").AsString(), "rec2");
        startAfresh();
        EXPECT_EQ(liveRecords(), (std::vector<std::string>{"rec1=1", "rec2=77", "rec4=4", "rec5=5"}));
      } else {
        EXPECT_EQ(failure, "");
        EXPECT_EQ(t.FieldByName("NAME").AsString(), "rec3");
        EXPECT_TRUE(t.Deleted());
        startAfresh();
      }
      zr::zr_SetDeleted(0);
      removeTable("notes");
    }
  }
}

// A write of the table's files fails at each point of a post of a new
// record in turn (the engine takes some such records back itself and
// leaves others): a post that raises leaves no live record of its own,
// blank or not, also after Cancel, and the post tried again stores the
// record once. Three formats, locally and through the server.
TEST_F(FailedCallState, APostThatRaisesTakesItsNewRecordBack) {
  std::vector<std::string> expected = {"rec1=1", "rec2=2", "rec3=3", "rec4=4", "rec5=5", "new1=1000"};
  std::sort(expected.begin(), expected.end());
  for (const Access access : kAccesses) {
   for (const mxe7_test::Call call : {mxe7_test::Call::Write, mxe7_test::Call::Lock}) {
    for (const Format& format : kFormats) {
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(format.name) + ", " + nameOf(access) + ", " + mxe7_test::callName(call) + " " + std::to_string(n) + " failed");
        createNotesAs(format, 100);
        TVantorTable& t = table(access, "notes.dbf", "NAME", false);
        t.SetTableType(format.type);
        t.SetExclusive(false);
        t.Open();
        const auto post = [&] {
          if (t.State() != TDataSetState::dsInsert) t.Append();
          t.FieldByName("NAME").SetAsString("new1");
          t.FieldByName("N").SetAsInteger(1000);
          t.FieldByName("NOTE").SetAsString("the new memo");
          t.Post();
        };
        mxe7_test::failCalls(call, n);
        const std::string failure = raised(post);
        const bool pastThePost = mxe7_test::callsTried(call) < n;
        mxe7_test::stopFailing(call);
        if (!failure.empty()) {
          EXPECT_EQ(raised([&] { t.Cancel(); }), "");
          EXPECT_EQ(liveRecordsBeside(format.engineType).size(), 5u) << "after Cancel; the post raised: " << failure;
          EXPECT_EQ(raised(post), "") << "the retry";
        }
        startAfresh();
        std::vector<std::string> live = liveRecords(format.engineType);
        std::sort(live.begin(), live.end());
        EXPECT_EQ(live, expected) << (failure.empty() ? "posted" : "raised: " + failure);
        removeTable("notes");
        if (pastThePost) break;
      }
    }
   }
  }
}

}  // namespace
}  // namespace vantor_test
