// The query dataset in server access through the SQL exports, against a
// scripted server: the requests it sends, the result it reads, and how it
// refuses answers that do not fit their layout, and what freeing its
// connection does to it.
#include <cstring>
#include <string>

#include "flat_fixture.h"
#include "frames/wire_fields.h"
#include "scripted_server.h"

namespace flat_test {
namespace {

using vantor::H8;

// NAME C(6) and NOTES M: a record is 1 + 7 + 1 bytes.
const std::string kStructure = "NAME\r\nC\r\n0006\r\nNOTES\r\nM\r\n0000\r\n";
constexpr int32_t kRecordSize = 9;

std::string record(const char* name) {
  std::string slot(7, ' ');
  std::memcpy(slot.data(), name, std::strlen(name) + 1);
  return std::string(1, '\1') + slot + std::string(1, '\1');
}

class QueryServer : public FlatTest {
 protected:
  void SetUp() override {
    FlatTest::SetUp();
    answerTheResult();
    connection_ = kr_con_InitConn();
    kr_con_SetPort(connection_, server_.port());
    kr_con_SetActive(connection_, 1);
    ASSERT_EQ(kr_con_GetActive(connection_), -1) << lastFailure();
    query_ = kr_sql_InitQuery();
    kr_sql_SetAccessMethod(query_, 1);
    kr_sql_SetVantorConnection(query_, connection_);
    kr_sql_SetDatabaseName(query_, "DEMO");
    kr_sql_SetSQL(query_, "  SELECT * FROM people");
    server_.takeRequests();
    clearFailures();
  }
  void TearDown() override {
    kr_sql_UnInitQuery(query_);
    kr_con_UnInitConn(connection_);
    FlatTest::TearDown();
  }

  // Prepared as statement 7, the two rows Anna and Bernd.
  void answerTheResult() {
    server_.answer("0800", H8(7) + H8(0));
    server_.answer("0802", H8(2) + H8(2) + H8(kRecordSize) + H8(0));
    server_.answer("0806", kStructure);
    server_.answer("0807", H8(2) + H8(1) + record("Anna") + H8(2) + record("Bernd"));
    server_.answer("0808", "the memo of Bernd");
  }
  int32_t open() {
    const char* text = nullptr;
    const int32_t handle = kr_sql_Open(query_, &text);
    error_ = text != nullptr ? text : "";
    return handle;
  }
  std::string codes() {
    std::string seen;
    for (const standin::RequestFrame& request : server_.takeRequests()) seen += request.code + " ";
    return seen;
  }

  ScriptedServer server_;
  int32_t connection_ = 0;
  int32_t query_ = 0;
  std::string error_;
};

TEST_F(QueryServer, TheResultIsReadThroughTheServersRequests) {
  ASSERT_EQ(open(), 7) << error_;
  const std::vector<standin::RequestFrame> sent = server_.takeRequests();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].code, "0800");
  EXPECT_EQ(sent[0].body.substr(0, 255), padded("DEMO", 255));
  EXPECT_EQ(sent[1].code, "0802");
  EXPECT_EQ(sent[1].body, H8(7) + "SELECT * FROM people");
  EXPECT_EQ(sent[2].code, "0806");
  // Two rows from row 1, in a buffer of 2 x (9 + 8) + 8 bytes.
  EXPECT_EQ(sent[3].code, "0807");
  EXPECT_EQ(sent[3].body, H8(7) + H8(1) + H8(2) + H8(42));

  char name[6];
  kr_sql_Next(query_);
  EXPECT_EQ(kr_sql_GetString(query_, 1, name, 6), 6);
  EXPECT_EQ(std::string(name, 6), "Bernd ");
  char memo[64] = {};
  EXPECT_EQ(kr_sql_GetMemo(query_, 2, memo, sizeof memo), 17);
  EXPECT_STREQ(memo, "the memo of Bernd");
  EXPECT_EQ(codes(), "0808 ");
  kr_sql_Close(query_);
  EXPECT_EQ(codes(), "0804 0801 ");
  EXPECT_TRUE(failures().empty()) << lastFailure();
}

