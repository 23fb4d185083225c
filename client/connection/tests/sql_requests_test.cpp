// SQL over the connection: the layouts of the server requests byte for byte,
// the record-block arithmetic, and the local branch without its library.
#include <filesystem>
#include <functional>

#include "connection_fixture.h"
#include "loaders/sql_library.h"
#include "os/ui.h"

namespace vantor::test {
namespace {

class SqlRequestsTest : public ConnectionTest {};

constexpr auto amServer = TAccessMethod::amServer;
constexpr auto amLocal = TAccessMethod::amLocal;
constexpr auto ttZRFOX = TVantorTableType::ttZRFOX;
constexpr auto ttZRNZR = TVantorTableType::ttZRNZR;
constexpr auto clFull = TVantorCommitLevel::clFull;
constexpr auto clNormal = TVantorCommitLevel::clNormal;

TEST_F(SqlRequestsTest, PrepareSendsSettingsTableListAndParameterRecords) {
  // Three answer fields: an H8 result of 0, an H8 error of 0x65 and then the error text.
  answerAll("00000000" "00000065" "Tabelle fehlt");
  connect();
  // Drains the requests sent by connect, so that only the Prepare frame is counted later.
  newRequests();
  // The padding around the first item's values is trimmed, and the second item, whose name is
  // blank, is left out of the list.
  const std::vector<SqlTableListItem> tables = {
      {" KUNDEN.DBF ", " K ", 2, " pw ", true, " K1.CDX\r\nK2.CDX "},
      {"   ", "IGNORED", 2, "", false, ""},
      {"ORTE", "", 3, "", false, ""},
  };
  // A four-byte parameter value, sent as raw bytes after its record header.
  const std::string number("\x07\x00\x00\x00", 4);
  // The second name is longer than 20 characters and is cut to 20; its type bytes 0x83 and 0x81 go
  // out as "03" and "01".
  const std::vector<SqlParam> params = {
      {"NAME", 1, 1, std::string("Anna\0", 5)},
      {"A_VERY_LONG_PARAMETER_NAME", 0x83, 0x81, number},
  };
  int32_t error = 0;
  std::string message;
  EXPECT_EQ(connection.vn_sql_Prepare(amServer, "DB", tables, -1, "DD.MM.YYYY", 0, 64, params, true, ttZRNZR,
                                      "geheim", true, clFull, error, message),
            0);
  EXPECT_EQ(error, 0x65);
  EXPECT_EQ(message, "Tabelle fehlt");

  // Name and alias are padded to 64 and the password to 8, then the Y flag and the H8 length of
  // the index text: "K1.CDX\r\nK2.CDX" is 6 + 2 + 6 = 14 = 0x0E bytes.
  const std::string table1 = padded("KUNDEN.DBF", 64) + padded("K", 64) + "2" + padded("pw", 8) + "Y" + "0000000E" +
                             "K1.CDX\r\nK2.CDX";
  // With no index text, the length field is 0 and nothing follows it.
  const std::string table2 = padded("ORTE", 64) + padded("", 64) + "3" + padded("", 8) + "N" + "00000000";
  // The first field counts the bytes of both table records, not the count field: 160 + 146 = 306 =
  // 0x132; then the count of 2.
  const std::string tableList = "00000132" "00000002" + table1 + table2;
  const std::string paramRecords = "00000005" "01" "01" + padded("NAME", 20) + std::string("Anna\0", 5) +
                                   "00000004" "03" "01" "A_VERY_LONG_PARAMETE" + number;
  const auto sent = newRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, "0800");
  // 64 goes out as the H8 field "00000040"; the table list and then the parameter records close
  // the body.
  EXPECT_EQ(sent[0].body, padded("DB", 255) + "Y" + padded("DD.MM.YYYY", 10) + "N" + "Y" + "00000040" + "3" +
                              padded("geheim", 255) + "Y" + "0" + tableList + paramRecords);
}

TEST_F(SqlRequestsTest, TableListValuesThatDoNotFitAreRefused) {
  connect();
  newRequests();
  int32_t error = 0;
  std::string message;
  const std::vector<SqlTableListItem> tables = {{"KUNDEN.DBF", "K", 2, "longpassword", false, ""}};
  // A 12-character password does not fit its 8-character field, so Prepare reports the error and
  // sends nothing.
  EXPECT_EQ(connection.vn_sql_Prepare(amServer, "DB", tables, 0, "", 0, 64, {}, false, ttZRFOX, "", false, clNormal,
                                      error, message),
            0);
  EXPECT_EQ(reports, (std::vector<Report>{{"VantorConnection.sql_Prepare", "sql_Prepare"}}));
  EXPECT_TRUE(newRequests().empty());
}

TEST_F(SqlRequestsTest, ExecAndOpenReadTheirErrorTexts) {
  connect();
  serve([](standin::ServerSession& s, const standin::RequestFrame& f) {
    // Code 0803 gets one H8 error field and its text; every other code gets four H8 fields, of
    // which the last, 2, is the error, then the text.
    s.send(f.code, f.code == "0803" ? "00000001Syntaxfehler" : "00000000000000000000000000000002Falsch");
  });
  int32_t error = 0, rows = -1, fields = -1, size = -1;
  std::string message;
  // The SQL text is trimmed of tab and spaces, and its length of 16 goes out as "00000010" after
  // the handle 7.
  connection.vn_sql_ExecSQL(amServer, 7, "\t UPDATE T SET A=1 ", {}, error, message);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(message, "Syntaxfehler");
  connection.vn_sql_OpenSQL(amServer, 7, "SELECT", rows, fields, size, error, message);
  // The row count is set to 0 even though the call failed.
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(error, 2);
  EXPECT_EQ(message, "Falsch");
  const auto sent = newRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body, "00000007" "00000010" "UPDATE T SET A=1");
}

