// The connection, the query dataset, the table component and the flat
// interface's work areas against a server that misbehaves after a proper
// login: each case must end within the connection's time-out with a clear
// error, and cost the client memory in proportion to what the server really
// sent, never to what it announced. Every client runs in a child process of
// its own, so that its peak memory is its own and a client that crashes
// says so instead of ending the test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "frame/flat_library.h"
#include "frames/wire_fields.h"
#include "mxex7.h"
#include "query/vantor_query.h"
#include "standin_server.h"
#include "table/vantor_table.h"
#include "vantor_connection.h"

namespace flat_test {
namespace {

using namespace std::chrono_literals;
using vantor::H8;

constexpr int32_t kTimeOutMs = 1500;
constexpr int64_t kMiB = 1024 * 1024;
// NAME C(6) and NOTES M: a record is 1 + 7 + 1 bytes.
const std::string kStructure = "NAME\r\nC\r\n0006\r\nNOTES\r\nM\r\n0000\r\n";

struct Outcome {
  std::string text;
  int64_t elapsedMs = 0;
  int64_t peakGrowthKb = 0;
};

// A "kB" line of /proc/self/status.
int64_t statusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::stoll(line.substr(field.size()));
  return -1;
}

// What the server does with every request after the login; it stops once
// the client has gone.
using Misbehaviour = std::function<void(standin::ServerSession&, const standin::RequestFrame&)>;

// A client run against the server on `port`: what it reports.
using ClientRun = std::function<std::string(uint16_t port)>;

std::unique_ptr<standin::StandInServer> serverThat(Misbehaviour misbehave) {
  return std::make_unique<standin::StandInServer>(
      [misbehave](standin::ServerSession& session, const standin::RequestFrame& request) {
        if (request.code == "0464") return session.send(request.code, "Y");
        misbehave(session, request);
      });
}

// Runs `client` in a child process against a server that misbehaves so,
// and reports what the client said, how long it took and how far its peak
// memory rose above where it started. The child is forked before the
// server's thread starts: a child forked while that thread holds a lock of
// the allocator would wait for it forever.
Outcome runAgainst(const Misbehaviour& misbehave, const ClientRun& client) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0) return {"pipe failed"};
  if (pipe(fromChild) != 0) return {"pipe failed"};
  const pid_t child = fork();
  if (child == 0) {
    close(toChild[1]);
    close(fromChild[0]);
    uint16_t port = 0;
    if (read(toChild[0], &port, sizeof port) != sizeof port) _exit(1);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
    const int64_t start = statusKb("VmRSS:");
    const auto began = std::chrono::steady_clock::now();
    std::string text;
    try {
      text = client(port);
    } catch (const std::exception& e) {
      text = e.what();
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    const std::string report =
        std::to_string(took.count()) + " " + std::to_string(statusKb("VmHWM:") - start) + " " + text;
    [[maybe_unused]] const ssize_t written = write(fromChild[1], report.data(), report.size());
    _exit(0);
  }
  close(toChild[0]);
  close(fromChild[1]);
  const auto server = serverThat(misbehave);
  const uint16_t port = server->port();
  [[maybe_unused]] const ssize_t sent = write(toChild[1], &port, sizeof port);
  close(toChild[1]);
  std::string report;
  char piece[4096];
  for (ssize_t n; (n = read(fromChild[0], piece, sizeof piece)) > 0;) report.append(piece, size_t(n));
  close(fromChild[0]);
  waitpid(child, nullptr, 0);
  server->stop();
  Outcome outcome;
  const size_t first = report.find(' '), second = report.find(' ', first + 1);
  if (second == std::string::npos) return {"the client died: " + report};
  outcome.elapsedMs = std::stoll(report.substr(0, first));
  outcome.peakGrowthKb = std::stoll(report.substr(first + 1, second - first - 1));
  outcome.text = report.substr(second + 1);
  return outcome;
}

