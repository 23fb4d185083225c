// The connection against the stand-in server program forwarding to our
// engine, on a table python3-dbf wrote: login, opening, paging, field reads,
// a change read back by python3-dbf, a file transfer, packed frames.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "connection_fixture.h"
#include "server_process.h"
#include "table_forwarder.h"

namespace vantor::test {
namespace {

namespace fs = std::filesystem;

// Runs a shell command and returns its standard output, or "popen failed". Callers append 2>&1 so
// errors show in the result, and an empty result means nothing was printed.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  // fread returns 0 at the end of the output or on a read error, which ends the loop.
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

class ForwardingServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = makeTemporaryFolder();
    // The script writes a dBASE III table with a 20-character NAME, a 3-digit ALTER and three
    // rows. The tests open it as kunden.dbf.
    std::ofstream(folder / "make.py") << "import sys, dbf\n"
                                         "t = dbf.Table(sys.argv[1], 'NAME C(20); ALTER N(3,0)', dbf_type='db3', "
                                         "codepage='cp1252')\n"
                                         "t.open(dbf.READ_WRITE)\n"
                                         "for row in (('Anna', 31), ('Bernd', 42), ('Clara', 27)):\n"
                                         "    t.append(row)\n"
                                         "t.close()\n";
    // Any Python error, such as a missing dbf module, shows up as text here and stops the setup
    // before a server starts.
    ASSERT_EQ(run("/usr/bin/python3 " + (folder / "make.py").string() + " " + (folder / "kunden").string() + " 2>&1"),
              "");
    // The server process gets the folder as database DATA and accepts one user; the test treats
    // port 0 as a start that failed.
    server = std::make_unique<standin::ServerProcess>(STANDIN_SERVER, std::vector<std::string>{
        "--database", "DATA=" + folder.string(), "--user", "anna", "--password", "geheim"});
    ASSERT_NE(server->port(), 0);
    connection.SetHost("127.0.0.1");
    connection.SetPort(server->port());
    connection.SetTriggers(false);
    connection.SetUser("anna");
    connection.SetPassword("geheim");
    connection.OnError = [this](TVantorFrameClient&, const std::string& command, const std::string& msg) {
      reports.push_back({command, msg});
    };
  }
  void TearDown() override {
    // The connection goes inactive before the server process goes, and the folder is removed last.
    connection.SetActive(false);
    server.reset();
    fs::remove_all(folder);
  }

  // Opens kunden.dbf in DATA and returns the work area, which is positive on success. Only the row
  // count and record size are handed out, and the other outputs are dropped.
  int16_t open(int32_t& rows, int32_t& size) {
    int32_t fields, order, error;
    int16_t encrypted;
    std::string message;
    vcl::TIndexDefs defs(nullptr);
    return connection.vn_QuickUse("DATA", "kunden.dbf", 0, 2, rows, fields, size, encrypted, "", false, "", 0, 0, 0,
                                  false, false, false, false, false, false, "", 1, order, defs, error, message);
  }

  fs::path folder;
  std::unique_ptr<standin::ServerProcess> server;
  TVantorConnection connection;
  std::vector<Report> reports;
};

