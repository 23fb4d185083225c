// Frames, pushes and the connection's state against the stand-in server:
// login and logout, the connection identifier, pushes during a request, the
// ping, time-outs, broken frame streams and packed frames.
#include <chrono>
#include <thread>

#include "connection_fixture.h"
#include "session/login_scramble.h"
#include "table_forwarder.h"
#include "wire_text.h"

namespace vantor::test {
namespace {

using namespace std::chrono_literals;
using standin::RequestFrame;
using standin::ServerSession;

class FrameClientTest : public ConnectionTest {};

// Answers by code from a table; codes not in it get an empty answer.
standin::RequestHandler byCode(std::map<std::string, std::string> answers) {
  return [answers](ServerSession& s, const RequestFrame& f) {
    const auto it = answers.find(f.code);
    s.send(f.code, it == answers.end() ? "" : it->second);
  };
}

TEST_F(FrameClientTest, LoginSendsItsLayoutScrambledAndTheIdentifierTravelsInEveryHeader) {
  serve(byCode({{"0464", "Y"}, {"0459", "12"}, {"0500", "7"}}));
  std::vector<std::string> events;
  connection.OnLogin = [&](TVantorSession&, bool accepted, const std::string& msg) {
    events.push_back("login " + std::to_string(accepted) + msg);
  };
  connection.OnLogout = [&](TVantorSession&) { events.push_back("logout"); };
  connection.SetUser("anna");
  connection.SetPassword("geheim");
  connection.SetServerName("SRV");
  connection.SetGroupName("GRP");
  connection.SetConnType(3);
  connect();
  EXPECT_TRUE(connection.Logged());

  auto requests = newRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header.substr(8), "000000000464");
  const std::string plain = padded("geheim", 255) + padded("ANNA", 255) + padded("Quorbin", 255) + "6" + "N" +
                            "3" + padded("SRV", 255) + padded("GRP", 255);
  EXPECT_EQ(requests[0].body, LoginScramble(plain));

  EXPECT_EQ(connection.GetConnectionID(), "12");
  EXPECT_EQ(connection.Serial(), "0012");
  EXPECT_EQ(connection.vn_RecNo(), 7);
  requests = newRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].serial, "0012");

  connection.SetActive(false);
  EXPECT_FALSE(connection.Connected());
  EXPECT_FALSE(connection.Logged());
  std::this_thread::sleep_for(50ms);
  requests = newRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].code, "0465");
  EXPECT_EQ(requests[0].body, "ANNA      ");
  EXPECT_EQ(events, (std::vector<std::string>{"login 1", "logout"}));
  EXPECT_TRUE(reports.empty());
}

TEST_F(FrameClientTest, RefusedLoginIsReportedAsNotAccepted) {
  serve(byCode({{"0464", "N  Kennwort falsch  "}}));
  std::vector<std::string> events;
  connection.OnLogin = [&](TVantorSession&, bool accepted, const std::string& msg) {
    events.push_back("login " + std::to_string(accepted) + " " + msg);
  };
  connection.OnLogout = [&](TVantorSession&) { events.push_back("logout"); };
  connection.SetUser("anna");
  connection.SetActive(true);
  EXPECT_FALSE(connection.Connected());
  EXPECT_EQ(events, (std::vector<std::string>{"logout", "login 0 Kennwort falsch"}));
  EXPECT_EQ(reports, (std::vector<Report>{{"VantorConnection.SetActive", "Login not accepted"}}));

  // Without a handler the report is the exception, and still says why.
  connection.OnError = nullptr;
  try {
    connection.SetActive(true);
    FAIL() << "a refused login must raise";
  } catch (const EVantorConnectionError& e) {
    EXPECT_STREQ(e.what(), "[VantorConnection.SetActive]Login not accepted");
  }
}

// A login whose exchange fails on the way (an answer under another
// request's code, or one that does not unpack) was answered by a server:
// the report names what went wrong. Before, it read "No Vantor Database
// Server found" without a handler, and "Login not accepted" with one.
TEST_F(FrameClientTest, ALoginThatFailsOnTheWayIsReportedWithItsCause) {
  const struct Case {
    const char* name;
    bool compression;
    standin::RequestHandler handler;
    std::string why;
  } cases[] = {
      {"answered under another code", false,
       [](ServerSession& s, const RequestFrame& f) { s.send(f.code == "0464" ? "0465" : f.code, "Y"); },
       "Answer to request 0465 while request 0464 waits"},
      {"answered plain to packed frames", true, [](ServerSession& s, const RequestFrame& f) { s.send(f.code, "Y"); },
       "Answer to request 0464 cannot be unpacked: Incomplete Zip File"},
  };
  connection.SetUser("anna");
  for (const Case& c : cases) {
    serve(c.handler);
    connection.SetCompression(c.compression);
    for (const bool handled : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (handled ? ", told through OnError" : ", raised"));
      if (handled) recordReports();
      else connection.OnError = nullptr;
      reports.clear();
      std::string report;
      try {
        connection.SetActive(true);
        if (!reports.empty()) report = "[" + reports.back().command + "]" + reports.back().message;
      } catch (const EVantorConnectionError& e) {
        report = e.what();
      }
      EXPECT_EQ(report, "[VantorConnection.SetActive]Login failed at 127.0.0.1: " + c.why);
      EXPECT_FALSE(connection.Connected());
    }
  }
  recordReports();
}