// Sends `bytes` a piece at a time with a pause between the pieces, until
// they are sent or the client has gone.
void drip(standin::ServerSession& session, const std::string& bytes, size_t piece, std::chrono::milliseconds pause) {
  for (size_t at = 0; at < bytes.size() && !session.closing(); at += piece) {
    session.sendRaw(std::string_view(bytes).substr(at, piece));
    std::this_thread::sleep_for(pause);
  }
}

// Holds the connection open, a stray byte now and then (which also tells
// when the client has gone), until the client goes.
void stayQuiet(standin::ServerSession& session) {
  for (int i = 0; i < 4 * kTimeOutMs / 50 && !session.closing(); ++i) {
    std::this_thread::sleep_for(50ms);
    session.sendRaw("x");
  }
  session.close();
}

// A logged-in connection with a short time-out whose failures come back as
// text rather than exceptions.
struct Client {
  explicit Client(uint16_t port, int32_t timeOutMs = kTimeOutMs) {
    connection.SetHost("127.0.0.1");
    connection.SetPort(port);
    connection.SetUser("anna");
    connection.SetPassword("geheim");
    connection.SetTimeOut(timeOutMs);
    connection.OnError = [this](vantor::TVantorFrameClient&, const std::string& command, const std::string& msg) {
      if (failure.empty()) failure = "[" + command + "]" + msg;
    };
    connection.SetActive(true);
  }
  vantor::TVantorConnection connection;
  std::string failure;
};

// One request through the connection: its failure, or what it answered.
ClientRun askRecNo() {
  return [](uint16_t port) {
    Client client(port);
    if (!client.failure.empty()) return "login: " + client.failure;
    const int32_t recNo = client.connection.vn_RecNo();
    return client.failure.empty() ? "answered " + std::to_string(recNo) : client.failure;
  };
}

