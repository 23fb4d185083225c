// Work areas in server access over real connections, against the stand-in
// server program forwarding to real tables (it serves one connection at a
// time): which opens share a connection, work areas that go on serving
// after their connection reconnects, and the numbers of work areas whose
// engine and servers each count from 1.
#include <fstream>
#include <functional>
#include <iterator>

#include "flat_fixture.h"
#include "frame/flat_library.h"
#include "server_process.h"

namespace flat_test {
namespace {

using standin::ServerProcess;

class ServerAccess : public FlatTest {
 protected:
  void SetUp() override {
    FlatTest::SetUp();
    makePeople(path("people.dbf"), threePeople());
    makePeople(path("others.dbf"), {{"Dora", 40, true, ""}});
    server_ = std::make_unique<ServerProcess>(STANDIN_SERVER,
                                              std::vector<std::string>{"--database", "DEMO=" + folder().string()});
    ASSERT_NE(server_->port(), 0);
    clearFailures();
  }
  void TearDown() override {
    kr_CloseAll();
    for (int32_t handle : connections()) kr_con_UnInitConn(handle);
    FlatTest::TearDown();
  }

  int16_t useRemote(const char* alias, const char* password) {
    return kr_UseVB("DEMO", alias, 0, 2, "127.0.0.1", "", password, server_->port(), 1);
  }
  // The handles of the library's connections.
  static std::vector<int32_t> connections() {
    std::vector<int32_t> handles;
    flatapi::FlatLibrary& state = flatapi::library();
    state.Connections().forEach([&](flatapi::ServerConnection& c) { handles.push_back(state.ConnectionHandle(&c)); });
    return handles;
  }

