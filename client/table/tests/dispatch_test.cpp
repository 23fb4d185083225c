// The dispatch layer: a table in server mode sends every operation to its
// connection and never reaches the local engine (which this program never
// loads, so a local call would throw).
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_connection.h"
#include "table/vantor_table.h"

namespace vantor_test {
namespace {

using namespace vantor;

// Checks that a table in server mode sends its work through a fake connection that records each
// request by name and keeps record images of its own. SetUp wires the connection, server access,
// database and table name before any test opens the table. takeCalls empties the request log, so a
// test compares only the calls made since the last time it took them. The tests cover opening and
// reading, editing and appending, GoTop, changing the database name, and opening without a live
// connection.
class ServerDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Setting the connection registers the table among the connection's datasets, which the first
    // test checks before Open.
    table.SetVantorConnection(&connection);
    table.SetAccessMethod(TAccessMethod::amServer);
    table.SetDatabaseName("SALES");
    table.SetTableName("orders.dbf");
  }

  // The requests since the last call, and a fresh list.
  std::vector<std::string> takeCalls() { return std::exchange(connection.calls, {}); }

  // Members are destroyed in reverse order, so the table, which points at the connection, goes
  // before it.
  FakeConnection connection;
  TVantorTable table;
};

TEST_F(ServerDispatch, OpenReadsTheStructureAndServesRecordsFromFetchedBlocks) {
  EXPECT_EQ(connection.datasets, (std::vector<vantor::TVantorConnectionUser*>{&table}));
  EXPECT_EQ(connection.DataBaseName(), "SALES");
  table.Open();
  const std::vector<std::string> opening = takeCalls();
  ASSERT_FALSE(opening.empty());
  EXPECT_EQ(opening.front(), "vn_QuickUse");
  EXPECT_NE(std::find(opening.begin(), opening.end(), "vn_GetStructure"), opening.end());
  EXPECT_EQ(table.WorkArea(), 5);
  ASSERT_EQ(table.FieldCount(), 2);
  EXPECT_EQ(table.FieldByName("QTY").DataType(), vcl::TFieldType::ftSmallint);

  std::vector<std::string> rows;
  for (table.First(); !table.Eof(); table.Next())
    rows.push_back(table.FieldByName("NAME").AsString() + "=" + table.FieldByName("QTY").AsString());
  EXPECT_EQ(rows, (std::vector<std::string>{"Ada=42", "Bob=7", "Cy=99"}));
  const std::vector<std::string> reading = takeCalls();
  EXPECT_TRUE(std::all_of(reading.begin(), reading.end(), [](const std::string& c) {
    return c == "vn_Select" || c == "vn_MultiTraverseTable" || c == "vn_GoTop" || c == "vn_RecNo" || c == "vn_Go";
  })) << "records come only in fetched blocks";

  table.Last();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "Cy");
  table.Close();
  EXPECT_TRUE(connection.made("vn_Close"));
}

TEST_F(ServerDispatch, EditingLocksReReadsWritesCommitsAndUnlocksOnTheServer) {
  table.Open();
  table.Next();
  // Drops the requests of Open and Next, so the comparison below sees only those of the edit.
  takeCalls();
  table.Edit();
  table.FieldByName("QTY").SetAsInteger(8);
  table.Post();
  const std::vector<std::string> editing = takeCalls();
  const std::vector<std::string> expected = {"vn_Rlock", "vn_Go", "vn_GetRecord", "vn_PutRecord", "vn_Commit",
                                             "vn_Unlock"};
  // Each search starts where the last match was, so the expected calls must come in this order;
  // other requests may fall between them.
  auto at = editing.begin();
  for (const std::string& call : expected) {
    at = std::find(at, editing.end(), call);
    ASSERT_NE(at, editing.end()) << call << " missing or out of order";
  }
  // The leading blank is the record's deletion mark.
  EXPECT_EQ(connection.records[1], " Bob    8");

  table.Append();
  table.FieldByName("NAME").SetAsString("Dee");
  table.Post();
  EXPECT_TRUE(connection.made("vn_AppendBlank"));
  EXPECT_EQ(connection.records.back(), " Dee     ");
}

TEST_F(ServerDispatch, GoTopReadsTheRealRecordNumber) {
  // With Zed put first, the server's current record is 3, not 1, so GoTop must ask for the record
  // number instead of taking it as 1.
  connection.records.insert(connection.records.begin(), " Zed    1");
  table.Open();
  table.SetSpeedMode(true);
  takeCalls();
  connection.current = 3;
  table.GoTop();
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"vn_Select", "vn_GoTop", "vn_RecNo"}));
}

TEST_F(ServerDispatch, AFolderAsDatabaseNameCannotTurnAnOpenServerTableLocal) {
  table.Open();
  EXPECT_THROW(table.SetDatabaseName("/data/local"), EVantorError);
  EXPECT_EQ(table.AccessMethod(), TAccessMethod::amServer);
  EXPECT_EQ(table.DatabaseName(), "SALES");
  table.Close();
  // Once closed, the same folder name is taken and turns the access method to local.
  table.SetDatabaseName("/data/local");
  EXPECT_EQ(table.AccessMethod(), TAccessMethod::amLocal) << "a closed table may change";
}

TEST_F(ServerDispatch, ATableWithoutAConnectionOrALiveOneDoesNotOpen) {
  connection.connected = false;
  EXPECT_THROW(table.Open(), EVantorError);
  EXPECT_EQ(table.ErrorMsg(), "Not connected");
  // Clearing the connection removes the table from the connection's dataset list.
  table.SetVantorConnection(nullptr);
  EXPECT_THROW(table.Open(), EVantorError);
  EXPECT_EQ(table.ErrorMsg(), "No VantorConnection specified");
  EXPECT_TRUE(connection.datasets.empty());
}

}  // namespace
}  // namespace vantor_test