// A statement sent through a lost connection fails with a code a caller
// can check, whether an OnError handler takes the report or the call raises:
// the code of a statement that never ran is never 0 ("done").
TEST_F(SqlRequestsTest, AStatementThroughALostConnectionFailsWithACode) {
  const struct Case {
    const char* what;
    std::function<void(TestConnection&, int32_t&, std::string&)> send;
  } cases[] = {
      {"ExecSQL", [](TestConnection& c, int32_t& error, std::string& text) {
         c.vn_sql_ExecSQL(amServer, 7, "UPDATE T SET A=1", {}, error, text);
       }},
      {"OpenSQL", [](TestConnection& c, int32_t& error, std::string& text) {
         int32_t rows = 0, fields = 0, size = 0;
         c.vn_sql_OpenSQL(amServer, 7, "SELECT * FROM T", rows, fields, size, error, text);
       }},
      {"Prepare", [](TestConnection& c, int32_t& error, std::string& text) {
         c.vn_sql_Prepare(amServer, "DB", {}, 0, "", 0, 64, {}, false, ttZRFOX, "", false, clNormal, error, text);
       }},
  };
  // Every statement runs twice: once with OnError taking the report and once with no handler,
  // where the call has to raise.
  for (const bool handled : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (handled ? ", with OnError" : ", without OnError"));
      connect();
      // Each pass starts on a connection that was first connected and then lost, so no statement
      // can reach a server.
      connection.ConnectionLostForTest();
      reports.clear();
      // recordReports routes OnError into reports; clearing OnError leaves raising as the only way
      // the failure can surface.
      if (handled) recordReports();
      else connection.OnError = nullptr;
      int32_t error = 0;
      std::string text;
      bool raised = false;
      try {
        c.send(connection, error, text);
      } catch (const EVantorConnectionError&) {
        raised = true;
      }
      EXPECT_NE(error, 0) << "a statement that never ran came back as done";
      EXPECT_NE(text, "");
      EXPECT_EQ(raised, !handled);
      if (handled) {
        EXPECT_FALSE(reports.empty()) << "OnError was not told";
      }
    }
  }
  // Leaves OnError recording again for the fixture after the loop's last pass cleared it.
  recordReports();
}