  std::unique_ptr<ServerProcess> server_;
};

TEST_F(ServerAccess, OpensShareAConnectionOnlyWithTheSameLogin) {
  const size_t before = connections().size();
  ASSERT_GT(useRemote("people.dbf", ""), 0) << lastFailure();
  ASSERT_EQ(connections().size(), before + 1);
  EXPECT_EQ(kr_Connected(), -1);
  // Another table under the same login: the same connection.
  ASSERT_GT(useRemote("others.dbf", ""), 0) << lastFailure();
  EXPECT_EQ(connections().size(), before + 1);
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Dora");
  // A table the server does not open says so.
  EXPECT_EQ(useRemote("nosuch.dbf", ""), 0);
  EXPECT_EQ(lastFailure(), "The server did not open nosuch.dbf in DEMO");
  clearFailures();
  // Another password is another login (the stand-in serves one connection
  // at a time).
  kr_CloseAll();
  for (int32_t handle : connections()) kr_con_SetActive(handle, 0);
  ASSERT_GT(useRemote("others.dbf", "other"), 0) << lastFailure();
  EXPECT_EQ(connections().size(), before + 2);
  EXPECT_TRUE(failures().empty()) << lastFailure();
}

TEST_F(ServerAccess, AWorkAreaGoesOnAfterItsConnectionReconnects) {
  const int16_t people = useRemote("people.dbf", "");
  ASSERT_GT(people, 0) << lastFailure();
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Anna");
  kr_Skip(1);
  kr_SetConnectionActive(0);
  EXPECT_EQ(kr_Connected(), 0);
  kr_SetConnectionActive(1);
  EXPECT_EQ(kr_Connected(), -1);
  // The server kept the table; the first request after the reconnect must
  // select it again and go on, not answer as if no table were open.
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Bernd");
  EXPECT_EQ(kr_RecNo(), 2);
  EXPECT_TRUE(failures().empty()) << lastFailure();
}

// The engine and each server number their work areas from 1; before,
// both tables here were number 1, kr_Select could not reach the server's,
// and kr_Close closed it while the local one was current.
TEST_F(ServerAccess, LocalAndServerWorkAreasNeverShareANumberAndCloseClosesTheCurrentOne) {
  const int16_t local = usePeople(path("others.dbf"), "OTHERS");
  const int16_t remote = useRemote("people.dbf", "");
  ASSERT_GT(remote, 0) << lastFailure();
  // A second server counts from 1 as well.
  ServerProcess secondServer(STANDIN_SERVER, {"--database", "DEMO=" + folder().string()});
  const int16_t secondRemote =
      kr_UseVB("DEMO", "others.dbf", 0, 2, "127.0.0.1", "", "", secondServer.port(), 1);
  ASSERT_GT(secondRemote, 0) << lastFailure();
  EXPECT_NE(remote, local);
  EXPECT_NE(secondRemote, local);
  EXPECT_NE(secondRemote, remote);

  const std::pair<int16_t, const char*> tables[] = {{local, "Dora"}, {remote, "Anna"}, {secondRemote, "Dora"}};
  for (const auto& [area, first] : tables) {
    kr_Select(area);
    EXPECT_EQ(kr_WorkArea(kr_Alias(area)), area);
    EXPECT_STREQ(kr_GetTrimString("NAME"), first) << area;
  }
  kr_Select(local);
  kr_Close();
  EXPECT_EQ(kr_Alias(local), nullptr);
  kr_Select(remote);
  EXPECT_STREQ(kr_Alias(remote), "people.dbf");
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Anna");
  kr_Skip(1);
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Bernd");
  kr_Close();
  EXPECT_EQ(kr_Alias(remote), nullptr);
  kr_Select(secondRemote);
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Dora");
  clearFailures();
  kr_CloseAll();
}

// A local work area the library numbered apart from the engine is still the
// engine's own number to a relation.
TEST_F(ServerAccess, ARelationReachesALocalChildNumberedApartFromTheEngine) {
  makePeople(path("kids.dbf"), threePeople());
  ASSERT_GT(useRemote("people.dbf", ""), 0) << lastFailure();
  const int16_t parent = usePeople(path("people.dbf"), "PARENTS");
  const int16_t child = kr_Use(path("kids.dbf").c_str(), "KIDS", 2, 2);  // exclusive, for its tag
  ASSERT_GT(child, 0) << lastFailure();
  ASSERT_GT(kr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0) << lastFailure();
  kr_Select(parent);
  kr_SetRelation(child, "NAME");
  kr_Go(2);
  kr_Select(child);
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Bernd");
  EXPECT_TRUE(failures().empty()) << lastFailure();
}

// An open work area stays with the table it opened. Before, attaching
// another connection moved its reads and writes to the other server's table
// of the same name.
TEST_F(ServerAccess, AnOpenWorkAreaKeepsItsConnection) {
  std::filesystem::create_directory(path("second"));
  makePeople(path("second") / "people.dbf", {{"Lokal1", 1, true, ""}});
  ServerProcess secondServer(STANDIN_SERVER, {"--database", "DEMO=" + path("second").string()});
  const int16_t area = useRemote("people.dbf", "");
  ASSERT_GT(area, 0) << lastFailure();
  // The other server's table of the same name, opened through the
  // connection made with the handle (same host, port and login).
  const int32_t second = kr_con_InitConn();
  kr_con_SetPort(second, secondServer.port());
  ASSERT_GT(kr_UseVB("DEMO", "people.dbf", 0, 2, "127.0.0.1", "", "", secondServer.port(), 1), 0) << lastFailure();
  ASSERT_EQ(kr_con_GetActive(second), -1);
  kr_Select(area);

  kr_SetVantorConnection(area, second);
  EXPECT_EQ(lastFailure(), "Cannot perform this operation on an open table");
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Anna");
  kr_PutString("NAME", "WRITTEN-A");
  kr_Commit();
  kr_CloseAll();
  usePeople(path("people.dbf"), "FIRST");
  EXPECT_STREQ(kr_GetTrimString("NAME"), "WRITTEN-A");
  usePeople(path("second") / "people.dbf", "SECOND");
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Lokal1");
}

// A write whose value pointer is null changes nothing and reports the
// engine's 3050 on a local work area and on a server's alike. Before, the
// server's work area sent the write without its value: the server's table
// held an empty name, age 0, False and an empty memo, and nobody was told.
TEST_F(ServerAccess, AWriteWithoutItsValueChangesNothingLocallyOrOnTheServer) {
  struct Write {
    const char* field;
    std::function<void()> write;
  };
  const Write writes[] = {
      {"NAME", [] { kr_PutString("NAME", nullptr); }},
      {"NAME", [] { kr_Replace("NAME", KR_REPLACE_STRING, nullptr); }},
      {"NAME", [] { kr_PutDateString("NAME", nullptr); }},
      {"AGE", [] { kr_Replace("AGE", KR_REPLACE_DOUBLE, nullptr); }},
      {"ACTIVE", [] { kr_Replace("ACTIVE", KR_REPLACE_LOGICAL, nullptr); }},
      {"NOTES", [] { kr_PutMemo("NOTES", nullptr); }},
  };
  // Anna's values as the work area reads them.
  const auto values = [] {
    std::string text = std::string(kr_GetTrimString("NAME")) + "|" + std::to_string(kr_GetLong("AGE")) + "|" +
                       std::to_string(kr_GetLogical("ACTIVE")) + "|";
    const char* memo = kr_GetMemo("NOTES", 0);
    return text + (memo != nullptr ? memo : "");
  };
  makePeople(path("anna.dbf"), {{"Anna", 34, true, "Notiz"}});
  const std::string anna = "Anna|34|-1|Notiz";
  for (const bool remote : {false, true}) {
    SCOPED_TRACE(remote ? "server" : "local");
    ASSERT_GT(remote ? useRemote("anna.dbf", "") : usePeople(path("anna.dbf"), "ANNA"), 0) << lastFailure();
    ASSERT_EQ(values(), anna);
    for (const Write& w : writes) {
      SCOPED_TRACE(w.field);
      clearFailures();
      kr_Rlock(1);
      w.write();
      kr_Post();
      EXPECT_FALSE(failures().empty());
      if (!failures().empty()) {
        EXPECT_EQ(failures().front().code, 3050);
        EXPECT_EQ(failures().front().text, "Invalid address passed to MXE function");
      }
      EXPECT_EQ(values(), anna);
    }
    kr_CloseAll();
  }
  usePeople(path("anna.dbf"), "ANNA");
  EXPECT_EQ(values(), anna);
  kr_CloseAll();
}

// The same calls on a local work area and on a server's over the same table
// give the same results and report the same failures, and a refused write
// changes nothing. Before, a server's work area reported no failure for a
// write its server refused (a read-only table, an I field and 10^12, an
// unknown field or type code): the caller took the write for done. Nor did
// it for an unknown field read, a seek without an order or no expression to
// evaluate: it sent the request and answered an empty value.
TEST_F(ServerAccess, ACallFailsOnAServersWorkAreaWhereItFailsOnALocalOne) {
  ASSERT_GT(kr_CreateNew(path("ints.dbf").c_str(), "MAKING", 2, 2), 0) << lastFailure();
  kr_CreateField("K", "I", 4, 0);
  kr_CreateField("N", "N", 12, 0);
  ASSERT_NE(kr_CreateExec(), 0) << lastFailure();
  kr_CloseAll();
  ASSERT_GT(kr_Use(path("ints.dbf").c_str(), "MAKING", 0, 2), 0) << lastFailure();
  kr_AppendBlank();
  kr_PutLong("K", 10000000);
  kr_PutDouble("N", 41706200000.0);
  kr_Post();
  kr_CloseAll();
  const auto bytes = [&](const char* file) {
    std::ifstream in(path(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // A failed text read answers no text: the engine an empty one, the
  // export that catches a server's refusal none at all.
  const auto text = [](const char* value) { return value != nullptr ? std::string(value) : std::string(); };

  struct Call {
    const char* what;
    const char* table;
    int32_t openMode;  // 1 read-only, 0 shared
    std::function<std::string()> call;
    // The server's answer names no reason: the failure is the flat
    // interface's own, and its text says what the server refused.
    const char* refusedWithoutReason = nullptr;
    // A value the type asked for cannot hold: refused (6200) where it is
    // read, never cut to another number.
    bool integerOverflow = false;
  };
  const Call calls[] = {
      {"PutString read-only", "people.dbf", 1, [] { kr_PutString("NAME", "X"); return std::string(); }},
      {"Delete read-only", "people.dbf", 1, [] { kr_Delete(); return std::to_string(kr_Deleted()); }},
      {"AppendBlank read-only", "people.dbf", 1, [] { return std::to_string(kr_AppendBlank()); }},
      {"Pack read-only", "people.dbf", 1, [] { kr_Pack(); return std::string(); }},
      {"Zap read-only", "people.dbf", 1, [] { kr_Zap(); return std::string(); }},
      {"Append read-only", "people.dbf", 1, [] { return std::to_string(kr_Append()); }, "The server refused Append"},
      {"Recall read-only", "people.dbf", 1, [] { kr_Recall(); return std::string(); }},
      {"PutMemo read-only", "people.dbf", 1, [] { kr_PutMemo("NOTES", "neu"); return std::string(); }},
      {"PutBlob read-only", "people.dbf", 1, [] { return std::to_string(kr_PutBlob("NOTES", "neu", 3)); },
       "The server refused PutBlob"},
      {"PutRecord read-only", "people.dbf", 1, [] {
         std::string record(size_t(kr_RecSize()), ' ');
         kr_GetRecord(record.data());
         record[1] = 'X';
         kr_PutRecord(record.data());
         return std::string();
       }},
      {"Reindex read-only", "people.dbf", 1, [] { kr_Reindex(); return std::string(); }},
      {"PutDouble I 1e12", "ints.dbf", 0, [] { kr_PutDouble("K", 1e12); return std::to_string(kr_GetLong("K")); }},
      {"PutString unknown field", "people.dbf", 0, [] { kr_PutString("NOSUCH", "X"); return std::string(); }},
      {"Replace unknown type", "people.dbf", 0, [] { kr_Replace("NAME", 999, "X"); return std::string(); }},
      {"GetString unknown field", "people.dbf", 0, [&] { return text(kr_GetString("NOSUCH")); }},
      {"GetString NULL", "people.dbf", 0, [&] { return text(kr_GetString(nullptr)); }},
      {"GetDouble unknown field", "people.dbf", 0, [] { return std::to_string(kr_GetDouble("NOSUCH")); }},
      {"GetLong unknown field", "people.dbf", 0, [] { return std::to_string(kr_GetLong("NOSUCH")); }},
      {"Seek NULL without an order", "people.dbf", 0, [] { return std::to_string(kr_Seek(nullptr)); }},
      {"EvalString NULL", "people.dbf", 0, [&] { return text(kr_EvalString(nullptr)); }},
      {"EvalNumeric NULL", "people.dbf", 0, [] { return std::to_string(kr_EvalNumeric(nullptr)); }},
      {"GetTrimString known field", "people.dbf", 0, [&] { return text(kr_GetTrimString("name ")); }},
      {"GetLong by number", "people.dbf", 0, [] { return std::to_string(kr_GetLong("2")); }},
      {"GetInteger of 10,000,000", "ints.dbf", 0, [] { return std::to_string(kr_GetInteger("K")); }, nullptr, true},
      {"GetInteger of 41,706,200,000", "ints.dbf", 0, [] { return std::to_string(kr_GetInteger("N")); }, nullptr,
       true},
      {"GetLong of 41,706,200,000", "ints.dbf", 0, [] { return std::to_string(kr_GetLong("N")); }, nullptr, true},
  };
  const std::string people = bytes("people.dbf"), ints = bytes("ints.dbf");
  for (const Call& c : calls) {
    SCOPED_TRACE(c.what);
    struct Outcome {
      std::string result;
      std::vector<int32_t> codes;
      std::string text;
    } outcomes[2];
    for (const bool remote : {false, true}) {
      const int16_t area = remote ? kr_UseVB("DEMO", c.table, c.openMode, 2, "127.0.0.1", "", "", server_->port(), 1)
                                  : kr_Use(path(c.table).c_str(), "T", c.openMode, 2);
      ASSERT_GT(area, 0) << lastFailure();
      kr_Rlock(1);
      clearFailures();
      Outcome& o = outcomes[remote];
      o.result = c.call();
      for (const Failure& f : failures()) o.codes.push_back(f.code);
      o.text = lastFailure();
      kr_CloseAll();
    }
    EXPECT_EQ(outcomes[1].result, outcomes[0].result);
    if (c.integerOverflow) {
      // The server's engine refuses the read as well and answers 0, never a
      // cut number, with its refusal behind it: the caller hears the same
      // 6200 as from a local table.
      EXPECT_EQ(outcomes[0].result, "0");
      EXPECT_EQ(outcomes[0].codes, std::vector<int32_t>{6200});
      EXPECT_EQ(outcomes[1].codes, std::vector<int32_t>{6200}) << outcomes[1].text;
      EXPECT_NE(outcomes[1].text.find(outcomes[0].text), std::string::npos)
          << outcomes[0].text << " / " << outcomes[1].text;
    } else if (c.refusedWithoutReason != nullptr) {
      EXPECT_FALSE(outcomes[0].codes.empty());
      EXPECT_EQ(outcomes[1].codes, std::vector<int32_t>{KR_ERROR_LIBRARY});
      EXPECT_EQ(outcomes[1].text, c.refusedWithoutReason);
    } else {
      EXPECT_EQ(outcomes[1].codes, outcomes[0].codes) << outcomes[0].text << " / " << outcomes[1].text;
      EXPECT_NE(outcomes[1].text.find(outcomes[0].text), std::string::npos)
          << outcomes[0].text << " / " << outcomes[1].text;
    }
    EXPECT_EQ(bytes("people.dbf"), people);
    EXPECT_EQ(bytes("ints.dbf"), ints);
  }
}

// Calls the engine refuses for what they are given (an expression that does
// not compile, an order, a bitmap or a record that is not there, a step the
// open mode forbids, a file that cannot be opened) report the engine's
// number and text on a server's work area as on a local one, and answer the
// same value. Before, a server's work area answered the same neutral value
// and reported nothing: a filter that did not compile left every record
// visible without a word, an evaluation answered 0. Where the engine makes
// two reports (an expression that neither compiles nor evaluates), the
// server names the first, the cause.
TEST_F(ServerAccess, ACallTheEngineRefusesReportsTheSameOnAServersWorkArea) {
  ASSERT_GT(kr_Use(path("people.dbf").c_str(), "PEOPLE", 2, 2), 0) << lastFailure();
  ASSERT_GT(kr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0) << lastFailure();
  kr_CloseAll();
  const auto text = [](const char* value) { return value != nullptr ? std::string(value) : std::string(); };
  const auto names = [] {
    std::string seen;
    for (kr_GoTop(); !kr_Eof(); kr_Skip(1)) seen += std::string(kr_GetTrimString("NAME")) + ",";
    return seen;
  };
  // The server looks a file name up in its database folder, which is this one.
  const std::string missing = path("missing.dbf").string(), noBitmap = path("nosuch.ryo").string();
  const auto newFilter = [] { return std::to_string(kr_RYOFilterCreate()) + ":"; };
  struct Call {
    const char* what;
    int32_t openMode;  // 0 shared, 1 read-only
    std::function<std::string()> call;
  };
  const Call calls[] = {
      {"SetFilter, then a walk", 0, [&] { kr_SetFilter("NAME = ("); return names(); }},
      {"SetFilter of a text", 0, [&] { kr_SetFilter("NAME"); return names(); }},
      {"Query", 0, [] { return std::to_string(kr_Query("NAME = (")); }},
      {"QueryTest", 0, [] { return std::to_string(kr_QueryTest("NAME = (")); }},
      {"Locate", 0, [] { return std::to_string(kr_Locate("NAME = (", 0, 0)); }},
      {"EvalLogical", 0, [] { return std::to_string(kr_EvalLogical("NAME = (")); }},
      {"EvalNumeric", 0, [] { return std::to_string(kr_EvalNumeric("AGE * 2 +")); }},
      {"EvalString", 0, [&] { return text(kr_EvalString("NAME +")); }},
      {"EvalTest", 0, [] { return std::to_string(kr_EvalTest("NAME = (")); }},
      {"SetOrder(99)", 0, [] { return std::to_string(kr_SetOrder(99)); }},
      {"TagDelete shared", 0, [] { return std::to_string(kr_TagDelete("NAME")); }},
      {"TagDelete read-only", 1, [] { return std::to_string(kr_TagDelete("NAME")); }},
      {"DbfEncrypt read-only", 1, [] { return std::to_string(kr_DbfEncrypt()); }},
      {"DbfDecrypt read-only", 1, [] { return std::to_string(kr_DbfDecrypt()); }},
      {"SetRelation(99)", 0, [] { kr_SetRelation(99, "NAME"); return std::string(); }},
      {"GetMemo of a text field", 0, [&] { return text(kr_GetMemo("NAME", 0)); }},
      {"BlobToFile of a text field", 0, [] { return std::to_string(kr_BlobToFile("NAME", "x.bin")); }},
      {"FieldName(99)", 0, [&] { return text(kr_FieldName(99)); }},
      {"AppendFrom a missing file", 0, [&] { return std::to_string(kr_AppendFrom(missing.c_str(), 0, "")); }},
      {"CopyFileText type 1", 0, [] { return std::to_string(kr_CopyFileText("out.txt", 1)); }},
      {"RYOFilterActivate(99)", 0, [] { return std::to_string(kr_RYOFilterActivate(99, 1)); }},
      {"RYOFilterDestroy(99)", 0, [] { return std::to_string(kr_RYOFilterDestroy(99)); }},
      {"RYOFilterGetBit(99)", 0, [] { return std::to_string(kr_RYOFilterGetBit(99, 1)); }},
      {"RYOFilterSetBit(99)", 0, [] { return std::to_string(kr_RYOFilterSetBit(99, 1, 1)); }},
      {"RYOFilterSave(99)", 0, [] { return std::to_string(kr_RYOFilterSave(99, "f.ryo")); }},
      {"RYOFilterRestore a missing file", 0, [&] { return std::to_string(kr_RYOFilterRestore(noBitmap.c_str())); }},
      {"RYOFilterGetBit record 999", 0, [&] { return newFilter() + std::to_string(kr_RYOFilterGetBit(1, 999)); }},
      {"RYOFilterSetBit record 0", 0, [&] { return newFilter() + std::to_string(kr_RYOFilterSetBit(1, 0, 1)); }},
      {"GetQueryBit(999)", 0, [] { return std::to_string(kr_GetQueryBit(999)); }},
      {"SetQueryBit(999)", 0, [] { kr_SetQueryBit(999, 1); return std::string(); }},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.what);
    struct Outcome {
      std::string result;
      std::vector<Failure> failures;
    } outcomes[2];
    for (const bool remote : {false, true}) {
      const int16_t area = remote ? kr_UseVB("DEMO", "people.dbf", c.openMode, 2, "127.0.0.1", "", "", server_->port(), 1)
                                  : kr_Use(path("people.dbf").c_str(), "PEOPLE", c.openMode, 2);
      ASSERT_GT(area, 0) << lastFailure();
      clearFailures();
      outcomes[remote].result = c.call();
      outcomes[remote].failures = failures();
      kr_CloseAll();
    }
    const Outcome &local = outcomes[0], &served = outcomes[1];
    EXPECT_EQ(served.result, local.result);
    ASSERT_FALSE(local.failures.empty());
    if (served.failures.size() != 1) {
      ADD_FAILURE() << served.failures.size() << " failures on the server's work area";
      continue;
    }
    EXPECT_EQ(served.failures[0].code, local.failures[0].code) << served.failures[0].text;
    EXPECT_NE(served.failures[0].text.find(local.failures[0].text), std::string::npos)
        << local.failures[0].text << " / " << served.failures[0].text;
  }
}

// A tag added to a single-tag index file of a server's shared table is
// refused with the engine's report, and the server serves on: its other
// users keep their work areas. Before, the engine under the server crashed
// and took the server down for every user.
TEST_F(ServerAccess, ATagIntoASingleTagFileIsRefusedAndTheServerServesOn) {
  ASSERT_GT(useRemote("people.dbf", ""), 0) << lastFailure();
  ASSERT_GT(kr_Index("x.idx", "NAME", 0, 0, ""), 0) << lastFailure();
  kr_CloseAll();
  const int16_t others = useRemote("others.dbf", "");
  ASSERT_GT(others, 0) << lastFailure();
  ASSERT_GT(useRemote("people.dbf", ""), 0) << lastFailure();
  const auto bytes = [this] {
    std::ifstream in(path("x.idx"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes();
  ASSERT_FALSE(before.empty());
  clearFailures();
  EXPECT_EQ(kr_IndexTag("x.idx", "NAME", "NAME", 0, 0, ""), 0);
  ASSERT_EQ(failures().size(), 1u);
  EXPECT_EQ(failures()[0].code, 8150) << failures()[0].text;
  EXPECT_NE(failures()[0].text.find("x.idx"), std::string::npos) << failures()[0].text;
  EXPECT_EQ(bytes(), before);
  // The same connection serves both work areas still.
  clearFailures();
  kr_GoTop();
  EXPECT_STREQ(kr_GetTrimString("NAME"), threePeople().front().name.c_str()) << lastFailure();
  ASSERT_NE(kr_Select(others), 0);
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Dora") << lastFailure();
  EXPECT_TRUE(failures().empty()) << lastFailure();
}

// A relation's child is named to the engine or the server by its own
// number there, which names an unrelated work area anywhere else.
TEST_F(ServerAccess, ARelationLinksOnlyWorkAreasInOnePlace) {
  const int16_t remote = useRemote("people.dbf", "");
  ASSERT_GT(remote, 0) << lastFailure();
  const int16_t local = usePeople(path("others.dbf"), "OTHERS");
  ServerProcess secondServer(STANDIN_SERVER, {"--database", "DEMO=" + folder().string()});
  const int16_t otherServer = kr_UseVB("DEMO", "others.dbf", 0, 2, "127.0.0.1", "", "", secondServer.port(), 1);
  ASSERT_GT(otherServer, 0) << lastFailure();
  const std::pair<int16_t, int16_t> parentAndChild[] = {{local, remote}, {remote, local}, {remote, otherServer}};
  for (const auto& [parent, child] : parentAndChild) {
    SCOPED_TRACE(std::to_string(parent) + " -> " + std::to_string(child));
    kr_Select(parent);
    clearFailures();
    kr_SetRelation(child, "NAME");
    EXPECT_EQ(lastFailure(), "A relation links work areas of one engine or one server: work area " +
                                 std::to_string(child) + " is not where the current one is");
  }
}

// Both code the caller's buffer in place and return it, with no work area
// open (the engine's cipher) and on a server's work area (the server's).
// Before, kr_Decrypt failed without a work area and a server's work area
// left the buffer as it was.
TEST_F(ServerAccess, EncryptAndDecryptCodeTheCallersBufferInPlaceWithOrWithoutAWorkArea) {
  const std::string plain = "Geheime Daten 1234";
  const auto length = int32_t(plain.size());
  std::string local = plain;
  EXPECT_EQ(kr_Encrypt(local.data(), "schluessel", length), local.data());
  EXPECT_NE(local, plain);
  std::string decoded = local;
  EXPECT_EQ(kr_Decrypt(decoded.data(), "schluessel", length), decoded.data()) << lastFailure();
  EXPECT_EQ(decoded, plain);

  ASSERT_GT(useRemote("people.dbf", ""), 0) << lastFailure();
  std::string remote = plain;
  EXPECT_EQ(kr_Encrypt(remote.data(), "schluessel", length), remote.data());
  EXPECT_EQ(remote, local);
  EXPECT_EQ(kr_Decrypt(remote.data(), "schluessel", length), remote.data());
  EXPECT_EQ(remote, plain);
  EXPECT_TRUE(failures().empty()) << lastFailure();
}

}  // namespace
}  // namespace flat_test
