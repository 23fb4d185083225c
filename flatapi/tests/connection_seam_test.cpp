// Connections with a stand-in for the connection client: their handles and
// names, their properties, which opens share one, server opens of work areas,
// and what a work area does once its connection is freed.
#include <gtest/gtest.h>

#include <algorithm>

#include "frame/flat_library.h"
#include "mxex7.h"
#include "stand_ins.h"

namespace flat_test {
namespace {

// Every connection the fake factory makes, in order of creation. Tests clear it and then read what
// a call created. The entries do not own the connections: those are handed to the library.
std::vector<FakeConnection*> gMade;

// The same factory serves every library instance, so gMade records connections whichever instance
// asks for them.
flatapi::ConnectionFactory fakeConnections() {
  return [] {
    auto connection = std::make_unique<FakeConnection>();
    gMade.push_back(connection.get());
    return connection;
  };
}

flatapi::QueryFactory fakeQueries() {
  return [] { return std::make_unique<FakeQuery>(); };
}

class ConnectionSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fakes are installed before the global library's work areas are closed, and gMade is cleared
    // last so nothing left over is counted.
    flatapi::library().SetFactories(fakeConnections(), fakeQueries());
    kr_CloseAll();
    // With no function registered, failures are only written into info_.
    kr_SetErrorFunc(nullptr, &info_);
    gMade.clear();
  }
  void TearDown() override {
    kr_CloseAll();
    // Detaches the record before info_ goes away with the fixture.
    kr_SetErrorFunc(nullptr, nullptr);
  }
  std::string lastFailure() const { return info_.text != nullptr ? info_.text : ""; }

  KR_ERRORINFO info_{};
};

TEST(ConnectionHandles, CountFromOneNameTheConnectionsAndComeBackToOne) {
  // A library of its own, so the handle counter starts fresh and not where other tests left it.
  flatapi::FlatLibrary state(fakeConnections(), fakeQueries());
  gMade.clear();
  EXPECT_EQ(state.InitConnection(), 1);
  EXPECT_EQ(state.InitConnection(), 2);
  ASSERT_EQ(gMade.size(), 2u);
  EXPECT_EQ(gMade[0]->Name(), "FConn_1");
  // The defaults a new connection has before any property is set.
  EXPECT_EQ(gMade[0]->Host(), "127.0.0.1");
  EXPECT_EQ(gMade[0]->Port(), 8121);
  EXPECT_FALSE(gMade[0]->triggers);

  // After 2147483637 the counter yields 2147483638 and then starts over at 1.
  state.Connections().setCounter(2147483637);
  EXPECT_EQ(state.InitConnection(), 2147483638);
  EXPECT_EQ(state.InitConnection(), 1);
  // Look-up takes the first connection with the handle.
  EXPECT_EQ(state.FindConnection(1), gMade[0]);
  EXPECT_EQ(state.FindConnection(0), nullptr);
}

TEST_F(ConnectionSeam, PropertiesAreSetAndReadByHandle) {
  const int32_t handle = kr_con_InitConn();
  ASSERT_GT(handle, 0) << lastFailure();
  kr_con_SetHost(handle, "db.example");
  kr_con_SetPort(handle, 9000);
  kr_con_SetUser(handle, "anna");
  kr_con_SetPassword(handle, "secret");
  kr_con_SetServerName(handle, "MAIN");
  kr_con_SetGroupName(handle, "GROUP");
  EXPECT_STREQ(kr_con_GetHost(handle), "db.example");
  EXPECT_EQ(kr_con_GetPort(handle), 9000);
  // The user name comes back upper-cased; the other texts come back as given.
  EXPECT_STREQ(kr_con_GetUser(handle), "ANNA");
  EXPECT_STREQ(kr_con_GetPassword(handle), "secret");
  EXPECT_STREQ(kr_con_GetServerName(handle), "MAIN");
  EXPECT_STREQ(kr_con_GetGroupName(handle), "GROUP");
  EXPECT_EQ(kr_con_GetActive(handle), 0);
  kr_con_SetActive(handle, 3);
  // A non-zero value turns the connection on, and active reads back as -1, not as the value set.
  EXPECT_EQ(kr_con_GetActive(handle), -1);

  // Handle 0 names no connection: numbers read as 0 and texts as null.
  EXPECT_EQ(kr_con_GetPort(0), 0);
  EXPECT_EQ(kr_con_GetHost(0), nullptr);
  kr_con_UnInitConn(handle);
  EXPECT_EQ(kr_con_GetHost(handle), nullptr);
  EXPECT_EQ(lastFailure(), "No connection has the handle " + std::to_string(handle));
}

