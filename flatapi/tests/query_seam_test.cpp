// The SQL exports over a stand-in query: handles and names, the failure text
// handed back by open and execute, blank-padded copies into the caller's
// buffers, dates as .NET ticks, and unknown handles and fields.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/flat_library.h"
#include "mxex7.h"
#include "stand_ins.h"

namespace flat_test {
namespace {

// Holds every FakeQuery the query factory makes, in creation order; SetUp clears it so gQueries[0]
// is the fixture's own query.
std::vector<FakeQuery*> gQueries;

class QuerySeam : public ::testing::Test {
 protected:
  void SetUp() override {
    gQueries.clear();
    // Both factories produce fakes; the query factory keeps a raw pointer before handing ownership
    // to the library, which lets tests inspect the query behind a handle.
    flatapi::library().SetFactories([] { return std::make_unique<FakeConnection>(); },
                                    [] {
                                      auto query = std::make_unique<FakeQuery>();
                                      gQueries.push_back(query.get());
                                      return query;
                                    });
    // Failure texts are written into info_, which lastFailure reads; TearDown clears this again
    // after freeing the query.
    kr_SetErrorFunc(nullptr, &info_);
    handle_ = kr_sql_InitQuery();
    ASSERT_GT(handle_, 0);
    // Exactly one query must exist, so gQueries[0] is the one behind handle_.
    ASSERT_EQ(gQueries.size(), 1u);
    query_ = gQueries[0];
  }
  void TearDown() override {
    kr_sql_UnInitQuery(handle_);
    kr_SetErrorFunc(nullptr, nullptr);
  }
  // Returns an empty string when no failure text has been recorded yet.
  std::string lastFailure() const { return info_.text != nullptr ? info_.text : ""; }

