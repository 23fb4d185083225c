// The server procedure component against a scripted server: the parameter
// block it sends, the parameters it learns and reads back, a failing
// procedure reported as failed, replies whose sizes run past their end, and
// a connection freed under the component.
#include <gtest/gtest.h>

#include <memory>

#include "frames/wire_fields.h"
#include "scripted_server.h"
#include "server_dll/vantor_server_dll.h"

namespace flat_test {
namespace {

using flatapi::EVantorServerDLL;
using flatapi::TParamDataType;
using flatapi::TParamType;
using flatapi::TVantorServerDLL;
using vantor::H8;
using namespace std::string_literals;

// The text of the EVantorServerDLL a call raises.
template <typename Call>
std::string failureOf(Call&& call) {
  // Only EVantorServerDLL is caught; any other exception leaves the test. When nothing is thrown,
  // the text "(no failure)" makes an expected message compare unequal and show up in the output.
  try {
    call();
  } catch (const EVantorServerDLL& e) {
    return e.what();
  }
  return "(no failure)";
}

// One parameter record: size, type, direction, name, value.
std::string paramRecord(TParamDataType type, TParamType direction, const std::string& name, const std::string& value) {
  // The record is an 8-character hex size of the value (as the "FFFFFFFF" case further down spells
  // out), 2 hex characters of type, 2 of direction, the name padded to 20, then the raw value
  // bytes. An empty value therefore gives a 32-character header alone.
  return H8(int64_t(value.size())) + vantor::IntToHexField(int(type), 2) + vantor::IntToHexField(int(direction), 2) +
         padded(name, 20) + value;
}

// A reply is the 4-character result code, the message padded to 255, then any parameter records.
// The component hands the message back still padded, as Message() shows.
std::string reply(const std::string& code, const std::string& message, const std::string& records = "") {
  return code + padded(message, 255) + records;
}

// Each test gets a connection made active against its own scripted server, with triggers off, and
// a component bound to it for database DEMO. takeRequests at the end throws away whatever going
// active sent, so a test counts only its own requests.
class ServerDll : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_.SetHost("127.0.0.1");
    connection_.SetPort(server_.port());
    connection_.SetTriggers(false);
    connection_.SetActive(true);
    ASSERT_TRUE(connection_.Active());
    dll_.SetVantorConnection(&connection_);
    dll_.SetDatabaseName("DEMO");
    server_.takeRequests();
  }

  ScriptedServer server_;
  vantor::TVantorConnection connection_;
  TVantorServerDLL dll_;
};

// Switching connections and then freeing the old one leaves the component on the new one. Freeing
// the new one leaves it with none, and the call then fails before anything is sent.
TEST(ServerDllConnection, AFreedConnectionLeavesTheComponentWithoutOne) {
  TVantorServerDLL dll;
  auto first = std::make_unique<vantor::TVantorConnection>();
  auto second = std::make_unique<vantor::TVantorConnection>();
  dll.SetVantorConnection(first.get());
  dll.SetVantorConnection(second.get());
  // The connection it left no longer concerns it.
  first.reset();
  EXPECT_EQ(dll.VantorConnection(), second.get());
  second.reset();
  EXPECT_EQ(dll.VantorConnection(), nullptr);
  EXPECT_EQ(failureOf([&] { dll.ExecProc(); }), "No VantorConnection specified");
}

// Naming a procedure asks the server (request 0044) for its parameters, sending the database and
// procedure names, each padded to 255. The reply's two records become the parameter list.
TEST_F(ServerDll, TheProcedureTellsItsParametersAndAnswersThem) {
  server_.answer("0044", reply("0000", "", paramRecord(TParamDataType::ftInteger, TParamType::ptInput, "COUNT", "") +
                                              paramRecord(TParamDataType::ftString, TParamType::ptOutput, "RESULT", "")));
  dll_.SetProcName("Tally");
  ASSERT_EQ(dll_.ProcParams().Count(), 2);
  EXPECT_EQ(dll_.ProcParams()[1].Name, "RESULT");
  EXPECT_EQ(dll_.ProcParams()[1].ParamType, TParamType::ptOutput);
  std::vector<standin::RequestFrame> sent = server_.takeRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, padded("DEMO", 255) + padded("Tally", 255));
  // The same name again asks nothing and keeps the parameters.
  dll_.SetProcName("Tally");
  EXPECT_TRUE(server_.takeRequests().empty());
  EXPECT_EQ(dll_.ProcParams().Count(), 2);

  // "count" finds the parameter the server named "COUNT", so lookup by name ignores case.
  dll_.ProcParams().ParamByName("count").SetValue(int64_t(42));
  // The output value comes back with a trailing "\0", which is dropped when it is read as a
  // string.
  server_.answer("0042", reply("0000", "done",
                               paramRecord(TParamDataType::ftString, TParamType::ptOutput, "RESULT", "forty-two\0"s)));
  EXPECT_TRUE(dll_.ExecProc());
  sent = server_.takeRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, "0042");
  // The call (request 0042) sends both names and then every parameter. The integer 42 goes as the
  // four little-endian bytes 2A 00 00 00, and the output parameter goes with an empty value.
  EXPECT_EQ(sent[0].body, padded("DEMO", 255) + padded("Tally", 255) +
                              paramRecord(TParamDataType::ftInteger, TParamType::ptInput, "COUNT", "\x2A\0\0\0"s) +
                              paramRecord(TParamDataType::ftString, TParamType::ptOutput, "RESULT", ""));
  // After the call the list holds only what the reply returned, so Count goes from 2 to the single
  // RESULT record.
  ASSERT_EQ(dll_.ProcParams().Count(), 1);
  EXPECT_EQ(dll_.ProcParams()[0].AsString(), "forty-two");
  EXPECT_EQ(dll_.ResultCode(), 0);
  EXPECT_EQ(dll_.Message(), padded("done", 255));
}