TEST_F(FrameClientTest, OverLongLoginValueIsRefusedBeforeAnythingIsSent) {
  serve(byCode({{"0464", "Y"}}));
  connection.SetUser(std::string(256, 'u'));
  connection.SetActive(true);
  EXPECT_FALSE(connection.Connected());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].command, "VantorConnection.SetActive");
  EXPECT_NE(reports[0].message.find("user name"), std::string::npos) << reports[0].message;
  EXPECT_TRUE(newRequests().empty());
}

TEST_F(FrameClientTest, NoServerAtThePortIsReported) {
  uint16_t closedPort;
  {
    standin::LoopbackListener closed;
    closedPort = closed.port();
  }
  connection.SetPort(closedPort);
  connection.SetActive(true);
  EXPECT_EQ(reports, (std::vector<Report>{{"VantorConnection.SetActive", "No Vantor Database Server found at 127.0.0.1"}}));
}

TEST_F(FrameClientTest, WithoutUserActivationConnectsOnlyAndStartsPolling) {
  connection.SetTriggers(true);
  connect();
  EXPECT_FALSE(connection.Logged());
  EXPECT_TRUE(connection.Timer().Enabled());
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(newRequests().empty());
}

TEST_F(FrameClientTest, PushesDuringARequestReachTheirHandlersAndTheAnswerStillArrives) {
  serve([](ServerSession& s, const RequestFrame& f) {
    s.pushProgress(1, 100, 50);
    s.pushMessage(std::string("Hallo\0rest", 10));
    s.pushStream("bytes");
    s.send(f.code, "42");
  });
  std::vector<std::string> events;
  connection.OnServerProgress = [&](TVnMXESocket&, TxProgressStatus status, int32_t min, int32_t max, int32_t pos) {
    events.push_back("progress " + std::to_string(status) + " " + std::to_string(min) + " " + std::to_string(max) +
                     " " + std::to_string(pos));
  };
  connection.OnServerMessage = [&](TVantorFrameClient&, const std::string& msg) { events.push_back("message " + msg); };
  connection.OnServerStream = [&](TVantorFrameClient&, vcl::TMemoryStream& stream) {
    events.push_back("stream " + std::string(streamText(stream)));
  };
  connect();
  EXPECT_EQ(connection.vn_RecNo(), 42);
  EXPECT_EQ(events, (std::vector<std::string>{"progress 1 1 100 50", "message Hallo", "stream bytes"}));
}

TEST_F(FrameClientTest, RequestsFromInsideAPushHandlerAreRefused) {
  serve([](ServerSession& s, const RequestFrame& f) {
    if (f.code == "0500") s.pushMessage("please refresh");
    s.send(f.code, "42");
  });
  int nested = -1;
  connection.OnServerMessage = [&](TVantorFrameClient&, const std::string&) { nested = connection.vn_RecCount(); };
  connect();
  EXPECT_EQ(connection.vn_RecNo(), 42);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(reports, (std::vector<Report>{{"VantorConnection.ClientXmit", "Request refused inside a server push handler"},
                                          {"VantorConnection.RecCount", "RecCount"}}));
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(connection.vn_RecNo(), 42);  // still in step
}

TEST_F(FrameClientTest, ShutdownPushEndsTheRequestAndTheConnection) {
  serve([](ServerSession& s, const RequestFrame&) { s.pushShutdown(); });
  std::vector<std::string> messages;
  connection.OnServerMessage = [&](TVantorFrameClient&, const std::string& msg) { messages.push_back(msg); };
  connection.SetShutdownPause(10);
  connect();
  EXPECT_EQ(connection.vn_RecNo(), 0);
  EXPECT_EQ(messages, std::vector<std::string>{"Server shutdown"});
  EXPECT_FALSE(connection.Connected());
  EXPECT_FALSE(connection.Timer().Enabled());
}