// Opens a query on the server; with `last` it then goes to the last row.
ClientRun openQuery(bool last = false, int32_t timeOutMs = kTimeOutMs) {
  return [last, timeOutMs](uint16_t port) {
    Client client(port, timeOutMs);
    flatapi::TVantorQuery query;
    query.SetAccessMethod(vantor::vncommon::TAccessMethod::amServer);
    query.SetVantorConnection(&client.connection);
    query.SetDatabaseName("DEMO");
    query.SQL().SetText("SELECT * FROM people");
    try {
      query.Open();
      if (!last) return std::string("opened");
      query.Last();
      return "last row " + std::to_string(query.RecNo()) + " of " + std::to_string(query.RecordCount());
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
}

// Answers the SQL open steps as a server would, with the open step's answer
// given; rows come one at a time as asked.
Misbehaviour sqlServer(std::string openAnswer) {
  return [openAnswer](standin::ServerSession& session, const standin::RequestFrame& request) {
    if (request.code == "0800") return session.send(request.code, H8(7) + H8(0));
    if (request.code == "0802") return session.send(request.code, openAnswer);
    if (request.code == "0806") return session.send(request.code, kStructure);
    if (request.code == "0807") {
      const std::string row = request.body.substr(8, 8);
      return session.send(request.code, H8(1) + row + "\1Zora   \1");
    }
    session.send(request.code, "");
  };
}

struct Case {
  const char* name;
  Misbehaviour server;
  bool query;       // the client opens a query rather than asking a record number
  std::string said; // the start of what the client reports
};

TEST(HostileServer, EachMisbehaviourEndsInTimeWithAClearErrorAndLittleMemory) {
  const std::string timeOut = "[VantorConnection.FillReadStream]Time out";
  const std::string lost = "[VantorConnection.FillReadStream]Connection lost";
  const Case cases[] = {
      {"truncated header",
       [](standin::ServerSession& s, const standin::RequestFrame&) {
         s.sendRaw("0000001");
         s.close();
       },
       false, lost},
      {"huge length refused at once",
       [](standin::ServerSession& s, const standin::RequestFrame& r) {
         s.sendRaw("FFFFFFF000000000" + r.code + "abc");
         stayQuiet(s);
       },
       false, lost},
      {"huge length, little sent",
       [](standin::ServerSession& s, const standin::RequestFrame& r) {
         s.sendRaw(standin::answerHeader(0x0FFFFFF0, false, r.code) + std::string(1024, 'x'));
         stayQuiet(s);
       },
       false, timeOut},
      {"garbage",
       [](standin::ServerSession& s, const standin::RequestFrame&) {
         s.sendRaw("this is not a frame at all");
         stayQuiet(s);
       },
       false, lost},
      {"slow drip",
       [](standin::ServerSession& s, const standin::RequestFrame& r) {
         drip(s, standin::answerHeader(64, false, r.code) + std::string(64, '7'), 1, 100ms);
       },
       false, timeOut},
      {"close mid-body",
       [](standin::ServerSession& s, const standin::RequestFrame& r) {
         s.sendRaw(standin::answerHeader(1000, false, r.code) + std::string(10, '7'));
         s.close();
       },
       false, lost},
      {"push flood",
       [](standin::ServerSession& s, const standin::RequestFrame& r) {
         for (int i = 0; i < 4 * kTimeOutMs / 50 && !s.closing(); ++i) {
           s.pushProgress(0, 100, i % 100);
           std::this_thread::sleep_for(50ms);
         }
         s.send(r.code, H8(3));
       },
       false, timeOut},
      {"huge record size", sqlServer(H8(2) + H8(2) + H8(0x7FFFFFF0) + H8(0)), true,
       "The SQL engine answered a record size of 2147483632 bytes"},
      {"huge row count", sqlServer(H8(0x7FFFFFFF) + H8(2) + H8(9) + H8(0)), true,
       "last row 2147483647 of 2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = runAgainst(c.server, c.query ? openQuery(true) : askRecNo());
    EXPECT_EQ(outcome.text.substr(0, c.said.size()), c.said) << outcome.text;
    EXPECT_LT(outcome.elapsedMs, kTimeOutMs + 2000);  // login and fork included
    EXPECT_LT(outcome.peakGrowthKb, 64 * 1024);
  }
}

// Answers the opening steps of a table as a server would, with the counts
// and the structure given: the table component's one-step open and the flat
// interface's open by separate requests.
Misbehaviour tableServer(int32_t fieldCount, int32_t recordSize, std::string structure) {
  return [=](standin::ServerSession& session, const standin::RequestFrame& request) {
    if (request.code == "0469") {
      return session.send(request.code, vantor::H4(1) + H8(0) + H8(fieldCount) + H8(recordSize) + "N" +
                                            std::string(255, ' ') + vantor::H4(0) + vantor::H4(0) + H8(0) + H8(0));
    }
    if (request.code == "0467") return session.send(request.code, "0001");
    if (request.code == "0610") return session.send(request.code, std::to_string(fieldCount));
    if (request.code == "0514") return session.send(request.code, std::to_string(recordSize));
    if (request.code == "0470" || request.code == "0519") return session.send(request.code, "0");
    if (request.code == "0581") return session.send(request.code, structure);
    if (request.code == "0587") return;  // the translate switch is not answered
    session.send(request.code, "");
  };
}

// Opens people.dbf on the server with the table component.
ClientRun openTable() {
  return [](uint16_t port) {
    Client client(port);
    vantor::TVantorTable table;
    table.SetVantorConnection(&client.connection);
    table.SetAccessMethod(vantor::TAccessMethod::amServer);
    table.SetDatabaseName("DEMO");
    table.SetTableName("people.dbf");
    try {
      table.Open();
      return std::string("opened");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
}

// Opens people.dbf on the server as a work area of the flat interface.
ClientRun openWorkArea() {
  return [](uint16_t port) {
    flatapi::FlatLibrary flat;
    try {
      const int16_t area = flat.UseVB("DEMO", "people.dbf", 0, 2, "127.0.0.1", "anna", "geheim", port, 1, true);
      return "opened " + std::to_string(area);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
}

TEST(HostileServer, AnOpenAnswerBeyondWhatADbfTableHoldsIsRefusedBeforeAnythingIsSized) {
  // NAME C(6) and NOTES M(10) after the deletion mark: 17 bytes.
  const std::string structure = "NAME\r\nC\r\n0006\r\n0000\r\n0002\r\nNOTES\r\nM\r\n000A\r\n0000\r\n0008\r\n";
  const std::string flatRefused = "[InternalOpen] Error reading structure: ";
  struct OpenCase {
    const char* name;
    int32_t fieldCount, recordSize;
    std::string structure;
    std::string tableSaid, workAreaSaid;  // the start of what each client reports
  };
  const OpenCase cases[] = {
      {"record size of 512 MiB", 2, 512 * kMiB, structure,
       "The server declared a record size of 536870912 bytes", ""},
      // The flat interface reads the count as 16 bits, so there it finds
      // no fields for the 17 bytes.
      {"16 million fields", 16 * 1024 * 1024, 17, structure, "The server declared 16777216 fields",
       "The server's fields take 0 bytes"},
      {"a width of 0x7FFFFFFF", 2, 17,
       "NAME\r\nC\r\n7FFFFFFF\r\n0000\r\n0002\r\nNOTES\r\nM\r\n000A\r\n0000\r\n0008\r\n",
       "The server placed field NAME (2147483647 bytes at 1) outside its record", ""},
      {"a negative width", 2, 17, "NAME\r\nC\r\n-00A\r\n0000\r\n0002\r\nNOTES\r\nM\r\n000A\r\n0000\r\n0008\r\n",
       "The server gave field NAME a width of '-00A', which is not a hexadecimal number", ""},
      {"a width that is no number", 2, 17,
       "NAME\r\nC\r\n0006\r\n0000\r\n0002\r\nNOTES\r\nM\r\nten\r\n0000\r\n0008\r\n",
       "The server gave field NOTES a width of 'ten'", ""},
      {"widths that miss the record size", 2, 20, structure,
       "The server's fields take 16 bytes and the deletion mark 1, but it declared a record size of 20", ""},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string workAreaSaid = flatRefused + (c.workAreaSaid.empty() ? c.tableSaid : c.workAreaSaid);
    const std::pair<ClientRun, std::string> clients[] = {{openTable(), c.tableSaid}, {openWorkArea(), workAreaSaid}};
    for (const auto& [client, said] : clients) {
      const Outcome outcome = runAgainst(tableServer(c.fieldCount, c.recordSize, c.structure), client);
      EXPECT_EQ(outcome.text.substr(0, said.size()), said) << outcome.text;
      EXPECT_LT(outcome.elapsedMs, kTimeOutMs + 2000);  // login and fork included
      EXPECT_LT(outcome.peakGrowthKb, 64 * 1024);
    }
  }
}

// One large answer costs a small multiple of its size, not a copy of it at
// every step on its way to the caller (ten times its size before). The
// sanitizer build keeps freed blocks for a while, so the bound is generous.
TEST(HostileServer, ALargeErrorTextCostsInProportionToItsSize) {
  constexpr int64_t kText = 64 * kMiB;
  const Misbehaviour server = [](standin::ServerSession& s, const standin::RequestFrame& r) {
    if (r.code == "0800") return s.send(r.code, H8(7) + H8(0));
    if (r.code != "0802") return s.send(r.code, "");
    s.sendRaw(standin::answerHeader(size_t(32 + kText), false, r.code) + H8(0) + H8(0) + H8(0) + H8(5));
    const std::string piece(size_t(kMiB), 'e');
    for (int64_t sent = 0; sent < kText && !s.closing(); sent += kMiB) s.sendRaw(piece);
  };
  // Time enough for the whole answer on a busy machine.
  const Outcome outcome = runAgainst(server, openQuery(false, 120000));
  EXPECT_EQ(outcome.text.substr(0, 8), "eeeeeeee");
  EXPECT_LT(outcome.peakGrowthKb * 1024, 6 * kText) << outcome.peakGrowthKb;
}

// The last failure the flat interface reported in this process.
std::string gLastFailure;
int32_t keepFailure(KR_ERRORINFO* info) {
  gLastFailure = info->text != nullptr ? info->text : "";
  return 0;
}

// A work area's table on a server that answers the record size of the
// open (17 bytes: NAME C(6) and NOTES M(10)) only the first time it is
// asked, and `laterRecordSize` every time after; a blob of 5 bytes and
// two locks, each told and then sent as told.
Misbehaviour workAreaServer(std::string laterRecordSize) {
  const std::string structure = "NAME\r\nC\r\n0006\r\n0000\r\n0002\r\nNOTES\r\nM\r\n000A\r\n0000\r\n0008\r\n";
  auto opening = tableServer(2, 17, structure);
  auto sizesAsked = std::make_shared<std::atomic<int>>(0);
  return [=](standin::ServerSession& session, const standin::RequestFrame& request) {
    if (request.code == "0514" && (*sizesAsked)++ > 0) return session.send(request.code, laterRecordSize);
    if (request.code == "0515") return session.send(request.code, std::string(17, 'r'));
    if (request.code == "0481") return session.send(request.code, "5");
    if (request.code == "0480") return session.send(request.code, "blob!");
    if (request.code == "0589") return session.send(request.code, "2");
    if (request.code == "0588") return session.send(request.code, std::string(8, '\1'));
    opening(session, request);
  };
}

// Opens people.dbf on the server through the library's exports, tells the
// caller the sizes of the blob and the lock list, and runs `call`: what the
// library reported, or that it reported nothing.
ClientRun onWorkArea(std::function<void()> call) {
  return [call](uint16_t port) {
    kr_SetErrorFunc(keepFailure, nullptr);
    if (kr_UseVB("DEMO", "people.dbf", 0, 2, "127.0.0.1", "anna", "geheim", port, 1) <= 0) return "open: " + gLastFailure;
    kr_GetBlobLength("NOTES");
    kr_LockCount();
    gLastFailure.clear();
    call();
    return gLastFailure.empty() ? std::string("no failure") : gLastFailure;
  };
}

// Each of these ended the caller's program (a write of as many bytes as
// the server now claims a record has, read from behind the caller's
// buffer; a null buffer handed to the request's stream): the work area
// refuses and says why, at no cost in time or memory.
TEST(HostileServer, AWorkAreaRefusesARecordSizeItDidNotTellAndABufferThatIsNotThere) {
  const std::string grown = "The server now answers a record of ";
  struct BufferCase {
    const char* name;
    std::string laterRecordSize;
    std::function<void()> call;
    std::string said;  // the start of the failure reported
  };
  static char record[17];
  const BufferCase cases[] = {
      {"record write, the size grown to 1 MiB", "1048576", [] { kr_PutRecord(record); },
       grown + "1048576 bytes, not the 17 the caller was told by kr_RecSize"},
      {"record write, the size grown to 2 GB", "2147483000", [] { kr_PutRecord(record); },
       grown + "2147483000 bytes, not the 17 the caller was told by kr_RecSize"},
      {"record read into nothing", "17", [] { kr_GetRecord(nullptr); },
       "Error in kr_GetRecord: No buffer was given for the record"},
      {"record write from nothing", "17", [] { kr_PutRecord(nullptr); }, "No record was given to write"},
      {"blob read into nothing", "17", [] { kr_GetBlob("NOTES", nullptr); },
       "No buffer was given for the blob NOTES"},
      {"blob write from nothing", "17", [] { kr_PutBlob("NOTES", nullptr, 5); },
       "No data was given for the blob NOTES"},
      {"lock list into nothing", "17", [] { kr_DBRlockList(nullptr); }, "No buffer was given for the lock list"},
  };
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = runAgainst(workAreaServer(c.laterRecordSize), onWorkArea(c.call));
    EXPECT_EQ(outcome.text.substr(0, c.said.size()), c.said) << outcome.text;
    EXPECT_LT(outcome.elapsedMs, kTimeOutMs + 2000);  // login and fork included
    EXPECT_LT(outcome.peakGrowthKb, 64 * 1024);
  }
}

}  // namespace
}  // namespace flat_test
