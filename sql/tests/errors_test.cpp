// Message texts and the forming and reporting of EKDExpt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "errors.h"
#include "os/ui.h"
#include "sql_utils.h"

namespace mxesql {
namespace {

// Holds the arguments of the last call to captureCallback and how many calls came, so a test can
// tell a silenced report (calls unchanged) from a shown one.
struct Captured {
  int32_t code = 0;
  std::string message, detail;
  int calls = 0;
};
Captured captured;
// Message boxes shown; the hook stays installed for the whole test program.
std::vector<std::string> boxes;

// A null detail is stored as "<null>", so an absent detail stays distinguishable from an empty
// one.
int32_t captureCallback(int32_t code, const char* message, const char* detail, int32_t) {
  captured.code = code;
  captured.message = message;
  captured.detail = detail ? detail : "<null>";
  ++captured.calls;
  return 0;
}

// Each test begins with an empty error list, no pending engine reports, no captured call and no
// boxes, and TearDown resets the list again so a callback, report level or loaded message file set
// by one test never reaches the next.
class SqlErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    TErrList::instance().Reset();
    // Taking the report discards engine errors queued by an earlier test; otherwise they would be
    // appended to this test's first message.
    EngineErrors::instance().TakeReport();
    captured = {};
    boxes.clear();
    os::ui::Hooks hooks;
    // Each shown box is recorded as "title|text", e.g. "VantorSQL.DllUnknown version|Error:537
    // ...".
    hooks.showMessage = [](std::string_view title, std::string_view text) {
      boxes.emplace_back(std::string(title) + "|" + std::string(text));
    };
    os::ui::installHooks(hooks);
  }
  void TearDown() override { TErrList::instance().Reset(); }
};

TEST_F(SqlErrors, BuiltInTextsAreTheSystemsOwn) {
  const struct {
    int32_t code;
    const char* text;
  } cases[] = {
      {100, "Duplicate Alias name: "},
      {186, "Incorrect syntax. Use: \n 'Column1 : Column1Value; Column2 : Column2Value; ... '"},
      {210, "FOR string length exceeds maximum: "},
      {503, "Columns in GROUP BY must by specified by SELECT columns"},
      {548, "Duplicate Column name"},
      {573, "Syntax Error: "},
      {588, "In64 conversion error"},
      {612, "SQL error: "},
  };
  for (const auto& c : cases) {
    const std::string* text = TErrList::instance().Find(c.code);
    ASSERT_NE(text, nullptr) << c.code;
    EXPECT_EQ(*text, c.text);
  }
  EXPECT_EQ(TErrList::instance().Find(211), nullptr);
  EXPECT_EQ(TErrList::instance().Find(500), nullptr);
  EXPECT_EQ(TErrList::instance().Prefix, "Error");
}

TEST_F(SqlErrors, MessageWithDetailShowsOneBoxWithTheCaption) {
  try {
    RaiseQueryError(537, "KUNDEN");
    // Reached only when RaiseQueryError returns instead of throwing.
    FAIL();
  } catch (const EKDExpt& e) {
    EXPECT_EQ(e.Code, 537);
    // The text is Prefix, ':', the code, the registered text and the detail, joined by one space;
    // the registered text already ends in a space, hence the double space before KUNDEN.
    EXPECT_STREQ(e.what(), "Error:537 Table does not exist:  KUNDEN");
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "VantorSQL.DllUnknown version|Error:537 Table does not exist:  KUNDEN");
  EKDExpt noDetail(548, 1, nullptr);
  EXPECT_STREQ(noDetail.what(), "Error:548 Duplicate Column name");
}

TEST_F(SqlErrors, CallbackReplacesTheBoxAndLevelSilencesBoth) {
  TErrList::instance().Callback = captureCallback;
  EKDExpt e(594, 1, "Column Type incompatible with parameters");
  EXPECT_EQ(captured.calls, 1);
  EXPECT_EQ(captured.code, 594);
  // The callback gets the registered text alone, without the prefix or the code.
  EXPECT_EQ(captured.message, "Unable to create table: ");
  EXPECT_EQ(captured.detail, "Column Type incompatible with parameters");
  EXPECT_TRUE(boxes.empty());

  // At level 0 the exception is still formed but neither the callback nor a box is used.
  TErrList::instance().SetReportLevel(0);
  EKDExpt quiet(594, 1, nullptr);
  EXPECT_EQ(captured.calls, 1);
  EXPECT_STREQ(quiet.what(), "Error:594 Unable to create table: ");
}

TEST_F(SqlErrors, UnregisteredCodeIsNeverReported) {
  TErrList::instance().Callback = captureCallback;
  EKDExpt e(42, 1, "dropped");
  EXPECT_STREQ(e.what(), "Unregistered error: 42");
  EXPECT_EQ(captured.calls, 0);
}

TEST_F(SqlErrors, PendingEngineReportsAreAppendedOnce) {
  EngineErrorRecord first{1001, 0, "Table ", "busy"};
  EngineErrorRecord second{1002, 0, nullptr, "Lock failed"};
  // An error text is one line, whatever breaks the engine's texts hold.
  EngineErrorRecord third{6100, 0, "MXE type invalid\n", "F B"};
  EngineErrorRecord fourth{8000, 0, "Warning! System error \r\n\r\nNo space left\n", nullptr};
  // Records are queued in order; a null first text leaves only the second, and every line break in
  // a text is folded into single spaces.
  for (const EngineErrorRecord* record : {&first, &second, &third, &fourth}) EngineErrorCallback(record);
  TErrList::instance().SetReportLevel(0);
  try {
    RaiseQueryErrorCode(573);
  } catch (const EKDExpt& e) {
    EXPECT_STREQ(e.what(),
                 "Error:573 Syntax Error:  <<MXE error report: Error: 1001 Table busy Error: 1002 Lock failed "
                 "Error: 6100 MXE type invalid F B Error: 8000 Warning! System error No space left>>");
  }
  // Raising the error drained the queue, so its report is appended to one exception only.
  EXPECT_EQ(EngineErrors::instance().Count(), 0u);
  EXPECT_EQ(EngineErrors::instance().TakeReport(), "");
}

TEST_F(SqlErrors, MessageFileReplacesTheTableWholly) {
  const std::string folder = TempFileName("msgs");
  // The temporary name is taken as a folder, so any file of that name is removed first.
  std::filesystem::remove(folder);
  std::filesystem::create_directory(folder);
  {
    std::ofstream out(folder + "/vantorsql.deu");
    out << "# translated texts\n10=Fehler\n20=Unbekannter Fehler: %d %s %n\n100=Doppelter Aliasname: \n186=Syntax:\\n Beispiel\n";
  }
  TErrList& list = TErrList::instance();
  list.Load("DEU", folder);
  // Silenced so that constructing the exceptions below shows no box.
  list.SetReportLevel(0);
  EXPECT_STREQ(EKDExpt(100, 1, "x").what(), "Fehler:100 Doppelter Aliasname:  x");
  EXPECT_EQ(*list.Find(186), "Syntax:\n Beispiel");
  // The file lacks 537, so it is unregistered; the format's other specifiers stay text.
  EXPECT_STREQ(EKDExpt(537, 1, "x").what(), "Unbekannter Fehler: 537 %s %n");

  list.Load("ENU", folder);  // no such file: the built-in table
  EXPECT_EQ(list.Prefix, "Error");
  EXPECT_NE(list.Find(537), nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mxesql
