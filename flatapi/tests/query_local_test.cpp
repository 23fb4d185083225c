// The query dataset in local access through the SQL exports, over a stand-in
// of the SQL engine that reads real tables through the core engine: the
// result's structure and values, moving, rows fetched in blocks as the
// cursor reaches them, blobs, statements without rows and their parameters,
// and the texts of failures.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "query_fixture.h"
#include "query/vantor_query.h"
#include "table/environment_link.h"

namespace flat_test {
namespace {

// A text the stand-in keeps for tests (`name` is the function that gives it).
std::string standinText(const char* name) {
  void* standin = dlopen(STANDIN_SQL, RTLD_NOW | RTLD_NOLOAD);
  const auto give = reinterpret_cast<const char* (*)()>(standin != nullptr ? dlsym(standin, name) : nullptr);
  std::string text = give != nullptr ? give() : "(none)";
  if (standin != nullptr) dlclose(standin);
  return text;
}

// The stand-in's log of record and blob reads and received parameters
// since the last call.
std::string standinLog() { return standinText("standin_sql_Log"); }

constexpr char kStandinSql[] = STANDIN_SQL;

class QueryLocal : public LocalQueryTest<kStandinSql> {
 protected:
  void SetUp() override {
    LocalQueryTest::SetUp();
    makePeople(path("people.dbf"), threePeople());
    standinLog();
    clearFailures();
  }

  std::string field(int32_t number, int32_t size) {
    std::string buffer(size_t(size), '#');
    EXPECT_EQ(kr_sql_GetString(query_, number, buffer.data(), size), size) << lastFailure();
    return buffer;
  }
  std::string memo(int32_t number) {
    std::string buffer(size_t(kr_sql_GetBlobLength(query_, number)), '\0');
    if (!buffer.empty()) kr_sql_GetMemo(query_, number, buffer.data(), int32_t(buffer.size()));
    return buffer;
  }
};

TEST_F(QueryLocal, ASelectShowsTheTablesStructureAndEveryRow) {
  ASSERT_GT(open("SELECT * FROM people"), 0) << error_;
  EXPECT_EQ(error_, "");
  ASSERT_EQ(kr_sql_FieldCount(query_), 4);
  const char* types[] = {"C", "N", "L", "M"};
  const int32_t widths[] = {20, 0, 0, 0};
  const char* names[] = {"NAME", "AGE", "ACTIVE", "NOTES"};
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_STREQ(kr_sql_FieldType(query_, i), types[i - 1]);
    EXPECT_EQ(kr_sql_FieldWidth(query_, i), widths[i - 1]);
    char name[8];
    EXPECT_EQ(kr_sql_FieldName(query_, i, name, 8), int32_t(std::strlen(names[i - 1])));
    EXPECT_EQ(std::string(name, 8), (names[i - 1] + std::string(8, ' ')).substr(0, 8));
  }
  // NAME C(20): 21 bytes, AGE 8, ACTIVE 2, NOTES none; a flag byte each.
  EXPECT_EQ(kr_sql_RecSize(query_), 35);
  EXPECT_EQ(kr_sql_RecCount(query_), 3);

  std::string seen;
  for (kr_sql_First(query_); !kr_sql_Eof(query_); kr_sql_Next(query_)) {
    seen += std::to_string(kr_sql_GetRecNo(query_)) + ":" + field(1, 6) + "|" +
            std::to_string(int(kr_sql_GetDouble(query_, 2))) + "|" + std::to_string(kr_sql_GetBoolean(query_, 3)) +
            "|" + memo(4) + "\n";
  }
  EXPECT_EQ(seen,
            "1:Anna  |34|-1|Anna's memo\n"
            "2:Bernd |51|0|Gr\xFC\xDF" "e aus K\xF6ln\n"
            "3:Clara |27|-1|\n");

  kr_sql_Last(query_);
  EXPECT_EQ(kr_sql_GetRecNo(query_), 3);
  EXPECT_EQ(kr_sql_MoveBy(query_, -5), -2);
  EXPECT_EQ(kr_sql_Bof(query_), -1);
  kr_sql_SetRecNo(query_, 2);
  EXPECT_EQ(field(1, 5), "Bernd");
  kr_sql_Prior(query_);
  EXPECT_EQ(field(1, 4), "Anna");
  EXPECT_TRUE(failures().empty()) << lastFailure();

