// Closing work areas in server access when the server side is gone: the
// server hangs up at the close, or the caller freed the connection the work
// area used. The close frees the work area all the same and says what went
// wrong on the server; kr_CloseAll closes every other work area too, and no
// later close trips over the one that failed.
#include <functional>
#include <memory>
#include <string>

#include "flat_fixture.h"
#include "frame/flat_library.h"
#include "scripted_server.h"

namespace flat_test {
namespace {

class ServerClose : public FlatTest {
 protected:
  void SetUp() override {
    FlatTest::SetUp();
    makePeople(path("others.dbf"), {{"Dora", 40, true, ""}});
  }

  // Opens exclusively, so that a table left open behind a failed close
  // stands in the way of the next open.
  int16_t useOthersExclusively() { return kr_Use(path("others.dbf").c_str(), "OTHERS", 2, 2); }
};

// The handle of the connection the current work area uses.
int32_t currentConnectionHandle() {
  flatapi::FlatLibrary& state = flatapi::library();
  return state.ConnectionHandle(state.Current().Connection());
}

struct CloseCase {
  const char* name;
  bool hangUp;                 // the server hangs up at the close; else the caller frees the connection first
  std::function<void()> close;
  bool closesAll;              // kr_CloseAll, which closes the local table opened after it too
  std::string said;            // the failure reported; empty for none
};

TEST_F(ServerClose, ACloseFreesTheWorkAreaWhateverBecameOfItsServer) {
  const std::string lost = "[VantorConnection.Close]Close";
  const CloseCase cases[] = {
      {"server hangs up, kr_Close", true, [] { kr_Close(); }, false, "kr_Close: " + lost},
      {"server hangs up, kr_CloseAll", true, [] { kr_CloseAll(); }, true, "Error in kr_CloseAll: " + lost},
      // The connection took the server's table with it: nothing is left to
      // close there, and nothing failed.
      {"connection freed, kr_Close", false, [] { kr_Close(); }, false, ""},
      {"connection freed, kr_CloseAll", false, [] { kr_CloseAll(); }, true, ""},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    answerTableOpen(server);
    const int16_t remote = kr_UseVB("DEMO", "people.dbf", 0, 2, "127.0.0.1", "anna", "geheim", server.port(), 1);
    ASSERT_GT(remote, 0) << lastFailure();
    const int32_t connection = currentConnectionHandle();
    const int16_t others = useOthersExclusively();
    ASSERT_GT(others, 0) << lastFailure();
    kr_Select(remote);
    if (c.hangUp) {
      server.hangUp("0523");
    } else {
      kr_con_UnInitConn(connection);
    }
    clearFailures();

    c.close();
    EXPECT_EQ(lastFailure(), c.said);
    EXPECT_EQ(kr_Alias(remote), nullptr);
    EXPECT_EQ(kr_Select(remote), 0);
    EXPECT_EQ(kr_Alias(others) == nullptr, c.closesAll);
    // Nothing is left behind to fail again, and every other table is closed.
    clearFailures();
    EXPECT_EQ(kr_CloseAll(), 1);
    EXPECT_TRUE(failures().empty()) << lastFailure();
    EXPECT_GT(useOthersExclusively(), 0) << lastFailure();
    kr_CloseAll();
    if (c.hangUp) kr_con_UnInitConn(connection);
  }
}

}  // namespace
}  // namespace flat_test
