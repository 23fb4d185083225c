// The filter builder through the engine: a scripted form stands in for the
// user, and zr_FilterDlg hands back the condition it built, with the table's
// filter set, kept or taken back as the button pressed says.
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "os/filter_builder.h"

namespace mxe7_test {
namespace {

using namespace os::ui;

// What the form saw of the dialog, and the status text after each step.
struct Seen {
  std::string caption;
  std::vector<std::string> fields;
  std::vector<std::string> tags;
  std::vector<std::string> status;
};

using Script = std::function<void(FilterBuilder&)>;

// Installs a form that records the dialog, runs `script` on it and closes
// (a closed form counts as Cancel); puts the form before back at the end.
class ScriptedForm {
 public:
  ScriptedForm(Seen& seen, Script script) {
    // The hook captures `seen` by reference, so `seen` must outlive the form. It reads the caption
    // and both lists before the script runs, so they show the dialog as it opened. `before_` keeps
    // whatever hook was installed until now.
    before_ = installFilterBuilder([&seen, script](FilterBuilder& builder, void*) {
      seen.caption = builder.caption();
      seen.fields = builder.entries(kFilterFieldList);
      seen.tags = builder.entries(kFilterTagList);
      script(builder);
    });
  }
  // Puts the earlier hook back. Without this, later dialogs in the process would still run this
  // script against a `Seen` that no longer exists.
  ~ScriptedForm() { installFilterBuilder(before_); }

 private:
  FilterBuilderHook before_;
};

// Types `typed` at the caret, as a user would between two picks.
void type(FilterBuilder& b, const std::string& typed) {
  // The text is inserted at the selection end and nothing is replaced. The caret then moves past
  // it. For example, "NAME = ''" with the caret at 8 and "CARL" typed gives "NAME = 'CARL'" with
  // the caret at 12.
  std::string text = b.text();
  const size_t at = b.selectionEnd();
  text.insert(at, typed);
  b.edit(text, at + typed.size(), at + typed.size());
}

// Records the status text after every button pressed through here. Bare `b.press` calls add
// nothing, so `status` holds only the steps a test cares about.
void press(FilterBuilder& b, int control, Seen& seen) {
  b.press(control);
  seen.status.push_back(b.statusText());
}

// Each test runs once for every driver code given at instantiation. `GetParam()` is that code.
class EngineFilterDialog : public EngineTest, public ::testing::WithParamInterface<int16_t> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    requireDriver(GetParam());
    const std::string file = path("people.dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "PEOPLE", GetParam(), 3), 0);
    zr_CreateField("NAME", "C", 10, 0);
    zr_CreateField("AMOUNT", "N", 6, 0);
    zr_CreateField("NOTES", "M", 10, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    // Four records with amounts 10 to 40. The tests below count and filter on these values.
    for (const auto& [name, amount] : {std::pair{"ANNA", 10}, {"BERT", 20}, {"CARL", 30}, {"DORA", 40}}) {
      ASSERT_GT(zr_AppendBlank(), 0);
      zr_PutString("NAME", name);
      zr_PutDouble("AMOUNT", amount);
    }
    zr_Commit();
    // Tags on NAME (character) and AMOUNT (numeric). The dialog tests rely on this order for tag
    // list entries 0 and 1.
    ASSERT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "AMOUNT", "AMOUNT", 0, 0, nullptr), 0);
    // Drops reports raised during setup, so `codes().empty()` checks see only the test's own
    // calls.
    clearReports();
  }
  void TearDown() override {
    // Lifts any filter a dialog left, so the next test starts unfiltered.
    zr_SetFilter("");
    EngineTest::TearDown();
  }
};

TEST_P(EngineFilterDialog, ExecuteSetsTheConditionBuiltFromTheListsAndReturnsIt) {
  Seen seen;
  ScriptedForm form(seen, [&](FilterBuilder& b) {
    b.chooseEntry(kFilterFieldList, 0);  // NAME, a character field
    b.press(kFilterEqual);               // the caret stands between the apostrophes
    type(b, "CARL");
    press(b, kFilterCount, seen);
    press(b, kFilterTest, seen);
    // Moves the caret to the end of the text, so .OR. is appended after the whole condition and
    // not inside the apostrophes.
    b.edit(b.text(), b.text().size(), b.text().size());
    b.press(kFilterOr);
    b.chooseEntry(kFilterFieldList, 1);  // AMOUNT: numbers need no apostrophes
    b.press(kFilterLess);
    type(b, "15");
    press(b, kFilterExecute, seen);
  });
  EXPECT_STREQ(zr_FilterDlg(nullptr, "", "", -1), "NAME = 'CARL' .OR. AMOUNT < 15");
  EXPECT_STREQ(zr_DBFilter(), "NAME = 'CARL' .OR. AMOUNT < 15");
  // ANNA (10 < 15) and CARL match.
  EXPECT_EQ(zr_Count(), 2);
  EXPECT_EQ(seen.caption, "Filter Builder: " + path("people.dbf").string());
  // Each field entry is name, type, length and decimals, separated by tabs. NOTES, a memo field,
  // is not offered.
  EXPECT_EQ(seen.fields, (std::vector<std::string>{"NAME\tC\t10\t0", "AMOUNT\tN\t6\t0"})) << "no memo field";
  EXPECT_EQ(seen.tags, (std::vector<std::string>{"NAME\tNAME", "AMOUNT\tAMOUNT"}));
  EXPECT_EQ(seen.status, (std::vector<std::string>{"      1  records found", "Expression can be fully optimized.",
                                                   "creating query bitmap ...."}));
  EXPECT_TRUE(codes().empty());
}