TEST_F(FrameClientTest, PingGoesOutUnansweredAndFailsOnceThePeerIsGone) {
  serve([](ServerSession& s, const RequestFrame& f) {
    if (f.code == "0523") return s.close();
    s.send(f.code, "1");
  });
  connect();
  EXPECT_TRUE(connection.Ping());
  EXPECT_EQ(connection.vn_RecNo(), 1);  // the ping drew no answer that could be taken for this one
  auto requests = newRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header, "00000000000000000000");
  EXPECT_EQ(requests[0].body, "");

  connection.vn_Close();  // the server hangs up instead of answering
  EXPECT_FALSE(connection.Ping());
  EXPECT_FALSE(connection.Connected());
}

TEST_F(FrameClientTest, TimeOutBoundsTheWholeFrameNotOnlyItsFirstByte) {
  serve([](ServerSession& s, const RequestFrame& f) {
    s.sendRaw(standin::answerHeader(10, false, f.code));
    for (int i = 0; i < 8; ++i) {  // a byte every 100 ms: never done within the time-out
      s.sendRaw("x");
      std::this_thread::sleep_for(100ms);
    }
  });
  connection.SetTimeOut(300);
  connect();
  EXPECT_EQ(connection.vn_RecNo(), 0);
  EXPECT_EQ(reports, (std::vector<Report>{{"VantorConnection.FillReadStream", "Time out"},
                                          {"VantorConnection.RecNo", "RecNo"}}));
  EXPECT_FALSE(connection.Connected());
}

TEST_F(FrameClientTest, NoAnswerWithinTheTimeOutLosesTheConnection) {
  serve([](ServerSession&, const RequestFrame&) { std::this_thread::sleep_for(400ms); });
  connection.SetTimeOut(100);
  connect();
  EXPECT_EQ(connection.vn_RecNo(), 0);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0], (Report{"VantorConnection.FillReadStream", "Time out"}));
  EXPECT_FALSE(connection.Connected());
}

TEST_F(FrameClientTest, BrokenFrameStreamsLoseTheConnectionInsteadOfFallingOutOfStep) {
  struct Case {
    const char* what;
    std::function<void(ServerSession&, const RequestFrame&)> answer;
  };
  const Case cases[] = {
      {"length says 100, ten bytes come, then the server hangs up",
       [](ServerSession& s, const RequestFrame& f) {
         s.sendRaw(standin::answerHeader(100, false, f.code) + "0123456789");
         s.close();
       }},
      {"length not hexadecimal",
       [](ServerSession& s, const RequestFrame&) { s.sendRaw("00zz00000000000005002"); }},
      {"length above the cap",
       [](ServerSession& s, const RequestFrame& f) { s.sendRaw(standin::answerHeader(5000, false, f.code)); }},
      {"progress push that does not parse",
       [](ServerSession& s, const RequestFrame& f) {
         s.send("0300", "not a progress report...");
         s.send(f.code, "1");
       }},
  };
  connection.SetMaxFrameSize(4096);
  for (const Case& c : cases) {
    serve(c.answer);
    reports.clear();
    connect();
    EXPECT_EQ(connection.vn_RecNo(), 0) << c.what;
    ASSERT_FALSE(reports.empty()) << c.what;
    EXPECT_EQ(reports[0], (Report{"VantorConnection.FillReadStream", "Connection lost"})) << c.what;
    EXPECT_FALSE(connection.Connected()) << c.what;
  }
}

TEST_F(FrameClientTest, AnswersLongerThanTheOldFixedBufferArriveWhole) {
  const std::string big(100000, 'x');
  answerAll(big);
  connect();
  EXPECT_EQ(std::string(connection.vn_GetString("MEMO")), big);
}

TEST_F(FrameClientTest, TextAnswersStopAtANulButTheStreamKeepsItAll) {
  answerAll(std::string("ab\0cd", 5));
  connect();
  EXPECT_STREQ(connection.vn_GetString("NAME"), "ab");
  EXPECT_EQ(connection.LastAnswer(), std::string_view("ab\0cd", 5));
  EXPECT_EQ(connection.ReadStream().Size(), 5);
}

