// Files between this machine and a server database: the stream layouts, and
// a transfer that fails leaves the local file as it was.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "connection_fixture.h"

namespace vantor::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the bytes compare exactly with what was sent or
// received.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileTransferTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    folder = makeTemporaryFolder();
    connect();
    // Drains the requests that connecting produced, so each test's `newRequests` sees only the
    // requests it causes itself.
    newRequests();
  }
  void TearDown() override {
    ConnectionTest::TearDown();
    fs::remove_all(folder);
  }
  fs::path folder;
};

TEST_F(FileTransferTest, SendingAnEmptyFileSendsTheTwoNameFieldsOnly) {
  std::ofstream(folder / "empty.dbf").close();
  EXPECT_EQ(connection.FileSend("DATA", (folder / "empty.dbf").string(), "sub\\TARGET.DBF"), 0);
  const auto sent = newRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, "0037");
  // Each name field is padded to 255 blanks. The target keeps only the part after the last
  // backslash, and an empty file adds no content bytes.
  EXPECT_EQ(sent[0].body, padded("DATA", 255) + padded("TARGET.DBF", 255));
  EXPECT_TRUE(reports.empty());
}

TEST_F(FileTransferTest, SendingAMissingFileSendsNothing) {
  EXPECT_EQ(connection.FileSend("DATA", (folder / "none.dbf").string(), ""), 0);
  // A source that cannot be opened is reported with the system's message and returns 0. Neither
  // call reaches the server.
  EXPECT_EQ(reports, (std::vector<Report>{{"VantorConnection.FileSend", "No such file or directory"}}));
  EXPECT_EQ(connection.FileSend("", "x", ""), 0);
  EXPECT_TRUE(newRequests().empty());
}

TEST_F(FileTransferTest, SendThatBreaksOffIsNoSuccess) {
  std::ofstream(folder / "data.bin") << std::string(20000, 'd');
  // The server hangs up on the first request, so 20000 bytes cannot all go out. The failure is
  // reported under the server-side command name, and 0 is returned.
  serve([](standin::ServerSession& s, const standin::RequestFrame&) { s.close(); });
  EXPECT_EQ(connection.FileSend("DATA", (folder / "data.bin").string(), ""), 0);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), (Report{"VantorServer.FileSend", "Copying from source"}));
}

TEST_F(FileTransferTest, ReceivedFileGoesUnderTheSourceNameIntoTheCurrentFolder) {
  answerAll("received bytes");
  const fs::path kept = fs::current_path();
  // The received file lands in the current folder when no target is given, so the test switches
  // into its own folder and back.
  fs::current_path(folder);
  // The source mixes a backslash and a slash, and only the last component names the local file. 14
  // is the length of "received bytes".
  EXPECT_EQ(connection.FileReceive("DATA", "C:\\server\\data/KUNDEN.DBF", ""), 14);
  fs::current_path(kept);
  EXPECT_EQ(readFile(folder / "KUNDEN.DBF"), "received bytes");
  const auto sent = newRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, padded("DATA", 255) + "KUNDEN.DBF");
}

TEST_F(FileTransferTest, FailedReceiveLeavesTheLocalFileAsItWas) {
  const fs::path target = folder / "KUNDEN.DBF";
  std::ofstream(target) << "the old content";
  struct Case {
    const char* what;
    standin::RequestHandler answer;
  };
  const Case cases[] = {
      {"transfer breaks off",
       [](standin::ServerSession& s, const standin::RequestFrame& f) {
         // The header promises 1000 bytes, but only 7 arrive before the hang-up.
         s.sendRaw(standin::answerHeader(1000, false, f.code) + "partial");
         s.close();
       }},
      {"empty answer", [](standin::ServerSession& s, const standin::RequestFrame& f) { s.send(f.code, ""); }},
  };
  for (const Case& c : cases) {
    serve(c.answer);
    // The break-off case drops the connection, so the case after it reconnects first.
    if (!connection.Connected()) connect();
    EXPECT_EQ(connection.FileReceive("DATA", "KUNDEN.DBF", target.string()), 0) << c.what;
    EXPECT_EQ(readFile(target), "the old content") << c.what;
  }
  size_t files = 0;
  // Counting the folder's entries catches a temporary file left beside the target by either failed
  // receive.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file may stay behind";
}

TEST_F(FileTransferTest, ListHelpersKeepTheDatabaseName) {
  answerAll("A.DBF\r\nB.DBF\r\n");
  connection.SetDataBaseName("MAIN");
  // The list request names another database, yet the connection's own database name must come back
  // unchanged.
  EXPECT_EQ(connection.GetTableNamesList("OTHER").Items(), (std::vector<std::string>{"A.DBF", "B.DBF"}));
  EXPECT_EQ(connection.DataBaseName(), "MAIN");
  EXPECT_EQ(newRequests()[0].body, "OTHER");
  connection.SetActive(false);
  // Without a connection, the helper gives an empty list instead of raising.
  EXPECT_EQ(connection.GetTableNamesList("OTHER").Count(), 0);
}

}  // namespace
}  // namespace vantor::test
