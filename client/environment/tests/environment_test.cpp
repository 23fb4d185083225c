// The environment component's settings reach the engine (and a connected
// server) at once, keep the program's short date format in step and refresh
// the open tables; the database component finds its tables and table files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <filesystem>
#include <fstream>

#include "../../table/tests/fake_connection.h"
#include "engine/mxe_engine.h"
#include "environment/short_date_format.h"
#include "environment/vantor_database.h"
#include "environment/vantor_env.h"
#include "table/vantor_table.h"
#include "vcl/format_settings.h"

namespace vantor_test {
namespace {

using namespace vantor;

// The engine's switches are process-wide, so each test starts from known values and puts them back
// afterwards. It also gets a fresh temporary folder and the default format settings.
class Environment : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadEngineOnce()) << EngineBinding.LoadError();
    std::string pattern = (std::filesystem::temp_directory_path() / "env-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    vcl::FormatSettings() = vcl::TFormatSettings{};
    // Starting from the American code lets a test see whether the environment changed the engine's
    // date format.
    zr::zr_SetDateFormat(ZR_DATE_AMERICAN);
    zr::zr_SetDeleted(0);
    zr::zr_SetSoftSeek(0);
    zr::zr_SetExact(0);
  }
  void TearDown() override {
    zr::zr_SetDeleted(0);
    zr::zr_SetSoftSeek(0);
    zr::zr_SetExact(0);
    zr::zr_SetDateFormat(ZR_DATE_STORED);
    vcl::FormatSettings() = vcl::TFormatSettings{};
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // A table of three records, the second marked deleted.
  void makeTable(const std::string& file) {
    ASSERT_GT(zr::zr_CreateNew((folder / file).c_str(), "MAKING", ZR_TABLE_FOX, 1), 0);
    zr::zr_CreateField("NAME", "C", 8, 0);
    ASSERT_NE(zr::zr_CreateExec(), 0);
    for (const char* name : {"one", "two", "three"}) {
      zr::zr_AppendBlank();
      zr::zr_PutString("NAME", name);
    }
    // Record 2 is marked deleted, so with Deleted on only two of the three records are visible.
    zr::zr_Go(2);
    zr::zr_Delete();
    zr::zr_Commit();
    zr::zr_Close();
  }

  // The count walks the table from First to Eof and leaves the cursor at the end.
  static int visibleRecords(TVantorTable& table) {
    int count = 0;
    for (table.First(); !table.Eof(); table.Next()) ++count;
    return count;
  }

  std::filesystem::path folder;
};

// Each setter is read back straight from the engine, with no table open, which shows that the
// change is made at once.
TEST_F(Environment, SettingsReachTheEngineAtOnce) {
  TVantorEnv env;
  env.SetSoftSeek(true);
  EXPECT_EQ(zr::zr_SysProp(ZR_SYSPROP_SOFTSEEK, nullptr), 1);
  env.SetExact(true);
  EXPECT_EQ(zr::zr_SysProp(ZR_SYSPROP_GET_EXACT, nullptr), 1);
  env.SetDeleted(true);
  EXPECT_EQ(zr::zr_SysProp(ZR_SYSPROP_DELETED, nullptr), 1);
  env.SetDateFormat(TVantorDateFrmt::dfGerman);
  // Engine code 4 is the German format. The environment also turns the century on, so the
  // program's picture gets a four-digit year.
  EXPECT_EQ(zr::zr_GetDateFormat(), 4);
  EXPECT_NE(zr::zr_GetCentury(), 0);
  EXPECT_EQ(vcl::FormatSettings().ShortDateFormat, "dd.mm.yyyy");
  EXPECT_EQ(vcl::FormatSettings().DateSeparator, '.');
  env.SetCentury(false);
  EXPECT_EQ(zr::zr_GetCentury(), 0);
  EXPECT_EQ(vcl::FormatSettings().ShortDateFormat, "dd.mm.yy");
  env.SetEpoch(1950);
  // zr_SetEpoch returns the epoch it replaces, so setting 1980 shows that the engine held 1950.
  EXPECT_EQ(zr::zr_SetEpoch(1980), 1950) << "the engine had the environment's epoch";
  env.SetOptimisticBuffer(true);
  EXPECT_TRUE(env.OptimisticBuffer());
  EXPECT_EQ(zr::zr_SysProp(ZR_SYSPROP_GET_OPTIMISTIC, nullptr), 1);
  // TearDown does not reset the optimistic buffer, so the test turns it off itself.
  env.SetOptimisticBuffer(false);
}

// The system's default is the locale's picture, and the engine is told
// the format whose date texts it lays out alike; a picture the engine has
// no such format for gives way to the engine's picture of its order.
TEST_F(Environment, TheSystemDefaultFormatIsTheLocalesPictureAndTheEnginesFormatLikeIt) {
  const std::string processLocale = std::setlocale(LC_ALL, nullptr);
  // Only the environment variable changes. SystemShortDateFormat builds its own locale from it
  // through newlocale, and the process locale stays as it is.
  setenv("LC_ALL", "C", 1);
  // The engine starts on German, so the American result below can only come from the call.
  zr::zr_SetDateFormat(ZR_DATE_GERMAN);
  TVantorEnv env;
  env.SetDateFormat(TVantorDateFrmt::dfWinDefault);
  // The C locale's "%m/%d/%y" becomes "mm/dd/yy" with '/'. dfAmerican has that separator and the
  // order MDY, so the engine is told the American code.
  EXPECT_EQ(zr::zr_GetDateFormat(), ZR_DATE_AMERICAN) << "the C locale's %m/%d/%y";
  EXPECT_EQ(vcl::FormatSettings().ShortDateFormat, "mm/dd/yyyy") << "the C locale's %m/%d/%y, with century";
  EXPECT_EQ(vcl::FormatSettings().DateSeparator, '/');
  EXPECT_EQ(EngineFormatFor({"dd.mm.yyyy", '.'}), TVantorDateFrmt::dfGerman);
  // dfBritish matches both the order DMY and the separator '/'.
  EXPECT_EQ(EngineFormatFor({"d/m/yy", '/'}), TVantorDateFrmt::dfBritish);
  // dfItalian has '-' but the order DMY, so no format has both. The order YMD then falls back to
  // dfAnsi.
  EXPECT_EQ(EngineFormatFor({"yyyy-mm-dd", '-'}), TVantorDateFrmt::dfAnsi) << "no engine format writes ISO dates";
  // newlocale fails for an unknown name, so the default "m/d/yy" with '/' is returned.
  setenv("LC_ALL", "xx_NOWHERE.none", 1);
  const ShortDateFormat fallback = SystemShortDateFormat();
  EXPECT_EQ(fallback.format, "m/d/yy");
  EXPECT_EQ(fallback.separator, '/');
  unsetenv("LC_ALL");
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), processLocale) << "the process locale is never switched";
}