// An answer that does not unpack (here one the server sent plain) is
// reported, and the connection stays, as the frames are still in step.
// Before, it was read as an empty answer without a word.
TEST_F(FrameClientTest, PackedFramesBothWays) {
  serve([](ServerSession& s, const RequestFrame& f) {
    s.packAnswers = f.code != "0500";
    s.send(f.code, f.code == "0491" ? "Feldinhalt" : "42");
  });
  connection.SetCompression(true);
  connect();
  EXPECT_STREQ(connection.vn_GetString("NAME"), "Feldinhalt");
  auto requests = newRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].packed);
  EXPECT_EQ(requests[0].body, "NAME");  // as the server unpacked it

  // An empty payload is never packed; an unpacked answer does not unpack.
  EXPECT_EQ(connection.vn_RecNo(), 0);
  requests = newRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header.substr(0, 12), "000000000000");
  EXPECT_EQ(reports, (std::vector<Report>{
                         {"VantorConnection.FillReadStream", "Answer to request 0500 cannot be unpacked: Incomplete Zip File"},
                         {"VantorConnection.RecNo", "RecNo"}}));
  EXPECT_TRUE(connection.Connected());
  EXPECT_STREQ(connection.vn_GetString("NAME"), "Feldinhalt");
}

// A server that packs under the entry name it was last told: at the login,
// then by CompressionPassword, whether it packs the answer that tells it
// the name under the new name or still under the old one.
standin::RequestHandler packingUnderToldName(bool answersUnderNewName) {
  return [answersUnderNewName](ServerSession& s, const RequestFrame& f) {
    if (f.code == "0464") {
      s.packAnswers = true;
      s.packName = standin::trimmed(standin::unscrambleLogin(f.body).substr(2 * 255, 255));
      s.send(f.code, "Y");
    } else if (f.code == "0629") {
      const std::string name(standin::trimmed(standin::unscrambleLogin(f.body)));
      if (answersUnderNewName) s.packName = name;
      s.send(f.code, "Y");
      s.packName = name;
    } else {
      s.send(f.code, f.code == "0491" ? "Feldinhalt" : "7");
    }
  };
}

// Requests are packed and answers unpacked under the name the server was
// last told, and an answer that does not unpack under it is reported (or
// raised), never read as empty. Before, the client kept the compression
// library's own name after the server took another, and read every answer
// of that server as '' without a report, the connection still active.
TEST_F(FrameClientTest, PackedFramesTravelUnderTheNameTheServerWasLastTold) {
  connection.SetCompression(true);
  connection.SetUser("anna");
  for (const bool answersUnderNewName : {true, false}) {
    SCOPED_TRACE(answersUnderNewName ? "the new name's answer under the new name" : "... under the old one");
    serve(packingUnderToldName(answersUnderNewName));
    connect();
    ASSERT_TRUE(connection.Logged());
    connection.SetCompressionPassword("Other");
    EXPECT_EQ(connection.CompressionPassword(), "Other");
    EXPECT_STREQ(connection.vn_GetString("NAME"), "Feldinhalt");
    auto requests = newRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().packed);
    EXPECT_EQ(requests.back().body, "NAME");  // as the server unpacked it under the new name
    // A new connection starts under the default name, and its login tells the name.
    connection.SetActive(false);
    connect();
    ASSERT_TRUE(connection.Logged());
    EXPECT_EQ(connection.vn_RecNo(), 7);
    connection.SetCompressionPassword(kDefaultPackName);
    EXPECT_EQ(connection.vn_RecNo(), 7);
    connection.SetActive(false);
    EXPECT_TRUE(reports.empty());
  }

  // An answer packed under a name the client never told.
  serve(packingUnderToldName(true));
  connect();
  serve([](ServerSession& s, const RequestFrame& f) {
    s.packName = "Fremd";
    s.send(f.code, "Feldinhalt");
    s.packName = kDefaultPackName;
  });
  EXPECT_STREQ(connection.vn_GetString("NAME"), "");
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0], (Report{"VantorConnection.FillReadStream",
                                "Answer to request 0491 cannot be unpacked: the archive holds nothing under the "
                                "entry name in use"}));
  EXPECT_TRUE(connection.Connected());
  connection.OnError = nullptr;
  EXPECT_THROW(connection.vn_GetString("NAME"), EVantorConnectionError);
  vcl::TMemoryStream& stream = connection.WriteStream();
  writeBytes(stream, "record");
  EXPECT_THROW(connection.ClientStreamSendReceive("0499"), EVantorConnectionError);
  EXPECT_TRUE(connection.Connected()) << "the frames are still in step";
  recordReports();
}

TEST_F(FrameClientTest, WrapperOnAnInactiveConnectionRaisesItsOwnReport) {
  connection.OnError = nullptr;
  try {
    connection.vn_RecNo();
    FAIL() << "must raise";
  } catch (const EVantorConnectionError& e) {
    EXPECT_STREQ(e.what(), "[VantorConnection.RecNo]RecNo");
  }
  // With a handler, the frame layer's report comes first, then the wrapper's.
  recordReports();
  EXPECT_EQ(connection.vn_RecNo(), 0);
  EXPECT_EQ(reports, (std::vector<Report>{{"VantorConection.ClientXmit(0500)", "Not connected"},
                                          {"VantorConnection.RecNo", "RecNo"}}));
}