TEST_F(ForwardingServerTest, TableOpensPagesAndChangesThroughTheServer) {
  connection.SetActive(true);
  ASSERT_TRUE(connection.Logged());
  int32_t rows = 0, size = 0;
  const int16_t area = open(rows, size);
  ASSERT_GT(area, 0);
  EXPECT_EQ(rows, 3);
  // One deletion-flag byte, plus 20 for NAME, plus 3 for ALTER.
  EXPECT_EQ(size, 1 + 20 + 3);
  // Each field comes as five lines: name, type, length, decimals and position, with the numbers in
  // hexadecimal. 0014 is 20, and ALTER starts at 0016, that is 22 = 2 + 20.
  EXPECT_EQ(std::string(streamText(*connection.vn_GetStructure())),
            "NAME\r\nC\r\n0014\r\n0000\r\n0002\r\nALTER\r\nN\r\n0003\r\n0000\r\n0016\r\n");

  // One block: three records, then the end.
  std::vector<std::vector<uint8_t>> data(5, std::vector<uint8_t>(size_t(size)));
  // Five slots for three rows: each slot points at its own record buffer, and the spare slots
  // leave room for the end of the file.
  std::vector<FetchList> list(5);
  for (size_t i = 0; i < list.size(); ++i) list[i].Data = data[i].data();
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  int32_t count = 0;
  EXPECT_EQ(connection.vn_MultiTraverseTable(count, true, false, 0, vcl::TGetMode::gmNext, vcl::TGetMode::gmNext,
                                             buffer.data(), size, 5, 0, list),
            2);  // the end of the file
  // The count is one more than the three rows, while only the first three slots carry records.
  ASSERT_EQ(count, 4);
  const char* names[] = {"Anna", "Bernd", "Clara"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].RecNum, int32_t(i + 1));
    EXPECT_EQ(list[i].FetchResult, 0);
    // The name starts after the deletion-flag byte and is blank-padded to the field's 20 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data[i].data()) + 1, 20), padded(names[i], 20));
  }

  connection.vn_Go(2);
  EXPECT_STREQ(connection.vn_GetTrimString("NAME"), "Bernd");
  EXPECT_EQ(connection.vn_GetLong("ALTER"), 42);
  EXPECT_EQ(connection.vn_RecNo(), 2);

  connection.vn_Go(3);
  // The change is committed and the table closed, so the file on disk holds it before python3-dbf
  // reads it back.
  connection.vn_Replace("NAME", 1024, "Carla");
  connection.vn_Commit();
  connection.vn_Close();
  // gtest evaluates the streamed `reports[0]` only when the expectation fails, so an empty list is
  // never indexed.
  EXPECT_TRUE(reports.empty()) << reports[0];
  std::ofstream(folder / "read.py") << "import sys, dbf\n"
                                       "t = dbf.Table(sys.argv[1])\n"
                                       "t.open(dbf.READ_ONLY)\n"
                                       "print(','.join(r.name.strip() for r in t))\n"
                                       "t.close()\n";
  // A reader independent of the engine must see Carla in place of Clara in the third row, in file
  // order.
  EXPECT_EQ(run("/usr/bin/python3 " + (folder / "read.py").string() + " " + (folder / "kunden.dbf").string() + " 2>&1"),
            "Anna,Bernd,Carla\n");
}

TEST_F(ForwardingServerTest, WrongPasswordIsNotAccepted) {
  connection.SetPassword("falsch");
  connection.SetActive(true);
  EXPECT_FALSE(connection.Connected());
  // A refused password leaves the connection inactive and gives exactly one report instead of a
  // raised error.
  EXPECT_EQ(reports, (std::vector<Report>{{"VantorConnection.SetActive", "Login not accepted"}}));
}

// Packed frames travel under the entry name the server was last told: a
// new one the server takes, and after a reconnect the one the login tells.
TEST_F(ForwardingServerTest, PackedSessionAndFileTransfer) {
  connection.SetCompression(true);
  connection.SetActive(true);
  ASSERT_TRUE(connection.Logged());
  // Changing the entry name after the login means the open, the transfer and the reconnect below
  // must all pair with the server's packing.
  connection.SetCompressionPassword("Other");
  ASSERT_EQ(connection.CompressionPassword(), "Other");
  int32_t rows = 0, size = 0;
  ASSERT_GT(open(rows, size), 0);
  EXPECT_EQ(connection.vn_RecCount(), 3);
  connection.vn_Close();
  const fs::path copy = folder / "copy.dbf";
  // The source's folder plays no part: /elsewhere does not exist, yet the table from DATA arrives.
  const int32_t length = connection.FileReceive("DATA", "/elsewhere/kunden.dbf", copy.string());
  // The returned length must equal the file size, and the byte comparison catches content that
  // unpacked differently.
  EXPECT_EQ(length, int32_t(fs::file_size(folder / "kunden.dbf")));
  std::ifstream a(folder / "kunden.dbf", std::ios::binary), b(copy, std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b)));
  connection.SetActive(false);
  // A new connection starts under the default entry name again, so the second open and count check
  // that the reset worked.
  connection.SetActive(true);
  ASSERT_TRUE(connection.Logged());
  ASSERT_GT(open(rows, size), 0);
  EXPECT_EQ(connection.vn_RecCount(), 3);
  EXPECT_TRUE(reports.empty()) << reports[0];
}