TEST_F(Environment, EpochAndCenturyFollowTheirRules) {
  TVantorEnv env;
  // The pairs give 0 as 1900, 99 as 100 and 3000 as 2999, while 2999 is kept.
  for (const auto& [given, stored] : std::vector<std::pair<int, int>>{{0, 1900}, {99, 100}, {3000, 2999}, {2999, 2999}}) {
    env.SetEpoch(given);
    EXPECT_EQ(env.Epoch(), stored) << given;
  }
  EXPECT_EQ(WithCentury("dd/mm/yyyy", true), "dd/mm/yyyy");
  EXPECT_EQ(WithCentury("dd.mm.yyyy", false), "dd.mm.yy");
  EXPECT_EQ(WithCentury("yy.mm.dd", true), "yyyy.mm.dd");
  // A picture with no "yy" stays as it is.
  EXPECT_EQ(WithCentury("m/d", true), "m/d");
}

TEST_F(Environment, DeletedRefreshesEveryOpenTable) {
  makeTable("names.dbf");
  vcl::TForm form;
  TVantorEnv env(&form);
  TVantorTable table(&form);
  table.SetDatabaseName(folder.string() + "/");
  table.SetTableName("names.dbf");
  table.Open();
  ASSERT_EQ(visibleRecords(table), 3);
  // visibleRecords left the cursor at Eof, so the table is put back on "one", which is not
  // deleted, before the refresh.
  table.First();
  env.SetDeleted(true);
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "one");
  EXPECT_EQ(visibleRecords(table), 2);
  env.SetDeleted(false);
  EXPECT_EQ(visibleRecords(table), 3);
}

TEST_F(Environment, TablesOpenedLaterTakeTheSettingsOfTheEnvironment) {
  makeTable("names.dbf");
  vcl::TForm form;
  TVantorEnv env(&form);
  // The C locale applies only while the format is set; the environment keeps the engine format it
  // derived then.
  setenv("LC_ALL", "C", 1);
  env.SetDeleted(true);
  env.SetDateFormat(TVantorDateFrmt::dfWinDefault);
  unsetenv("LC_ALL");
  // Someone changes the engine behind the environment's back.
  zr::zr_SetDeleted(0);
  zr::zr_SetDateFormat(ZR_DATE_GERMAN);
  TVantorTable table(&form);
  table.SetDatabaseName(folder.string() + "/");
  table.SetTableName("names.dbf");
  table.Open();
  EXPECT_EQ(visibleRecords(table), 2);
  EXPECT_EQ(zr::zr_GetDateFormat(), ZR_DATE_AMERICAN) << "the open passes the engine's format of the C locale's picture";
}

