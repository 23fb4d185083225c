// Every date format the environment offers keeps the program's short date
// format and the engine's date texts in step, under the locales of Britain
// and Germany, for every table the program uses: local ones and those of a
// server (the stand-in server program), whatever the environment applies
// to, and when the format changes while the table is open. A Lookup of a
// date field and GetDate in SpeedMode (both read the engine's date text)
// give the dates stored, and a date text written in the program's format
// through SpeedMode stores the date it names. The locales are built with
// localedef where the machine lacks them.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/mxe_engine.h"
#include "environment/vantor_env.h"
#include "server_process.h"
#include "vantor_connection.h"
#include "table/vantor_table.h"
#include "vcl/date_time.h"
#include "vcl/format_settings.h"

// The C library keeps a copy of LOCPATH's folder list from each locale it
// loads from there, and never frees it: a leak of the library's own while
// the tests run on locales they built, not one of the program's.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:__argz_add_sep\n";
}

namespace vantor_test {
namespace {

using namespace vantor;

constexpr const char* kLocales[] = {"en_GB.UTF-8", "de_DE.UTF-8"};
// The engine's Julian day of 1 January of year 1 is this plus 1.
constexpr int32_t kJulianOfDayZero = 1721425;

bool localeAvailable(const char* name) {
  const locale_t locale = newlocale(LC_TIME_MASK, name, locale_t(nullptr));
  if (locale == locale_t(nullptr)) return false;
  freelocale(locale);
  return true;
}

class DateFormats : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bool missing = false;
    for (const char* name : kLocales) missing = missing || !localeAvailable(name);
    if (!missing) return;
    // A folder of locales of our own: with LOCPATH set the C library looks
    // there alone, so every locale the tests use is built into it.
    std::string pattern = (std::filesystem::temp_directory_path() / "locales-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    localeFolder_ = pattern;
    for (const char* name : kLocales) {
      const std::string language = std::string(name).substr(0, std::string(name).find('.'));
      const std::string command = "localedef -i " + language + " -f UTF-8 " + (localeFolder_ / name).string() +
                                  " >/dev/null 2>&1";
      // localedef warns (and exits with 1) about some locales it builds all the same.
      [[maybe_unused]] const int status = std::system(command.c_str());
    }
    setenv("LOCPATH", localeFolder_.c_str(), 1);
  }