  kr_sql_Close(query_);
  char closed[4];
  EXPECT_EQ(kr_sql_GetString(query_, 1, closed, 4), 0);
  EXPECT_EQ(lastFailure(), "Cannot perform this operation on a closed table");
  // Blobs are read when asked for (length, then bytes), rows in one block.
  EXPECT_EQ(standinLog(),
            "GetRecord 1 3\nReadBlobData 1 4\nReadBlobData 1 4\nReadBlobData 2 4\nReadBlobData 2 4\n"
            "UnPrepare\n");
}

TEST_F(QueryLocal, RowsAreFetchedInBlocksAsTheCursorReachesThem) {
  std::vector<Person> many;
  for (int i = 1; i <= 250; ++i) many.push_back({"P" + std::to_string(i), i, i % 2 == 0, ""});
  makePeople(path("many.dbf"), many);
  kr_sql_SetFetchCount(query_, 100);
  ASSERT_GT(open("SELECT * FROM many"), 0) << error_;
  EXPECT_EQ(kr_sql_RecCount(query_), 250);
  // Opening reads the first row, and with it the first block.
  EXPECT_EQ(standinLog(), "GetRecord 1 100\n");
  kr_sql_First(query_);
  EXPECT_EQ(kr_sql_MoveBy(query_, 99), 99);
  EXPECT_EQ(standinLog(), "");
  kr_sql_Next(query_);
  EXPECT_EQ(kr_sql_GetInteger(query_, 2), 101);
  EXPECT_EQ(standinLog(), "GetRecord 101 100\n");
  kr_sql_Last(query_);
  EXPECT_EQ(kr_sql_GetInteger(query_, 2), 250);
  EXPECT_EQ(standinLog(), "GetRecord 250 1\n");  // never more than remain
  // Rows read once are not asked for again.
  kr_sql_SetRecNo(query_, 150);
  kr_sql_SetRecNo(query_, 1);
  EXPECT_EQ(kr_sql_GetInteger(query_, 2), 1);
  EXPECT_EQ(standinLog(), "");
}

TEST_F(QueryLocal, FailuresHandBackTheirOwnTextAndLeaveTheQueryUsable) {
  struct Case {
    const char* sql;
    const char* databaseName;
    std::string text;
  };
  const std::string missing = (folder() / "missing").string();
  const Case cases[] = {
      {"", nullptr, "No SQL statement available"},
      {"SELEC * FROM people", nullptr, "VantorSQL Error. Code: 573. Syntax error in: SELEC * FROM people Detail"},
      {"SELECT * FROM nosuch", nullptr, "VantorSQL Error. Code: 9001. Table not found: nosuch"},
      {"SELECT * FROM people", missing.c_str(), "VantorSQL Error. No such DataBaseName: " + missing + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    kr_sql_SetDatabaseName(query_, c.databaseName != nullptr ? c.databaseName : folder().c_str());
    EXPECT_EQ(open(c.sql), 0);
    EXPECT_EQ(error_, c.text);
    EXPECT_EQ(lastFailure(), c.text);
  }
  EXPECT_EQ(kr_sql_FieldCount(query_), 0);
  kr_sql_SetDatabaseName(query_, folder().c_str());
  EXPECT_GT(open("SELECT * FROM people"), 0) << error_;
  // Every statement prepared was given back, those that failed to open too.
  EXPECT_EQ(standinLog(), "UnPrepare\nUnPrepare\nGetRecord 1 3\n");
}

TEST_F(QueryLocal, StatementsWithoutRowsCarryTheirTypedParameters) {
  kr_sql_SetSQL(query_, "UPDATE people SET AGE = :AGE WHERE NAME = :NAME");
  kr_sql_SetParamString(query_, " NAME ", "Anna");
  kr_sql_SetParamInteger(query_, "AGE", 35);
  kr_sql_SetParamBoolean(query_, "ACTIVE", 7);
  kr_sql_SetParamFloat(query_, "RATE", 1.5);
  kr_sql_SetParamDate(query_, "BORN", 630822816000000000);  // 1 January 2000
  kr_sql_SetParamBlob(query_, "PICTURE", "\x01\x02\x03", 3);
  kr_sql_SetParamNull(query_, "NOTHING");
  const char* text = "stale";
  EXPECT_EQ(kr_sql_ExecSQL(query_, &text), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_TRUE(failures().empty()) << lastFailure();
  // Types by the platform's numbers: string 1, integer 3, Boolean 5, float
  // 6, date 9, blob 15; all input (1); a string of 4 is 5 bytes with its zero.
  const std::string params =
      "param NAME type 01 kind 01 bytes 5\n"
      "param AGE type 03 kind 01 bytes 4\n"
      "param ACTIVE type 05 kind 01 bytes 2\n"
      "param RATE type 06 kind 01 bytes 8\n"
      "param BORN type 09 kind 01 bytes 4\n"
      "param PICTURE type 0F kind 01 bytes 3\n"
      "param NOTHING type 01 kind 01 bytes 0\n";
  // The statement is prepared with them, run with them and given back.
  EXPECT_EQ(standinLog(), params + params + "UnPrepare\n");
  EXPECT_STREQ(kr_sql_GetParamString(query_, "NAME"), "Anna");
  EXPECT_EQ(kr_sql_GetParamInteger(query_, "AGE"), 35);
  EXPECT_EQ(kr_sql_GetParamBoolean(query_, "ACTIVE"), -1);

  kr_sql_SetSQL(query_, "DROP everything");
  EXPECT_EQ(kr_sql_ExecSQL(query_, &text), 0);
  EXPECT_STREQ(text, "VantorSQL Error. Code: 573. Syntax error in: DROP EVERYTHING Detail");
  EXPECT_EQ(kr_sql_GetParamInteger(query_, "UNKNOWN"), 0);
  EXPECT_EQ(lastFailure(), "Parameter 'UNKNOWN' not found");
}

TEST_F(QueryLocal, DatesTravelAsTicksAndAnEmptyDateAsNone) {
  ASSERT_GT(kr_CreateNew(path("events.dbf").c_str(), "EVENTS", 2, 2), 0) << lastFailure();
  kr_CreateField("TITLE", "C", 10, 0);
  kr_CreateField("HELD", "D", 8, 0);
  ASSERT_NE(kr_CreateExec(), 0) << lastFailure();
  kr_CloseAll();
  ASSERT_GT(kr_Use(path("events.dbf").c_str(), "EVENTS", 0, 2), 0) << lastFailure();
  kr_SetCentury(1);
  kr_AppendBlank();
  kr_PutString("TITLE", "Millennium");
  kr_PutDateString("HELD", "01/01/2000");
  kr_AppendBlank();
  kr_PutString("TITLE", "Someday");
  kr_Post();
  kr_Close();
  kr_SetCentury(0);
  ASSERT_GT(open("SELECT * FROM events"), 0) << error_;
  EXPECT_STREQ(kr_sql_FieldType(query_, 2), "D");
  EXPECT_EQ(kr_sql_GetDate(query_, 2), 630822816000000000);
  kr_sql_Next(query_);
  EXPECT_EQ(kr_sql_GetDate(query_, 2), 0);
  char text[4];
  EXPECT_EQ(kr_sql_GetString(query_, 2, text, 4), 4);
  EXPECT_EQ(std::string(text, 4), "    ");
  EXPECT_TRUE(failures().empty()) << lastFailure();
}

// A program's database and environment components, as a host that places
// them has them.
class PeopleDatabase : public vantor::TVantorDatabaseBase {
 public:
  PeopleDatabase(vcl::TComponent* owner, std::string folder) : TVantorDatabaseBase(owner), folder_(std::move(folder)) {}
  const std::string& DataPathAlias() const override { return alias_; }
  const std::string& DataPath() const override { return folder_; }

 private:
  std::string alias_ = "PeopleDB";
  std::string folder_;
};

class CenturyEnvironment : public vantor::TVantorEnvBase {
 public:
  using TVantorEnvBase::TVantorEnvBase;
  bool AppliesTo(vantor::TAccessMethod) const override { return true; }
  vantor::TVantorTableSettings TableSettings() const override {
    vantor::TVantorTableSettings settings;
    settings.Century = true;
    settings.Deleted = false;
    settings.MemoBlockSize = 512;
    return settings;
  }
};

TEST_F(QueryLocal, ADatabaseAliasAndTheEnvironmentOfTheProgramAreFollowed) {
  ASSERT_GT(open("SELECT * FROM people"), 0) << error_;
  EXPECT_EQ(standinText("standin_sql_LastPrepare"), folder().string() + " deleted -1 century 0 memo 64");
  kr_sql_Close(query_);
  {
    vcl::TDataModule module;
    PeopleDatabase database(&module, folder().string());
    CenturyEnvironment environment(&module);
    kr_sql_SetDatabaseName(query_, "PEOPLEDB");
    ASSERT_GT(open("SELECT * FROM people"), 0) << error_;
    EXPECT_EQ(standinText("standin_sql_LastPrepare"), folder().string() + "/ deleted 0 century -1 memo 512");
    EXPECT_EQ(kr_sql_RecCount(query_), 3);
    kr_sql_Close(query_);
  }
  // Without the component the name is no folder: the current one is taken.
  ASSERT_EQ(open("SELECT * FROM people"), 0);
  EXPECT_EQ(standinText("standin_sql_LastPrepare"),
            std::filesystem::current_path().string() + "/ deleted 0 century -1 memo 512");
}

// Queries a program places on one connection, each with its own database.
TEST_F(QueryLocal, QueriesSharingAConnectionKeepTheirOwnDatabase) {
  vantor::TVantorConnection connection;
  flatapi::TVantorQuery here;
  flatapi::TVantorQuery elsewhere;
  here.SetVantorConnection(&connection);
  elsewhere.SetVantorConnection(&connection);
  here.SetDatabaseName(folder().string());
  elsewhere.SetDatabaseName("/nowhere");
  EXPECT_EQ(connection.DataBaseName(), "/nowhere");
  here.Loaded();
  EXPECT_EQ(connection.DataBaseName(), folder().string());

  elsewhere.SQL().SetText("SELECT * FROM people");
  EXPECT_THROW(elsewhere.Open(), flatapi::EVantorQueryError);
  here.SQL().SetText("SELECT * FROM people");
  here.Open();
  EXPECT_EQ(standinText("standin_sql_LastPrepare"), folder().string() + " deleted -1 century 0 memo 64");
  EXPECT_EQ(here.RecordCount(), 3);
  here.Close();
  standinLog();
}

// The dataset itself, as a program that places the component would use it.
TEST_F(QueryLocal, TheRowCacheIsSearchedFilteredAndEditedWithoutTheEngine) {
  flatapi::TVantorQuery query;
  query.SetDatabaseName(folder().string());
  query.SQL().SetText("SELECT * FROM people");
  query.Open();
  EXPECT_EQ(standinLog(), "GetRecord 1 3\n");

  EXPECT_TRUE(query.Locate("NAME", "bern", {vcl::TLocateOption::loCaseInsensitive, vcl::TLocateOption::loPartialKey}));
  EXPECT_EQ(query.RecNo(), 2);
  EXPECT_FALSE(query.Locate("NAME", "bern", {vcl::TLocateOption::loCaseInsensitive}));
  EXPECT_TRUE(query.Eof());
  EXPECT_TRUE(query.Locate("AGE", 27, {}));
  EXPECT_EQ(query.FieldByName("NAME").AsString(), "Clara");

  query.OnFilterRecord = [](vcl::TDataSet& data, bool& accept) { accept = data.FieldByName("AGE").AsInteger() > 30; };
  query.SetFiltered(true);
  query.First();
  EXPECT_EQ(query.RecordCount(), 2);
  query.Last();
  EXPECT_EQ(query.FieldByName("NAME").AsString(), "Bernd");
  EXPECT_EQ(query.RecNo(), 2);
  query.SetFiltered(false);

  // Deleting the first row removes it like any other; an appended row comes last.
  query.First();
  query.Delete();
  EXPECT_EQ(query.RecordCount(), 2);
  EXPECT_EQ(query.FieldByName("NAME").AsString(), "Bernd");
  query.Append();
  query.FieldByName("NAME").SetAsString("Dora");
  query.FieldByName("AGE").SetAsInteger(40);
  query.Post();
  query.Edit();
  query.FieldByName("AGE").SetAsInteger(41);
  query.Post();
  std::string rows;
  for (query.First(); !query.Eof(); query.Next()) {
    rows += query.FieldByName("NAME").AsString() + " " + query.FieldByName("AGE").AsString() + ", ";
  }
  EXPECT_EQ(rows, "Bernd 51, Clara 27, Dora 41, ");
  query.Close();
  EXPECT_EQ(standinLog(), "UnPrepare\n");
}

}  // namespace
}  // namespace flat_test