TEST_F(FrameClientTest, CurrentWorkAreaIsForgottenOnReconnect) {
  connect();
  connection.vn_Select(3);
  connection.vn_Select(3);
  EXPECT_EQ(newRequests().size(), 1u);
  connection.SetActive(false);
  connect();
  EXPECT_EQ(connection.CurrentWorkArea(), 0);
  connection.vn_Select(3);
  auto requests = newRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].code, "0504");
  EXPECT_EQ(requests[0].body, "0003");
}

TEST_F(FrameClientTest, RequestNotAwaitedLeavesTheNextAnswerToTheNextRequest) {
  serve([](ServerSession& s, const RequestFrame& f) {
    if (f.code != "0592") s.send(f.code, "9");
  });
  connect();
  connection.vn_SetFilter("X > 1");
  EXPECT_EQ(connection.vn_RecNo(), 9);
  EXPECT_TRUE(reports.empty());
}

// A request reads its own answer: an answer under another code answers a
// request sent without waiting and is passed over; with no such request
// left, the frames no longer pair with the requests, and the connection is
// lost with a report. Before, any answer frame was taken as the pending
// request's: the record number came back as what the server answered the filter.
TEST_F(FrameClientTest, ARequestTakesOnlyItsOwnAnswer) {
  struct Case {
    const char* name;
    standin::RequestHandler handler;
    int32_t recNo;
    bool connected;
    std::vector<Report> reports;
  };
  const Case cases[] = {
      {"only the filter answered",
       [](ServerSession& s, const RequestFrame& f) {
         if (f.code != "0577") s.send(f.code, f.code == "0500" ? "9" : "5");
       },
       9, true, {}},
      {"the filter and the lock time-out answered",
       [](ServerSession& s, const RequestFrame& f) { s.send(f.code, f.code == "0500" ? "9" : "5"); }, 9, true, {}},
      {"only the lock time-out answered",
       [](ServerSession& s, const RequestFrame& f) {
         if (f.code != "0592") s.send(f.code, f.code == "0500" ? "9" : "5");
       },
       9, true, {}},
      {"the record number answered under another code",
       [](ServerSession& s, const RequestFrame& f) {
         if (f.code == "0500") s.send("0499", "5");
       },
       0, false,
       {{"VantorConnection.FillReadStream", "Answer to request 0499 while request 0500 waits"},
        {"VantorConnection.RecNo", "RecNo"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.handler);
    if (!connection.Connected()) connect();
    reports.clear();
    connection.vn_SetFilter("X > 1");
    connection.vn_SetLockTimeout(5);
    EXPECT_EQ(connection.vn_RecNo(), c.recNo);
    EXPECT_EQ(connection.Connected(), c.connected);
    EXPECT_EQ(reports, c.reports);
  }
  // Answers that came in the order of their requests pair again.
  serve(byCode({{"0500", "3"}}));
  if (!connection.Connected()) connect();
  EXPECT_EQ(connection.vn_RecNo(), 3);
}

TEST_F(FrameClientTest, PollingTakesOnePushWaitingBetweenRequests) {
  serve([](ServerSession& s, const RequestFrame& f) {
    s.send(f.code, "S");
    s.pushMessage("neue Daten");
  });
  std::vector<std::string> messages;
  connection.OnServerMessage = [&](TVantorFrameClient&, const std::string& msg) { messages.push_back(msg); };
  // The host's timer runs only while the connection's timer says so.
  std::vector<bool> hostTimer;
  connection.Timer().OnChange = [&](bool enabled, int32_t) { hostTimer.push_back(enabled); };
  connection.SetTriggers(true);
  connect();
  hostTimer.clear();
  EXPECT_EQ(connection.GetServerName(), "S");
  EXPECT_EQ(hostTimer, (std::vector<bool>{false, true})) << "off for the request, on again after it";
  for (int tick = 0; tick < 200 && messages.empty() && hostTimer.back(); ++tick) {
    std::this_thread::sleep_for(10ms);
    connection.PollPushes();
  }
  EXPECT_EQ(messages, std::vector<std::string>{"neue Daten"});
  connection.PollPushes();  // nothing more waiting: returns at once
  EXPECT_EQ(messages.size(), 1u);
  connection.Timer().OnChange = nullptr;  // the host goes before the connection
}

}  // namespace
}  // namespace vantor::test