TEST_F(Environment, WithoutAReachableTargetNothingIsSent) {
  TVantorEnv env;
  // With apply-to set to the server but no connection, the engine is not called, yet the program's
  // format still follows.
  env.SetApplyTo({TVantorApplyType::atServer});
  env.SetDateFormat(TVantorDateFrmt::dfGerman);
  EXPECT_EQ(zr::zr_GetDateFormat(), ZR_DATE_AMERICAN);
  EXPECT_EQ(vcl::FormatSettings().ShortDateFormat, "dd.mm.yyyy") << "the program's format follows all the same";
  env.SetSoftSeek(true);
  EXPECT_EQ(zr::zr_SysProp(ZR_SYSPROP_SOFTSEEK, nullptr), 0);
  EXPECT_TRUE(env.SoftSeek());
  env.SetOptimisticBuffer(true);
  EXPECT_FALSE(env.OptimisticBuffer());
  // Without a target, ErrorLevel gives 0, SetErrorFunc gives -1 and SysProp gives 0.
  EXPECT_EQ(env.ErrorLevel(2), 0);
  EXPECT_EQ(env.SetErrorFunc(nullptr, nullptr), -1);
  EXPECT_EQ(env.SysProp(ZR_SYSPROP_SOFTSEEK, nullptr), 0);

  FakeConnection connection;
  env.SetVantorConnection(&connection);
  env.SetExact(true);
  env.SetDateFormat(TVantorDateFrmt::dfAnsi);
  // A date format is sent to the server as two calls, the format and then the century.
  EXPECT_EQ(connection.calls, (std::vector<std::string>{"vn_SetExact", "vn_SetDateFormat", "vn_SetCentury"}));
  EXPECT_EQ(zr::zr_SysProp(ZR_SYSPROP_GET_EXACT, nullptr), 0) << "the local engine stays alone";
  // A connection that reports itself not connected is skipped.
  connection.connected = false;
  connection.calls.clear();
  env.SetDeleted(true);
  EXPECT_TRUE(connection.calls.empty()) << "a connection that is not connected is skipped";
}

// The program's own error function, set through the environment, hears
// every report with its own record, at error level 0 as the questionnaire
// program runs; and a step the engine refuses is still told by the table,
// which leaves the shared-table check of a pack to the engine while such a
// function is installed.
TEST_F(Environment, AProgramsErrorFunctionHearsTheReportOfAStepTheTableTells) {
  // The callback must be a lambda without captures to turn into a function pointer, so it reaches
  // its list through a static.
  static std::vector<int32_t> heard;
  heard.clear();
  makeTable("names.dbf");
  vcl::TForm form;
  TVantorEnv env(&form);
  env.ErrorLevel(0);
  ZR_ERRORINFO record{};
  env.SetErrorFunc(
      [](ZR_ERRORINFO* info) {
        heard.push_back(info->code);
        return int32_t(0);
      },
      &record);
  TVantorTable table(&form);
  table.SetDatabaseName(folder.string() + "/");
  table.SetTableName("names.dbf");
  table.Open();
  std::string told;
  try {
    // The table was opened shared and Pack needs exclusive use. With an error function installed,
    // the engine makes that check and reports code 750.
    table.Pack();
  } catch (const EVantorError& e) {
    told = e.what();
  }
  // The function is removed before the checks, so nothing later can reach the lambda.
  env.SetErrorFunc(nullptr, nullptr);
  EXPECT_NE(told.find("DBF must be opened for EXCLUSIVE use"), std::string::npos) << "told: " << told;
  EXPECT_EQ(heard, std::vector<int32_t>{750});
  EXPECT_EQ(record.code, 750) << "the program's record was not filled";
}

TEST_F(Environment, DatabaseFindsItsTablesAndTheTableFilesInAnyCase) {
  // "c.txt" has another extension and "dbf" has none, so only the two .dbf files in either case
  // match.
  for (const char* name : {"A.DBF", "b.dbf", "c.txt", "dbf"}) std::ofstream(folder / name) << "x";
  vcl::TForm form;
  TVantorDatabase database(&form);
  database.SetDataPath(folder.string());
  database.SetDataPathAlias("SALES");
  vcl::TStringList names;
  database.EnumTableNames(&names, "DBF");
  std::vector<std::string> found = names.Items();
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"A.DBF", "b.dbf"}));

  TVantorTable uses(&form), other(&form);
  uses.SetDatabaseName("SALES");
  // "sales" differs from the alias "SALES" only in case, and it must not count as one of the
  // database's tables.
  other.SetDatabaseName("sales");
  std::vector<TVantorTable*> tables;
  database.EnumDataSets(&tables);
  EXPECT_EQ(tables, std::vector<TVantorTable*>{&uses}) << "the alias must match exactly";
  // The database made last is at the end of All().
  EXPECT_EQ(TVantorDatabaseBase::All().back(), &database);
}

}  // namespace
}  // namespace vantor_test