TEST_F(ServerDll, AProcedureWithoutParametersSendsOnlyTheTwoNames) {
  server_.answer("0042", reply("0000", ""));
  dll_.SetProcName("Ping");
  // Discards whatever naming the procedure sent, so only the call's own request is counted.
  server_.takeRequests();
  EXPECT_TRUE(dll_.ExecProc());
  const std::vector<standin::RequestFrame> sent = server_.takeRequests();
  ASSERT_EQ(sent.size(), 1u);
  // Without parameters the body is just the two padded names: 255 + 255 = 510 bytes.
  EXPECT_EQ(sent[0].body.size(), 510u);
  EXPECT_EQ(dll_.ProcParams().Count(), 0);
}

// A non-zero result code makes ExecProc raise with the message, and the raised text has no
// padding, unlike the message the handler receives.
TEST_F(ServerDll, AFailingProcedureIsReportedWithItsMessage) {
  server_.answer("0042", reply("0007", "Kein Zugriff"));
  dll_.SetProcName("Guarded");
  EXPECT_EQ(failureOf([&] { dll_.ExecProc(); }), "Kein Zugriff");

  std::string told;
  int32_t number = 0;
  // The handler receives the padded message and the code "0007" read as the number 7.
  dll_.OnError = [&](TVantorServerDLL&, const std::string& message, int32_t code) {
    told = message;
    number = code;
  };
  // The handler takes the failure over: the call itself went through, and
  // callers that assign one read the result code, not the return value.
  EXPECT_TRUE(dll_.ExecProc());
  EXPECT_EQ(told, padded("Kein Zugriff", 255));
  EXPECT_EQ(number, 7);
}

// Every damaged reply raises with the same prefix and its own reason. In the first case H8(100)
// claims 100 bytes where only "short" (5) remain, and "FFFFFFFF" is read as -1. "0000" is shorter
// than a record header, "00" is shorter than the result code, and "00G0" is not a hex number.
TEST_F(ServerDll, ARecordThatRunsPastTheReplyIsRefused) {
  struct Case {
    std::string reply;
    std::string why;
  };
  const std::string name = padded("X", 20);
  const Case cases[] = {
      {reply("0000", "", H8(100) + "0301" + name + "short"), "the parameter X claims 100 bytes, 5 remain"},
      {reply("0000", "", "FFFFFFFF0301" + name), "the parameter X claims -1 bytes, 0 remain"},
      {reply("0000", "", "0000"), "a parameter record is cut short"},
      {"00", "Answer is shorter than its layout"},
      {reply("00G0", ""),  "'00G0' is not a valid integer value"},
  };
  // The procedure is named once; each case then only scripts a new reply to request 0042 and calls
  // again.
  dll_.SetProcName("Broken");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    server_.answer("0042", c.reply);
    EXPECT_EQ(failureOf([&] { dll_.ExecProc(); }), "The server's reply to a procedure call is damaged: " + c.why);
    // A refused reply leaves no parameters behind, not even those parsed before the fault.
    EXPECT_EQ(dll_.ProcParams().Count(), 0);
  }
}

// The checks in order: an empty procedure name on a connected component, no connection at all, and
// an inactive connection, which makes naming a procedure fail already. None of them reaches the
// server.
TEST_F(ServerDll, ACallNeedsAnActiveConnectionAndAProcedure) {
  EXPECT_EQ(failureOf([&] { dll_.ExecProc(); }), "ProcName is empty!");
  TVantorServerDLL lonely;
  lonely.SetProcName("Anything");  // without a connection nothing is asked
  EXPECT_EQ(failureOf([&] { lonely.ExecProc(); }), "No VantorConnection specified");
  connection_.SetActive(false);
  EXPECT_EQ(failureOf([&] { dll_.SetProcName("Other"); }), "Not connected");
  EXPECT_TRUE(server_.takeRequests().empty());
}

}  // namespace
}  // namespace flat_test