TEST_F(SqlRequestsTest, RecordBlocksNeverAskForMoreThanRemains) {
  struct Case {
    int32_t recNo, fetchCount, recordCount, recordSize;
    std::string fields;  // H8 record, count, buffer size
  };
  // The buffer is count × (record size + 8) + 8; for example, from record 8 of 10 only 3 remain,
  // so 3 × 28 + 8 = 92 = 0x5C.
  const Case cases[] = {
      {8, 50, 10, 20, "00000008" "00000003" "0000005C"},  // 3 x (20 + 8) + 8
      {1, 5, 10, 20, "00000001" "00000005" "00000094"},
      {12, 50, 10, 20, "0000000C" "00000000" "00000008"},  // past the end: nothing, never negative
  };
  connect();
  for (const Case& c : cases) {
    newRequests();
    connection.vn_sql_GetRecord(amServer, 3, c.recNo, c.fetchCount, c.recordCount, c.recordSize);
    const auto sent = newRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, "00000003" + c.fields);
  }
  // The span between these extreme values would exceed int32, yet the result is still the
  // requested 10.
  EXPECT_EQ(sqlFetchCount(INT32_MIN + 5, 10, INT32_MAX), 10);
  // A block larger than a frame can describe is refused.
  newRequests();
  // A block of 1000000 records of 100008 bytes is larger than a frame can describe, so the call
  // returns null and sends nothing.
  EXPECT_EQ(connection.vn_sql_GetRecord(amServer, 3, 1, 1000000, 1000000, 100000), nullptr);
  EXPECT_TRUE(newRequests().empty());
}

TEST_F(SqlRequestsTest, LocalCollationsSendNothing) {
  connect();
  newRequests();
  connection.vn_sql_SetSystemCollation(amLocal);
  connection.vn_sql_SetMachineCollation(amLocal);
  connection.vn_sql_AddDudenCollation(amLocal);
  connection.vn_sql_AddOlmarCollation(amLocal);
  connection.vn_RecNo();
  // Only vn_RecNo sends a request; that single frame shows the recording was working while the
  // collation calls sent nothing.
  EXPECT_EQ(newRequests().size(), 1u);
}

TEST_F(SqlRequestsTest, DataFolderOfLocalStatements) {
  // An absolute database name serves as the SQL path itself, with no slash added.
  connection.SetDataBaseName("/srv/data");
  EXPECT_EQ(connection.GetSQLDataPath(), "/srv/data");
  connection.SetDataBaseName("DATA");
  // An explicit SQL path gets a trailing slash; with an empty one, the current directory with a
  // slash is used.
  connection.SetSQLDataPath("/srv/sql");
  EXPECT_EQ(connection.GetSQLDataPath(), "/srv/sql/");
  connection.SetSQLDataPath("");
  EXPECT_EQ(connection.GetSQLDataPath(), std::filesystem::current_path().string() + "/");
}

// Without the SQL engine library a local statement fails cleanly: the user
// is told which file is missing, and nothing is called through a null entry.
TEST_F(SqlRequestsTest, LocalPrepareWithoutTheLibraryFailsCleanly) {
  // Frees the library when it loads, so the skip does not leave it loaded.
  if (LoadSQLLibrary(besideThisModule(kSqlLibrary))) {
    FreeSQLLibrary();
    GTEST_SKIP() << "the SQL engine library is present";
  }
  std::vector<std::string> shown;
  bool quitAsked = false;
  // installHooks returns the hooks it replaces, which are put back after the call; the first hook
  // records the text shown and the last records the quit request.
  const os::ui::Hooks kept = os::ui::installHooks(
      {[&](std::string_view, std::string_view text) { shown.emplace_back(text); }, nullptr, nullptr, nullptr, nullptr,
       [&] { quitAsked = true; }});
  int32_t error = -1;
  std::string message;
  connection.SetDataBaseName("DATA");
  // A local Prepare with one parameter, made while the library is absent.
  EXPECT_EQ(connection.vn_sql_Prepare(amLocal, "", {}, 0, "", 0, 64, {{"P", 1, 1, std::string("x\0", 2)}}, false,
                                      ttZRFOX, "", false, clNormal, error, message),
            0);
  os::ui::installHooks(kept);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("libmxesql7.so"), std::string::npos) << shown[0];
  EXPECT_TRUE(quitAsked);
  EXPECT_EQ(reports, (std::vector<Report>{{"VantorConnection.sql_Prepare", "sql_Prepare"}}));
  // The SQL data path is set to the current directory even though the Prepare failed.
  EXPECT_EQ(connection.SQLDataPath(), std::filesystem::current_path().string() + "/");
  // Later local calls return 0 instead of calling the library.
  EXPECT_EQ(connection.vn_sql_RecCount(amLocal, 1), 0);
}

}  // namespace
}  // namespace vantor::test