TEST_F(QueryServer, AnswersThatDoNotFitTheirLayoutFailTheOpen) {
  struct Case {
    const char* code;
    std::string answer;
    std::string text;
  };
  const Case cases[] = {
      {"0800", H8(0) + H8(5) + "Server says no", "Server says no"},
      {"0800", H8(3) + H8(5) + "Prepared, but failed", "Prepared, but failed"},
      {"0802", H8(2) + H8(2) + H8(kRecordSize) + H8(1), "Unable to execute SQL statement:\r\r  SELECT * FROM people"},
      {"0806", "NAME\r\nC\r\n0006\r\n", "The structure of the result cannot be read"},
      {"0806", "NAME\r\nC\r\n0007\r\nNOTES\r\nM\r\n0000\r\n",
       "The columns of the result need 10 bytes, more than its record size of 9"},
      {"0806", "NAME\r\nC\r\nZZZZ\r\nNOTES\r\nM\r\n0000\r\n", "The structure of the result cannot be read"},
      {"0807", H8(3) + H8(1) + record("Anna") + H8(2) + record("Bernd") + H8(3) + record("Clara"),
       "Error while reading stream"},
      {"0807", H8(2) + H8(1) + record("Anna") + H8(2) + "Ber", "Error while reading stream"},
      {"0807", "", "NIL stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.text);
    answerTheResult();
    server_.answer(c.code, c.answer);
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(error_, c.text);
    // A statement the server prepared is given back.
    const std::string sent = codes();
    if (c.answer.substr(0, 8) != H8(0)) {
      EXPECT_NE(sent.find("0801"), std::string::npos) << sent;
    }
  }
  answerTheResult();
  EXPECT_EQ(open(), 7) << error_;
}

TEST_F(QueryServer, ServerAccessNeedsADatabaseNameAndAnActiveConnection) {
  kr_sql_SetDatabaseName(query_, "");
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(error_, "Missing DatabaseName property");
  kr_sql_SetDatabaseName(query_, "DEMO");
  kr_con_SetActive(connection_, 0);
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(error_, "Not connected");
  kr_con_UnInitConn(connection_);
  EXPECT_EQ(kr_sql_GetVantorConnection(query_), 0);
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(error_, "No VantorConnection specified");
  EXPECT_EQ(codes(), "");
  connection_ = 0;
}

TEST_F(QueryServer, FreeingTheConnectionClosesAnOpenQueryThroughIt) {
  ASSERT_EQ(open(), 7) << error_;
  server_.takeRequests();
  kr_con_UnInitConn(connection_);
  connection_ = 0;
  EXPECT_EQ(codes(), "0804 0801 ");
  EXPECT_EQ(kr_sql_GetVantorConnection(query_), 0);
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(error_, "No VantorConnection specified");
  EXPECT_EQ(codes(), "");
}

// A query's statement handle names a statement on the server that gave it:
// the query keeps its connection while it is open. Before, a query open on
// server A moved to B's connection read its rows from B's statement of the
// same number, its close closed and gave back that statement of B's, and
// its own statement on A was never closed.
TEST_F(QueryServer, AnOpenQueryKeepsItsConnection) {
  ScriptedServer other;
  other.answer("0800", H8(7) + H8(0));
  other.answer("0807", H8(2) + H8(1) + record("Fremd") + H8(2) + record("Fremd"));
  const int32_t toOther = kr_con_InitConn();
  kr_con_SetPort(toOther, other.port());
  kr_con_SetActive(toOther, 1);
  ASSERT_EQ(kr_con_GetActive(toOther), -1) << lastFailure();
  other.takeRequests();
  ASSERT_EQ(open(), 7) << error_;
  server_.takeRequests();

  kr_sql_SetVantorConnection(query_, toOther);
  EXPECT_EQ(lastFailure(), "Cannot perform this operation on an open table");
  EXPECT_EQ(kr_sql_GetVantorConnection(query_), connection_);
  char name[6];
  kr_sql_Next(query_);
  EXPECT_EQ(kr_sql_GetString(query_, 1, name, 6), 6);
  EXPECT_EQ(std::string(name, 6), "Bernd ");
  kr_sql_Close(query_);
  EXPECT_EQ(codes(), "0804 0801 ");
  EXPECT_TRUE(other.takeRequests().empty());

  // Closed, it may go.
  clearFailures();
  kr_sql_SetVantorConnection(query_, toOther);
  EXPECT_TRUE(failures().empty()) << lastFailure();
  EXPECT_EQ(kr_sql_GetVantorConnection(query_), toOther);
  kr_con_UnInitConn(toOther);
}

}  // namespace
}  // namespace flat_test