// Picking a character tag inserts QKEYVAL of its name, while the numeric tag inserts its
// expression. Cancel makes the dialog return an empty string.
TEST_P(EngineFilterDialog, ACharacterTagInsertsItsKeyValueAnotherTagItsExpression) {
  Seen seen;
  std::string built;
  ScriptedForm form(seen, [&](FilterBuilder& b) {
    b.chooseEntry(kFilterTagList, 0);
    b.press(kFilterOr);
    b.chooseEntry(kFilterTagList, 1);
    built = b.text();
    press(b, kFilterCancel, seen);
  });
  EXPECT_STREQ(zr_FilterDlg(nullptr, "", "Pick", -1), "");
  EXPECT_EQ(built, "QKEYVAL('NAME') .OR. AMOUNT");
  EXPECT_EQ(seen.caption, "Pick");
}

// Go returns the built text but does not set it as the filter. With a last argument of 0 the tag
// list stays empty, as asserted inside the script.
TEST_P(EngineFilterDialog, GoHandsTheTextBackAndTheFilterStaysAsItWas) {
  ASSERT_NE(zr_SetFilter("AMOUNT > 15"), 0);
  Seen seen;
  ScriptedForm form(seen, [&](FilterBuilder& b) {
    EXPECT_TRUE(b.entries(kFilterTagList).empty());
    type(b, " .AND. ");
    b.chooseEntry(kFilterFieldList, 1);
    b.press(kFilterGreater);
    type(b, "30");
    b.press(kFilterGo);
  });
  EXPECT_STREQ(zr_FilterDlg(nullptr, "NAME = 'X'", "", 0), "NAME = 'X' .AND. AMOUNT > 30");
  EXPECT_STREQ(zr_DBFilter(), "AMOUNT > 15");
  EXPECT_TRUE(seen.tags.empty());
}

// Count under "AMOUNT > 15" finds BERT, CARL and DORA, which gives 3. Cancel then leaves the table
// unfiltered, with all 4 records.
TEST_P(EngineFilterDialog, CancelAfterCountLeavesNoFilter) {
  Seen seen;
  ScriptedForm form(seen, [&](FilterBuilder& b) {
    press(b, kFilterCount, seen);
    press(b, kFilterCancel, seen);
  });
  EXPECT_STREQ(zr_FilterDlg(nullptr, "AMOUNT > 15", "", -1), "");
  EXPECT_EQ(seen.status.front(), "      3  records found");
  EXPECT_STREQ(zr_DBFilter(), "");
  EXPECT_EQ(zr_Count(), 4);
}

// The script ends without pressing any button.
TEST_P(EngineFilterDialog, AFormClosedWithoutAButtonCancels) {
  Seen seen;
  ScriptedForm form(seen, [&](FilterBuilder& b) { press(b, kFilterCount, seen); });
  EXPECT_STREQ(zr_FilterDlg(nullptr, "AMOUNT > 15", "", -1), "");
  EXPECT_STREQ(zr_DBFilter(), "");
}

// No scripted form is installed here, so the dialog returns the expression it was given and leaves
// the current filter in place.
TEST_P(EngineFilterDialog, WithoutAHostFormTheExpressionComesBackUnchanged) {
  ASSERT_NE(zr_SetFilter("AMOUNT > 15"), 0);
  EXPECT_STREQ(zr_FilterDlg(nullptr, "NAME = 'A'", "", -1), "NAME = 'A'");
  EXPECT_STREQ(zr_DBFilter(), "AMOUNT > 15");
  EXPECT_TRUE(codes().empty());
}

// FilterAlias returns -1 for each existing field. For an unknown field it returns 0 and reports
// 1500.
TEST_P(EngineFilterDialog, AliasFieldsReplaceTheAreasFieldsForOneDialog) {
  EXPECT_EQ(zr_FilterAlias("PEOPLE", "NOTES"), -1);
  EXPECT_EQ(zr_FilterAlias("PEOPLE", "AMOUNT"), -1);
  EXPECT_EQ(zr_FilterAlias("PEOPLE", "NOSUCH"), 0);
  EXPECT_EQ(codes(), std::vector<int32_t>{1500});
  Seen seen;
  std::string picked;
  std::string help;
  ScriptedForm form(seen, [&](FilterBuilder& b) {
    b.chooseEntry(kFilterFieldList, 0);
    picked = b.text();
    b.pointAt(kFilterFieldList);
    help = b.statusText();
    b.press(kFilterCancel);
  });
  zr_FilterDlg(nullptr, "", "", 0);
  // The entry carries the alias in front of the field's name, type, length and decimals. NOTES was
  // accepted but does not appear.
  EXPECT_EQ(seen.fields, std::vector<std::string>{"PEOPLE\tAMOUNT\tN\t6\t0"}) << "memo left out";
  EXPECT_EQ(picked, "AMOUNT");
  EXPECT_EQ(help, "Alias field list: double-click a field to insert its name");
  zr_FilterDlg(nullptr, "", "", 0);
  // The second dialog lists the area's own NAME and AMOUNT again.
  EXPECT_EQ(seen.fields.size(), 2u) << "the list served one dialog";
  // A list no dialog used goes with its table (the leak checker watches).
  EXPECT_EQ(zr_FilterAlias("PEOPLE", "AMOUNT"), -1);
  EXPECT_NE(zr_Close(), 0);
}

// Runs every test above once for each of the two drivers.
INSTANTIATE_TEST_SUITE_P(Drivers, EngineFilterDialog, ::testing::Values(ZR_TABLE_FOX, ZR_TABLE_NZR));

}  // namespace
}  // namespace mxe7_test
