// Engine-wide settings, error reporting and the entry points the engine does
// not serve yet; none of these needs a table.
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "os/ui.h"

namespace mxe7_test {
namespace {

// The settings are the engine's, not a table's: each test gives back the
// date format and century it found and the engine's reading of two-digit
// years, so that tests run after it in the same process meet them as they
// were. The engine starts without an epoch, which reads two-digit years as
// a base year of 1900 does (an epoch of 0 cannot be set again).
class EngineSettings : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dateFormat_ = zr_GetDateFormat();
    century_ = zr_GetCentury();
  }
  void TearDown() override {
    zr_SetEpoch(1900);
    zr_SetDateFormat(dateFormat_);
    zr_SetCentury(century_);
    EngineTest::TearDown();
  }

 private:
  int16_t dateFormat_ = 0;
  int16_t century_ = 0;
};

TEST_F(EngineSettings, UnservedEntryPointsReport8150WithTheirNameAndANeutralResult) {
  const char* locale = zr_GetSystemLocale();
  ASSERT_NE(locale, nullptr);
  EXPECT_STREQ(locale, "");
  EXPECT_EQ(zr_EvalNumeric("1+1"), 0.0);
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[0].code, 8150);
  EXPECT_EQ(reports()[0].text, "MXE Unsupported function : zr_GetSystemLocale");
}

TEST_F(EngineSettings, EpochOutsideItsRangeIsRefusedAndKept) {
  zr_SetEpoch(1950);
  EXPECT_EQ(zr_SetEpoch(99), 1950);
  EXPECT_TRUE(reported(2650));
  EXPECT_EQ(zr_SetEpoch(3000), 1950);
  EXPECT_EQ(zr_SetEpoch(1980), 1950);
  EXPECT_EQ(zr_SetEpoch(2999), 1980);
}

TEST_F(EngineSettings, DateFormatAndCenturyAreKept) {
  zr_SetDateFormat(ZR_DATE_GERMAN);
  zr_SetCentury(-1);
  EXPECT_EQ(zr_GetDateFormat(), ZR_DATE_GERMAN);
  EXPECT_EQ(zr_GetCentury(), -1);
  zr_SetCentury(0);
  EXPECT_EQ(zr_GetCentury(), 0);
  zr_SetDateFormat(12);  // no such format: refused, the old one stays
  EXPECT_TRUE(reported(2900));
  EXPECT_EQ(zr_GetDateFormat(), ZR_DATE_GERMAN);
}

TEST_F(EngineSettings, SysPropReadsAndSetsTheSwitches) {
  zr_SetSoftSeek(-1);
  zr_SetDeleted(0);
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_SOFTSEEK, nullptr), 1);
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_DELETED, nullptr), 0);
  zr_SysProp(ZR_SYSPROP_SET_EXACT, reinterpret_cast<void*>(intptr_t{1}));
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_GET_EXACT, nullptr), 1);
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_SET_EXACT, nullptr), 1);
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_GET_EXACT, nullptr), 0);
  zr_SysProp(ZR_SYSPROP_SET_OPTIMISTIC, reinterpret_cast<void*>(intptr_t{1}));
  EXPECT_NE(zr_SysProp(ZR_SYSPROP_GET_OPTIMISTIC, nullptr), 0);
  zr_SysProp(ZR_SYSPROP_SET_OPTIMISTIC, nullptr);
  zr_SetSoftSeek(0);
  EXPECT_TRUE(codes().empty());
  EXPECT_EQ(zr_SysProp(4711, nullptr), 0);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].text, "Invalid SysProp Value : 4711");
}

TEST_F(EngineSettings, TableTypesWithoutADriverAreRefused) {
  EXPECT_EQ(zr_Use(path("any.dbf").c_str(), "ANY", ZR_OPEN_SHARED, ZR_TABLE_NTX), 0);
  EXPECT_EQ(zr_CreateNew(path("new.dbf").c_str(), "NEW", 9, 1), 0);
  EXPECT_EQ(codes(), (std::vector<int32_t>{6100, 6100}));
  EXPECT_FALSE(std::filesystem::exists(path("new.dbf")));
}

TEST_F(EngineSettings, SelectingAnAreaThatIsNotOpenFails) {
  EXPECT_EQ(zr_Select(7), 0);
  EXPECT_TRUE(reported(3200));
  EXPECT_STREQ(zr_Alias(7), "");
  EXPECT_EQ(zr_WorkArea("NOTOPEN"), 0);
}

TEST_F(EngineSettings, ErrorLevelDecidesWhetherAnErrorIsShown) {
  // The host's message hook is one per process, so it sees the engine's messages.
  std::vector<std::string> shown;
  os::ui::Hooks hooks;
  hooks.showMessage = [&](std::string_view, std::string_view text) { shown.emplace_back(text); };
  os::ui::Hooks before = os::ui::installHooks(std::move(hooks));
  for (int level : {0, 1}) {
    zr_ErrorLevel(static_cast<int16_t>(level));
    zr_SetEpoch(5);
  }
  zr_ErrorLevel(0);
  os::ui::installHooks(std::move(before));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Invalid base year for set epoch (range 100 to 2999)"), std::string::npos);
  EXPECT_EQ(codes(), (std::vector<int32_t>{2650, 2650}));
}

int32_t silent(ZR_ERRORINFO*) { return 0; }

TEST_F(EngineSettings, RemovedErrorFunctionIsNoLongerCalled) {
  // Each install hands back the function it replaces, so that callers can chain.
  const ZR_ERRORFUNC fixtures = zr_SetErrorFunc(silent, nullptr);
  ASSERT_NE(fixtures, nullptr);
  EXPECT_EQ(zr_SetErrorFunc(nullptr, nullptr), silent);
  EXPECT_EQ(zr_SetErrorFunc(nullptr, nullptr), nullptr);
  zr_SetEpoch(5);
  EXPECT_TRUE(codes().empty());
}

}  // namespace
}  // namespace mxe7_test