TEST_F(ConnectionSeam, AnOpenSharesAConnectionOnlyWithTheSameLogin) {
  struct Case {
    const char* host;
    const char* user;
    const char* password;
    int32_t port;
    bool shares;  // with the first open's connection
  };
  // Port, user, password and host must all match; the user only up to case, the host exactly.
  const Case cases[] = {
      {"db", "anna", "pw", 8121, true},    {"db", "ANNA", "pw", 8121, true},  {"db", "anna", "pw", 9999, false},
      {"db", "otto", "pw", 8121, false},   {"db", "anna", "xx", 8121, false}, {"DB", "anna", "pw", 8121, false},
  };
  // Connections of other tests of this process have other hosts.
  ASSERT_GT(kr_UseVB("t", "FIRST", 0, 2, "db", "anna", "pw", 8121, 1), 0) << lastFailure();
  ASSERT_EQ(gMade.size(), 1u);
  FakeConnection* first = gMade[0];
  int alias = 0;
  // Each case opens under a new alias, so it is a new work area, and an empty gMade means the open
  // reused the first connection.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + c.user + " " + c.password + " " + std::to_string(c.port));
    gMade.clear();
    const std::string name = "A" + std::to_string(++alias);
    ASSERT_GT(kr_UseVB("t", name.c_str(), 0, 2, c.host, c.user, c.password, c.port, 1), 0) << lastFailure();
    EXPECT_EQ(gMade.empty(), c.shares);
  }
  // A blank host is no host to share.
  gMade.clear();
  // Same blank host, login and port twice, yet each open makes its own connection.
  kr_UseVB("t", "B1", 0, 2, "  ", "", "", 8121, 1);
  kr_UseVB("t", "B2", 0, 2, "  ", "", "", 8121, 1);
  EXPECT_EQ(gMade.size(), 2u);
  EXPECT_TRUE(first->Active());
}

TEST_F(ConnectionSeam, AServerOpenReadsTheStructureTheServerSends) {
  const int16_t area = kr_UseVB("/data/people.dbf", "PEOPLE", 0, 2, "open.example", "", "", 8121, 1);
  // 5 is the number the first work area gets in these tests.
  ASSERT_EQ(area, 5) << lastFailure();
  ASSERT_EQ(gMade.size(), 1u);
  // Connected reads as -1, the library's true.
  EXPECT_EQ(kr_Connected(), -1);
  EXPECT_STREQ(kr_GetDatabaseName(), "/data/people.dbf");
  EXPECT_EQ(kr_FieldCount(), 1);
  EXPECT_EQ(kr_FieldNum("name"), 1);
  EXPECT_EQ(kr_FieldWidth("NAME"), 10);
  EXPECT_EQ(kr_FieldOffset("NAME"), 1);
  EXPECT_EQ(kr_RecCount(), 7);
  // In server access the server's count after an append is kept as it is.
  EXPECT_EQ(kr_Append(), 8);
  EXPECT_EQ(kr_RecordCount(), 8);
  EXPECT_EQ(kr_Edit(), -1);
  // Engine-only operations send nothing.
  const size_t sent = gMade[0]->table.requests.size();
  EXPECT_EQ(kr_ErrorLevel(1), 0);
  EXPECT_EQ(kr_MemAlloc(10), nullptr);
  EXPECT_EQ(gMade[0]->table.requests.size(), sent);

  // The access method can change only while no table is open.
  kr_SetAccessMethod(0);
  EXPECT_EQ(lastFailure(), "Cannot perform this operation on an open table");
}

