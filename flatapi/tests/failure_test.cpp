// Failures reach the caller as neutral results and a readable text in the
// record of kr_SetErrorFunc, never as a message.
#include <functional>
#include <string>

#include "flat_fixture.h"
#include "os/ui.h"

namespace flat_test {
namespace {

// Catches every message the library tries to show through the UI hooks; TearDown fails any test
// that showed one.
class FailureTest : public FlatTest {
 protected:
  void SetUp() override {
    FlatTest::SetUp();
    os::ui::Hooks hooks;
    // Recorded instead of displayed, so no dialog can block a test.
    hooks.showMessage = [this](std::string_view, std::string_view text) { shown_.emplace_back(text); };
    previousHooks_ = os::ui::installHooks(std::move(hooks));
    makePeople(path("people.dbf"), threePeople());
    // Failures from building the table are dropped, so each test sees only its own.
    clearFailures();
  }
  void TearDown() override {
    // The hooks are restored before checking, so the next test starts with the previous ones.
    os::ui::installHooks(std::move(previousHooks_));
    // shown_.front() is evaluated only when the expectation fails, that is only when shown_ is not
    // empty.
    EXPECT_TRUE(shown_.empty()) << "a message was shown: " << shown_.front();
    FlatTest::TearDown();
  }

  std::vector<std::string> shown_;
  os::ui::Hooks previousHooks_;
};

TEST_F(FailureTest, AnEngineErrorLeavesTheEnginesTextInTheCallersRecord) {
  usePeople(path("people.dbf"), "PEOPLE");
  EXPECT_STREQ(kr_GetString("NOSUCH"), "");
  // The engine's own code reaches the record, not the library's code.
  EXPECT_EQ(info_.code, 1500);
  ASSERT_NE(info_.text, nullptr);
  EXPECT_NE(std::string(info_.text).find("NOSUCH"), std::string::npos) << info_.text;
  // A failed read yields the neutral value of its type.
  EXPECT_EQ(kr_GetDouble("NOSUCH"), 0.0);
}

TEST_F(FailureTest, TheRecordIsFilledWithoutAFunctionToo) {
  KR_ERRORINFO record{};
  // Replaces the fixture's record and function, so only record is filled and failures() stays
  // empty.
  kr_SetErrorFunc(nullptr, &record);
  EXPECT_EQ(kr_Select(42), 0);
  EXPECT_EQ(record.code, KR_ERROR_LIBRARY);
  ASSERT_NE(record.text, nullptr);
  EXPECT_STREQ(record.text, "No open work area has the number 42");
  EXPECT_TRUE(failures().empty());
}

TEST_F(FailureTest, AWorkAreaOperationOnAClosedAreaSaysSo) {
  usePeople(path("people.dbf"), "PEOPLE");
  kr_Close();
  // Close's own results are dropped, so info_ holds RecNo's failure alone.
  clearFailures();
  EXPECT_EQ(kr_RecNo(), 0);
  EXPECT_EQ(info_.code, KR_ERROR_LIBRARY);
  EXPECT_STREQ(info_.text, "No open work area is current");
}

TEST_F(FailureTest, ServersThatCannotBeReachedAndUnknownHandlesFailWithATextThatSaysWhy) {
  const int16_t people = usePeople(path("people.dbf"), "PEOPLE");
  // Nothing listens on port 1.
  EXPECT_EQ(kr_UseVB("DEMO", "people.dbf", 0, 2, "127.0.0.1", "", "", 1, 1), 0);
  EXPECT_EQ(lastFailure(), "Error in kr_UseVB: [VantorConnection.SetActive]No Vantor Database Server found at 127.0.0.1");
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Anna");  // the area current before stays current

  const int32_t connection = kr_con_InitConn();
  kr_con_SetPort(connection, 1);
  // Activation fails and the connection stays inactive.
  kr_con_SetActive(connection, 1);
  EXPECT_EQ(kr_con_GetActive(connection), 0);
  EXPECT_EQ(lastFailure(), "[VantorConnection.SetActive]No Vantor Database Server found at 127.0.0.1");
  kr_con_UnInitConn(connection);
  EXPECT_EQ(kr_con_GetHost(connection), nullptr);
  EXPECT_EQ(lastFailure(), "No connection has the handle " + std::to_string(connection));

  // Set beforehand so the test sees kr_sql_Open overwrite it.
  const char* errorText = "stale";
  EXPECT_EQ(kr_sql_Open(987654, &errorText), 0);
  ASSERT_NE(errorText, nullptr);
  EXPECT_STREQ(errorText, "No query has the handle 987654");
  // An unknown query handle reads as -1 for the table type but 0 for the fetch count.
  EXPECT_EQ(kr_sql_GetTableType(987654), -1);
  EXPECT_EQ(kr_sql_GetFetchCount(987654), 0);
  // After all these failures the earlier work area can still be selected.
  EXPECT_EQ(kr_Select(people), people);
}

TEST_F(FailureTest, ALocalOpenThroughUseVBNeedsNoConnection) {
  // Empty host, port 0 and a last argument of 0 open the file locally.
  const int16_t area = kr_UseVB(path("people.dbf").c_str(), "PEOPLE", 0, 2, "", "", "", 0, 0);
  EXPECT_GT(area, 0) << lastFailure();
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Anna");
}

TEST_F(FailureTest, NullTextsAndBuffersAreNeverFollowed) {
  usePeople(path("people.dbf"), "PEOPLE");
  const std::function<void()> calls[] = {
      [] { kr_GetString(nullptr); },          [] { kr_GetTrimString(nullptr); },
      [] { kr_GetMemo(nullptr, 0); },         [] { kr_GetDouble(nullptr); },
      [] { kr_PutString(nullptr, nullptr); }, [] { kr_PutString("NAME", nullptr); },
      [] { kr_PutMemo("NOTES", nullptr); },   [] { kr_Seek(nullptr); },
      [] { kr_SeekBin(nullptr, 4); },         [] { kr_Locate(nullptr, 0, 0); },
      [] { kr_EvalString(nullptr); },         [] { kr_EvalNumeric(nullptr); },
      [] { kr_SetFilter(nullptr); },          [] { kr_Query(nullptr); },
      [] { kr_FieldNum(nullptr); },           [] { kr_FieldType(nullptr); },
      [] { kr_IndexOpen(nullptr); },          [] { kr_OrdSetFocus(nullptr); },
      [] { kr_TagArea(nullptr); },            [] { kr_Descend(nullptr); },
      [] { kr_GetRecord(nullptr); },          [] { kr_PutRecord(nullptr); },
      [] { kr_GetBlob("NOTES", nullptr); },   [] { kr_DBRlockList(nullptr); },
      [] { kr_Replace("AGE", 2, nullptr); },  [] { kr_ExtractFileName(nullptr); },
      [] { kr_WorkArea(nullptr); },           [] { kr_SetTableName(nullptr); },
      [] { kr_Use(nullptr, nullptr, 0, 2); },
  };
  // Each call only has to return; a crash would end the test.
  for (const auto& call : calls) call();
  EXPECT_STREQ(kr_GetTrimString("NAME"), "Anna");
}

TEST_F(FailureTest, TheCallersFunctionIsCalledOncePerFailure) {
  kr_Select(5);
  kr_Select(6);
  ASSERT_EQ(failures().size(), 2u);
  EXPECT_EQ(failures()[1].text, "No open work area has the number 6");
}

TEST_F(FailureTest, TheEngineShowsItsErrorsOnlyWhenTheCallerAsks) {
  usePeople(path("people.dbf"), "PEOPLE");
  kr_GetString("NOSUCH");
  EXPECT_TRUE(shown_.empty());
  // Raising the level returns 0, the level before it.
  EXPECT_EQ(kr_ErrorLevel(1), 0);
  kr_GetString("NOSUCH");
  EXPECT_EQ(shown_.size(), 1u);
  // Reset and cleared so TearDown's check for shown messages passes and later tests start at level
  // 0.
  kr_ErrorLevel(0);
  shown_.clear();
}

}  // namespace
}  // namespace flat_test