  KR_ERRORINFO info_{};
  int32_t handle_ = 0;
  FakeQuery* query_ = nullptr;
};

TEST_F(QuerySeam, ANewQueryIsNamedAfterItsHandleAndWorksLocally) {
  EXPECT_EQ(query_->Name(), "VantorQuery_" + std::to_string(handle_));
  EXPECT_EQ(kr_sql_GetAccessMethod(handle_), 0);
  EXPECT_EQ(kr_sql_GetFetchCount(handle_), 100);
  kr_sql_SetFetchCount(handle_, 0);
  // A fetch count of 0 is raised to 1.
  EXPECT_EQ(kr_sql_GetFetchCount(handle_), 1);
  EXPECT_EQ(kr_sql_GetTableType(handle_), 2);
  // A handle that names no query reads as -1.
  EXPECT_EQ(kr_sql_GetTableType(handle_ + 1000), -1);
  kr_sql_SetDeleted(handle_, 0);
  EXPECT_FALSE(query_->setDeleted);
  kr_sql_AddTable(handle_, "people.dbf", "P", 3, "pw", 1, "");
  ASSERT_EQ(query_->tables.size(), 1u);
  EXPECT_EQ(query_->tables[0].alias, "P");
  EXPECT_EQ(query_->tables[0].tableType, 3);
  kr_sql_SetSQL(handle_, "SELECT *\r\nFROM people");
  EXPECT_STREQ(kr_sql_GetSQL(handle_), "SELECT *\r\nFROM people");
}

TEST_F(QuerySeam, OpenHandsBackTheTextOfTheFailureItCaught) {
  const char* errorText = nullptr;
  // With no SQL set, Open returns 0 and points errorText at the failure.
  EXPECT_EQ(kr_sql_Open(handle_, &errorText), 0);
  ASSERT_NE(errorText, nullptr);
  EXPECT_STREQ(errorText, "No SQL statement available");

  // The query still holds an older text: the one handed back is this failure's.
  query_->failWith = "Code: 12. Table not found people2";
  kr_sql_SetSQL(handle_, "SELECT * FROM people2");
  EXPECT_EQ(kr_sql_Open(handle_, &errorText), 0);
  EXPECT_STREQ(errorText, "Code: 12. Table not found people2");
  EXPECT_EQ(kr_sql_ExecSQL(handle_, &errorText), 0);
  EXPECT_STREQ(errorText, "Code: 12. Table not found people2");
  EXPECT_EQ(lastFailure(), "Code: 12. Table not found people2");

  // With no scripted failure, ExecSQL and Open leave errorText null, and Open also accepts a null
  // pointer.
  query_->failWith.clear();
  EXPECT_EQ(kr_sql_ExecSQL(handle_, &errorText), 0);
  EXPECT_EQ(errorText, nullptr);
  EXPECT_EQ(kr_sql_Open(handle_, &errorText), 17);
  EXPECT_EQ(errorText, nullptr);
  EXPECT_EQ(kr_sql_Open(handle_, nullptr), 17);
}

TEST_F(QuerySeam, TextsAreCopiedBlankPaddedToExactlyTheBufferSize) {
  kr_sql_SetSQL(handle_, "SELECT NAME, NOTES FROM people");
  ASSERT_EQ(kr_sql_Open(handle_, nullptr), 17);
  char buffer[12];
  std::memset(buffer, '#', sizeof buffer);
  // Size 10 writes "Anna" plus six blanks and returns 10; bytes 10 and 11 keep their '#', so no
  // terminator is written.
  EXPECT_EQ(kr_sql_GetString(handle_, 1, buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 12), "Anna      ##");
  EXPECT_EQ(kr_sql_GetString(handle_, 1, buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "An");
  // The return is 5, the length of NOTES, but all 8 bytes are still blank-padded; with size 3 the
  // return is 3.
  EXPECT_EQ(kr_sql_FieldName(handle_, 2, buffer, 8), 5);
  EXPECT_EQ(std::string(buffer, 8), "NOTES   ");
  EXPECT_EQ(kr_sql_FieldName(handle_, 2, buffer, 3), 3);
  EXPECT_STREQ(kr_sql_FieldType(handle_, 2), "M");
  EXPECT_EQ(kr_sql_FieldWidth(handle_, 1), 6);

  // Fields outside the result, and buffers that cannot take anything.
  EXPECT_EQ(kr_sql_GetString(handle_, 3, buffer, 10), 0);
  // The result has two fields, so field 3 returns 0 with a text naming it.
  EXPECT_EQ(lastFailure(), "The query's result has no field 3");
  // Fields count from 1, so field 0 has no type.
  EXPECT_EQ(kr_sql_FieldType(handle_, 0), nullptr);
  // A null buffer or a size of 0 copies nothing.
  EXPECT_EQ(kr_sql_GetString(handle_, 1, nullptr, 10), 0);
  EXPECT_EQ(kr_sql_GetString(handle_, 1, buffer, 0), 0);
}

TEST_F(QuerySeam, BlobsAreCopiedUpToTheBufferSize) {
  kr_sql_SetSQL(handle_, "SELECT NAME, NOTES FROM people");
  ASSERT_EQ(kr_sql_Open(handle_, nullptr), 17);
  // The second row's NOTES blob is 13 bytes long; NAME, a text field, has no blob length.
  kr_sql_Next(handle_);
  EXPECT_EQ(kr_sql_GetBlobLength(handle_, 2), 13);
  EXPECT_EQ(kr_sql_GetBlobLength(handle_, 1), 0);
  char buffer[32] = {};
  EXPECT_EQ(kr_sql_GetMemo(handle_, 2, buffer, sizeof buffer), 13);
  EXPECT_STREQ(buffer, "memo of row 2");
  std::memset(buffer, 0, sizeof buffer);
  // Size 4 copies only "memo"; the zeroed buffer makes it read as a C string.
  EXPECT_EQ(kr_sql_GetBlob(handle_, 2, buffer, 4), 4);
  EXPECT_STREQ(buffer, "memo");
  EXPECT_EQ(kr_sql_GetBlob(handle_, 1, buffer, 4), 0);
  // Reading a closed query fails with the query's own text.
  kr_sql_Close(handle_);
  EXPECT_EQ(kr_sql_GetBlob(handle_, 2, buffer, 4), 0);
  EXPECT_EQ(lastFailure(), "Cannot perform this operation on a closed table");
}

TEST_F(QuerySeam, DatesTravelAsDotNetTicks) {
  constexpr int64_t kFirstOf2000 = 630822816000000000;
  // The name is trimmed, so the parameter is stored as WHEN.
  kr_sql_SetParamDate(handle_, " WHEN ", kFirstOf2000);
  ASSERT_TRUE(query_->params.count("WHEN"));
  EXPECT_EQ(std::get<flatapi::SqlDate>(query_->params["WHEN"]).days, 36526.0);
  // A day is 864000000000 ticks, so 432000000000 ticks adds 0.5 days.
  kr_sql_SetParamDate(handle_, "NOON", kFirstOf2000 + 432000000000);
  EXPECT_EQ(std::get<flatapi::SqlDate>(query_->params["NOON"]).days, 36526.5);

  query_->date = flatapi::SqlDate{36526.0};
  EXPECT_EQ(kr_sql_GetDate(handle_, 1), kFirstOf2000);
  query_->date = flatapi::SqlDate{36526.25};
  // A quarter day converts back to 216000000000 ticks.
  EXPECT_EQ(kr_sql_GetDate(handle_, 1), kFirstOf2000 + 216000000000);
  // A missing date and a negative day count both read as 0.
  query_->date = std::nullopt;
  EXPECT_EQ(kr_sql_GetDate(handle_, 1), 0);
  query_->date = flatapi::SqlDate{-3.0};
  EXPECT_EQ(kr_sql_GetDate(handle_, 1), 0);
}

TEST_F(QuerySeam, ParametersAreSetAndReadByTheirTrimmedName) {
  kr_sql_SetParamString(handle_, " CITY", "K\xF6ln");
  kr_sql_SetParamInteger(handle_, "AGE ", 41);
  // Any nonzero value is stored as true, and true reads back as -1.
  kr_sql_SetParamBoolean(handle_, "ACTIVE", 7);
  kr_sql_SetParamFloat(handle_, "RATE", 0.5);
  kr_sql_SetParamNull(handle_, "NOTHING");
  EXPECT_STREQ(kr_sql_GetParamString(handle_, "CITY"), "K\xF6ln");
  EXPECT_EQ(kr_sql_GetParamInteger(handle_, " AGE"), 41);
  EXPECT_EQ(kr_sql_GetParamBoolean(handle_, "ACTIVE"), -1);
  EXPECT_EQ(kr_sql_GetParamFloat(handle_, "RATE"), 0.5);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(query_->params["NOTHING"]));
  // A name the query has no parameter for fails and reads as 0.
  EXPECT_EQ(kr_sql_GetParamInteger(handle_, "MISSING"), 0);
  EXPECT_FALSE(lastFailure().empty());
}

TEST_F(QuerySeam, TheConnectionOfAQueryIsForgottenWhenItIsFreed) {
  const int32_t connection = kr_con_InitConn();
  ASSERT_GT(connection, 0);
  kr_sql_SetVantorConnection(handle_, connection);
  EXPECT_EQ(kr_sql_GetVantorConnection(handle_), connection);
  kr_con_UnInitConn(connection);
  EXPECT_EQ(kr_sql_GetVantorConnection(handle_), 0);
  EXPECT_EQ(query_->Connection(), nullptr);
}

TEST_F(QuerySeam, AFreedQueryHandleNamesNothing) {
  const int32_t other = kr_sql_InitQuery();
  kr_sql_UnInitQuery(other);
  // The freed handle names nothing and reports its number, while the fixture's own query still
  // answers.
  EXPECT_EQ(kr_sql_RecCount(other), 0);
  EXPECT_EQ(lastFailure(), "No query has the handle " + std::to_string(other));
  EXPECT_EQ(kr_sql_RecCount(handle_), 2);
}

}  // namespace
}  // namespace flat_test