// A failure returns 0 and keeps the answer before it: asking the same row
// again gives that answer from memory, as every repeated row does.
TEST_F(ConnectionSeam, AFailedGoToRowIsReportedAndKeepsTheAnswerBefore) {
  ASSERT_EQ(kr_UseVB("t", "PEOPLE", 0, 2, "rows.example", "", "", 8121, 1), 5) << lastFailure();
  ScriptedServerTable& server = gMade.at(0)->table;
  // The fake answers every GoToRow request with this number.
  server.answers["GoToRow"] = 265923;
  EXPECT_EQ(kr_GoToRow(9), 265923);
  server.failGoToRow = "[FConn_1] Connection lost";
  EXPECT_EQ(kr_GoToRow(4), 0);
  EXPECT_EQ(lastFailure(), "Error in GoToRow: [FConn_1] Connection lost");
  server.failGoToRow.clear();
  // Cleared so that the count below sees only the repeated call.
  server.requests.clear();
  EXPECT_EQ(kr_GoToRow(4), 265923);
  EXPECT_EQ(std::count(server.requests.begin(), server.requests.end(), "GoToRow"), 0);
}

TEST_F(ConnectionSeam, AStructureTooShortForItsFieldsFailsTheOpen) {
  flatapi::FlatLibrary state(fakeConnections(), fakeQueries());
  gMade.clear();
  // The server claims three fields but describes one.
  auto opening = [&] {
    return state.UseVB("t", "SHORT", 0, 2, "db", "", "", 8121, 1, true);
  };
  state.SetFactories(
      [] {
        auto connection = std::make_unique<FakeConnection>();
        connection->table.answers["FieldCount"] = 3;
        gMade.push_back(connection.get());
        return connection;
      },
      fakeQueries());
  EXPECT_THROW(opening(), flatapi::EMXEInterfaceError);
  ASSERT_EQ(gMade.size(), 1u);
  // The work area it had opened is closed again on the server.
  EXPECT_EQ(gMade[0]->table.requests.back(), "Close");
}

TEST_F(ConnectionSeam, AWorkAreaWhoseConnectionIsFreedUsesItNoLonger) {
  const int32_t handle = kr_con_InitConn();
  ASSERT_EQ(kr_UseVB("t", "PEOPLE", 0, 2, "127.0.0.1", "", "", 8121, 1), 5) << lastFailure();
  EXPECT_EQ(gMade.size(), 1u) << "the open shares the connection made before";
  // Frees the connection the work area shares.
  kr_con_UnInitConn(handle);
  EXPECT_EQ(kr_RecNo(), 0);
  EXPECT_NE(lastFailure().find("has no server connection"), std::string::npos) << lastFailure();
  // The work area now reports itself unconnected.
  EXPECT_EQ(kr_Connected(), 0);
}

TEST_F(ConnectionSeam, AFailedLoginLeavesThePreviousAreaCurrent) {
  ASSERT_EQ(kr_UseVB("t", "FIRST", 0, 2, "login.example", "", "", 8121, 1), 5);
  // This factory records nothing in gMade, and every connection it makes refuses its login.
  flatapi::library().SetFactories(
      [] {
        auto connection = std::make_unique<FakeConnection>();
        connection->refuseLogin = "[FConn] Login refused";
        return connection;
      },
      fakeQueries());
  EXPECT_EQ(kr_UseVB("t", "SECOND", 0, 2, "other", "", "", 8121, 1), 0);
  EXPECT_EQ(lastFailure(), "Error in kr_UseVB: [FConn] Login refused");
  // 7 is the first area's count, which shows that area is still current.
  EXPECT_EQ(kr_RecCount(), 7);
  EXPECT_EQ(kr_WorkArea("FIRST"), 5);
}

}  // namespace
}  // namespace flat_test