  static void TearDownTestSuite() {
    if (localeFolder_.empty()) return;
    unsetenv("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(localeFolder_, ignored);
    localeFolder_.clear();
  }

  void SetUp() override {
    ASSERT_TRUE(LoadEngineOnce()) << EngineBinding.LoadError();
    for (const char* name : kLocales) ASSERT_TRUE(localeAvailable(name)) << name << " could not be built";
    std::string pattern = (std::filesystem::temp_directory_path() / "dates-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    vcl::FormatSettings() = vcl::TFormatSettings{};
  }

  void TearDown() override {
    unsetenv("LC_ALL");
    zr::zr_SetDateFormat(ZR_DATE_STORED);
    zr::zr_SetCentury(-1);
    vcl::FormatSettings() = vcl::TFormatSettings{};
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // NAME C(4) with its tag, D D(8): r1 2010-12-03, r2 2010-01-02, r3 2010-05-17.
  void makeTable() {
    zr::zr_SetDateFormat(ZR_DATE_STORED);
    ASSERT_GT(zr::zr_CreateNew((folder_ / "dates.dbf").c_str(), "MAKING", ZR_TABLE_FOX, 2), 0);
    zr::zr_CreateField("NAME", "C", 4, 0);
    zr::zr_CreateField("D", "D", 8, 0);
    ASSERT_NE(zr::zr_CreateExec(), 0);
    int n = 0;
    for (const char* day : {"20101203", "20100102", "20100517"}) {
      zr::zr_AppendBlank();
      zr::zr_PutString("NAME", ("r" + std::to_string(++n)).c_str());
      zr::zr_PutDateString("D", day);
    }
    ASSERT_GT(zr::zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    zr::zr_Commit();
    zr::zr_Close();
  }

  static inline std::filesystem::path localeFolder_;
  std::filesystem::path folder_;
};

std::string isoText(vcl::TDateTime date) {
  int y = 0, m = 0, d = 0;
  vcl::DecodeDate(date, y, m, d);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  return text;
}

// Where the environment's settings do not reach a table (a server table
// while they apply to local tables, as the program sets them, or a local
// table while they apply to a server), the table's engine is told the date
// code and century of the program's date texts when it opens, and again
// when the format changes while it is open. Before, such a table kept the
// engine's American code: under en_GB a Lookup turned 3 December into
// 12 March, and a date text written in the program's form was refused or
// stored as an empty date.
TEST_F(DateFormats, EveryFormatReadsAndWritesTheStoredDatesUnderAnyLocale) {
  const struct Day {
    int year, month, day;
  } days[] = {{2010, 12, 3}, {2010, 1, 2}, {2010, 5, 17}};
  const TVantorApplyTo toLocal{TVantorApplyType::atLocal}, toServer{TVantorApplyType::atServer};
  const struct Case {
    const char* name;
    TVantorApplyTo applyTo;
    bool serverTable;
    bool setWhileOpen;
  } cases[] = {
      {"local table, settings for local tables", toLocal, false, false},
      {"server table, settings for local tables", toLocal, true, false},
      {"server table, settings for local tables, set while it is open", toLocal, true, true},
      {"local table, settings for the server", toServer, false, false},
      {"local table, settings for the server, set while it is open", toServer, false, true},
      {"server table, settings for the server", toServer, true, false},
  };
  standin::ServerProcess server(STANDIN_SERVER, {"--database", "DATA=" + folder_.string()});
  ASSERT_NE(server.port(), 0);
  TVantorConnection connection;
  connection.SetPort(server.port());
  connection.SetActive(true);
  ASSERT_TRUE(connection.Connected());
  for (const char* locale : kLocales) {
    for (int format = int(TVantorDateFrmt::dfAmerican); format <= int(TVantorDateFrmt::dfWinDefault); ++format) {
      for (const bool century : {true, false}) {
        for (const Case& c : cases) {
          SCOPED_TRACE(std::string(locale) + ", date format " + std::to_string(format) +
                       (century ? ", century, " : ", no century, ") + c.name);
          setenv("LC_ALL", locale, 1);
          makeTable();
          // The server's engine as a new session has it.
          connection.vn_SetDateFormat(ZR_DATE_AMERICAN);
          connection.vn_SetCentury(0);
          vcl::TForm form;
          TVantorEnv env(&form);
          env.SetApplyTo(c.applyTo);
          env.SetVantorConnection(&connection);
          TVantorTable table(&form);
          if (c.serverTable) {
            table.SetVantorConnection(&connection);
            table.SetAccessMethod(TAccessMethod::amServer);
            table.SetDatabaseName("DATA");
          } else {
            table.SetDatabaseName(folder_.string() + "/");
          }
          table.SetTableName("dates.dbf");
          table.SetIndexName("NAME");
          if (c.setWhileOpen) {
            // Opened under another format, which the program then leaves.
            env.SetCentury(!century);
            env.SetDateFormat(format == int(TVantorDateFrmt::dfAnsi) ? TVantorDateFrmt::dfGerman
                                                                     : TVantorDateFrmt::dfAnsi);
            table.Open();
          }
          env.SetCentury(century);
          env.SetDateFormat(TVantorDateFrmt(format));
          if (!c.setWhileOpen) table.Open();
          for (int n = 1; n <= 3; ++n) {
            const std::string name = "r" + std::to_string(n);
            SCOPED_TRACE(name);
            const Day& day = days[n - 1];
            const vcl::TDateTime stored = vcl::EncodeDate(day.year, day.month, day.day);
            std::string looked;
            try {
              looked = isoText(table.Lookup("NAME", vcl::Variant(name), "D").AsDateTime());
            } catch (const std::exception& e) {
              looked = e.what();
            }
            EXPECT_EQ(looked, isoText(stored)) << "Lookup";

            table.SetSpeedMode(true);
            table.Go(n);
            std::string read;
            try {
              read = isoText(table.GetDate("D"));
            } catch (const std::exception& e) {
              read = e.what();
            }
            EXPECT_EQ(read, isoText(stored)) << "GetDate in SpeedMode of the engine's " << table.GetDateString("D");
            // A year later, written as the program writes a date.
            const vcl::TDateTime later = vcl::EncodeDate(day.year + 1, day.month, day.day);
            const std::string text = vcl::DateToStr(later);
            try {
              table.Replace("D", TReplaceType::rtDateText, text.c_str());
              table.Commit();
            } catch (const std::exception& e) {
              ADD_FAILURE() << "writing " << text << ": " << e.what();
            }
            EXPECT_EQ(table.GetDateJulian("D"), vcl::DateTimeToDayNumber(later) + kJulianOfDayZero)
                << "written as " << text;
            table.SetSpeedMode(false);
          }
          table.Close();
          std::filesystem::remove(folder_ / "dates.dbf");
          std::filesystem::remove(folder_ / "dates.cdx");
        }
      }
    }
  }
}

}  // namespace
}  // namespace vantor_test