// Every request code the client sends (besides the ping and the pushes the
// frame layer handles) has an answer of its own: none falls through to the
// empty answer that would make an operation look done while nothing ran.
TEST(ForwardingServerCodes, EveryRequestTheClientSendsIsAnswered) {
  // The codes the client sends; the size assertion catches a code dropped or added by accident
  // when the list is edited.
  const char* const kClientCodes[] = {
      "0036", "0037", "0038", "0039", "0040", "0042", "0043", "0044", "0046", "0053", "0054", "0055", "0056", "0057",
      "0058", "0059", "0060", "0061", "0062", "0071", "0073", "0459", "0464", "0465", "0467", "0468", "0469", "0470",
      "0471", "0472", "0473", "0474", "0475", "0476", "0477", "0478", "0479", "0480", "0481", "0482", "0483", "0484",
      "0485", "0486", "0487", "0488", "0489", "0491", "0492", "0493", "0494", "0495", "0496", "0497", "0498", "0499",
      "0500", "0501", "0502", "0503", "0504", "0505", "0506", "0507", "0508", "0509", "0510", "0511", "0512", "0513",
      "0514", "0515", "0516", "0517", "0518", "0519", "0520", "0521", "0522", "0523", "0524", "0525", "0526", "0527",
      "0528", "0529", "0530", "0531", "0532", "0533", "0534", "0535", "0536", "0537", "0538", "0539", "0540", "0542",
      "0543", "0544", "0545", "0546", "0547", "0548", "0549", "0550", "0551", "0552", "0553", "0554", "0555", "0556",
      "0557", "0558", "0559", "0560", "0561", "0562", "0563", "0564", "0565", "0566", "0567", "0568", "0569", "0570",
      "0571", "0572", "0573", "0576", "0577", "0578", "0579", "0580", "0581", "0582", "0583", "0584", "0585", "0586",
      "0587", "0588", "0589", "0590", "0591", "0592", "0593", "0594", "0595", "0596", "0597", "0598", "0599", "0600",
      "0601", "0602", "0603", "0604", "0610", "0611", "0612", "0613", "0614", "0615", "0616", "0617", "0618", "0620",
      "0621", "0622", "0623", "0624", "0625", "0626", "0629", "0630", "0631", "0632", "0633", "0634", "0635", "0636",
      "0637", "0638", "0639", "0640", "0641", "0642", "0643", "0644", "0645", "0646", "0648", "0649", "0700", "0701",
      "0702", "0800", "0801", "0802", "0803", "0804", "0805", "0806", "0807", "0808", "0820", "0821", "0822", "0823"};
  ASSERT_EQ(std::size(kClientCodes), 210u);
  // Built with default settings only to ask which codes it answers; no server process is needed.
  const standin::TableForwarder forwarder(standin::ForwarderSettings{});
  const std::vector<std::string> answered = forwarder.answeredCodes();
  for (const char* code : kClientCodes)
    EXPECT_NE(std::find(answered.begin(), answered.end(), code), answered.end()) << code;
}

// What the stand-in does not run comes back as the failure its request has:
// an SQL statement as an error number and text, not as a statement handle.
TEST_F(ForwardingServerTest, RefusedRequestsComeBackAsFailures) {
  connection.SetActive(true);
  ASSERT_TRUE(connection.Logged());
  int32_t error = 0;
  std::string text;
  const int32_t handle = connection.vn_sql_Prepare(TAccessMethod::amServer, "DATA", {}, 0, "", 0, 64, {}, false,
                                                   TVantorTableType::ttZRFOX, "", false, TVantorCommitLevel::clNormal,
                                                   error, text);
  EXPECT_EQ(handle, 0);
  EXPECT_NE(error, 0);
  EXPECT_FALSE(text.empty());
  // The other refused requests come back as their own failure values, false and a null list, while
  // the user list answers with the login name upper-cased.
  EXPECT_FALSE(connection.vn_tps_BeginTransaction());
  EXPECT_EQ(connection.GetDLLProcedureNames("DATA"), nullptr);
  EXPECT_EQ(connection.GetUserNamesList().Items(), (std::vector<std::string>{"ANNA"}));
  // These failures come back as values, so none of them reaches OnError.
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace vantor::test
