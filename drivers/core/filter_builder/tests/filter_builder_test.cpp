#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_builder/filter_builder.h"

namespace {

using namespace mxe::driver;
using namespace os::ui;

// A table that keeps the filter it is given and counts 42 records.
class FakeArea : public BuilderArea {
 public:
  std::string filter;
  // Makes hasFilterOrQuery true even while the filter text is empty.
  bool query = false;  // a query in force beside the filter
  // When set, setFilter still logs its call but keeps the previous filter and returns false.
  bool refuse = false;
  // The value every rateExpression call returns, so a test can step through the three ratings.
  int level = 0;
  // Each call in order, as "clear" or "set <text>", so a test can check the exact sequence.
  std::vector<std::string> calls;

  void clearFilter() override {
    calls.push_back("clear");
    filter.clear();
  }
  bool setFilter(const std::string& text) override {
    calls.push_back("set " + text);
    if (refuse) return false;
    filter = text;
    return true;
  }
  bool hasFilterOrQuery() override { return query || !filter.empty(); }
  std::string filterText() override { return filter; }
  int32_t countRecords() override { return 42; }
  int rateExpression(const std::string&) override { return level; }
  std::string hostText(int32_t) override { return {}; }
};

// The first tag has a character key and the second does not, so the two tag-insertion cases
// differ.
BuilderSetup setup(bool executeMode, std::string initial = {}) {
  BuilderSetup s;
  s.executeMode = executeMode;
  s.caption = "Filter Builder: /data/PEOPLE.DBF";
  s.initialText = std::move(initial);
  s.fields = {{"NAME\tC\t20\t0", "NAME", 'C'}, {"AGE\tN\t3\t0", "AGE", 'N'}, {"BORN\tD\t8\t0", "BORN", 'D'}};
  s.tags = {{"NAME", "UPPER(NAME)", true}, {"AGE", "STR(AGE,3)+DTOS(BORN)", false}};
  return s;
}

struct Action {
  enum Kind { kChoose, kPress, kSelect } kind;
  int control;
  int index = 0;
};

void apply(FilterBuilderModel& model, const std::vector<Action>& actions) {
  for (const Action& a : actions) {
    if (a.kind == Action::kChoose) model.chooseEntry(a.control, a.index);
    if (a.kind == Action::kPress) model.press(a.control);
    // For kSelect, `control` is the selection start and `index` the end, applied to the unchanged
    // text.
    if (a.kind == Action::kSelect) model.edit(model.text(), size_t(a.control), size_t(a.index));
  }
}

// A model's caret starts at the end of its initial text, as the "A" and `full` cases show.
TEST(FilterBuilderModel, BuildsTheConditionFromPicksWithTheCaretWhereTheNextPieceGoes) {
  struct Case {
    const char* what;
    std::string initial;
    std::vector<Action> actions;
    std::string text;
    size_t caret;
  };
  // 252 characters plus the 4 of NAME make 256, one more than kTextLimit allows, so the pick is
  // dropped and the caret stays at 252.
  const std::string full(252, 'X');
  const Case cases[] = {
      {"character field then = opens a text", "", {{Action::kChoose, kFilterFieldList, 0}, {Action::kPress, kFilterEqual}},
       "NAME = ''", 8},
      {"each comparison after a character field", "", {{Action::kChoose, kFilterFieldList, 0}, {Action::kPress, kFilterNotEqual}},
       "NAME <> ''", 9},
      {"numeric field then >= leaves no apostrophes", "",
       {{Action::kChoose, kFilterFieldList, 1}, {Action::kPress, kFilterGreaterEqual}}, "AGE >= ", 7},
      {"$ never opens a text", "", {{Action::kChoose, kFilterFieldList, 0}, {Action::kPress, kFilterContains}},
       "NAME $ ", 7},
      {"a function puts the caret between its parentheses", "", {{Action::kChoose, kFilterFunctionList, 18}},
       "SUBSTR()", 7},
      {"then a field lands inside them", "",
       {{Action::kChoose, kFilterFunctionList, 21}, {Action::kChoose, kFilterFieldList, 0}}, "UPPER(NAME)", 10},
      {".NOT. leaves the caret inside its parentheses", "A", {{Action::kPress, kFilterNot}}, "A (.NOT.  )", 10},
      {"joiners and parentheses", "", {{Action::kPress, kFilterOpenParen}, {Action::kPress, kFilterAnd},
       {Action::kPress, kFilterOr}, {Action::kPress, kFilterCloseParen}}, " ( .AND.  .OR. ) ", 17},
      {"a character-key tag inserts its key value", "", {{Action::kChoose, kFilterTagList, 0}},
       "QKEYVAL('NAME')", 15},
      {"another tag inserts its key expression", "", {{Action::kChoose, kFilterTagList, 1}},
       "STR(AGE,3)+DTOS(BORN)", 21},
      {"a pick replaces the selection", "X > 1", {{Action::kSelect, 0, 1}, {Action::kChoose, kFilterFieldList, 1}},
       "AGE > 1", 3},
      {"a piece that overruns the edit is refused whole", full, {{Action::kChoose, kFilterFieldList, 0}},
       full, 252},
      {"an entry past the list inserts nothing", "", {{Action::kChoose, kFilterFieldList, 3}}, "", 0},
  };
  // Each case gets a fresh area and model, so no text or selection carries over.
  for (const Case& c : cases) {
    FakeArea area;
    FilterBuilderModel model(setup(true, c.initial), area);
    apply(model, c.actions);
    EXPECT_EQ(model.text(), c.text) << c.what;
    EXPECT_EQ(model.selectionStart(), c.caret) << c.what;
    EXPECT_EQ(model.selectionEnd(), c.caret) << c.what;
    // Building text alone must never touch the table.
    EXPECT_TRUE(area.calls.empty()) << c.what;
  }
}

TEST(FilterBuilderModel, GoHandsTheTextBackAndLeavesTheFilterAlone) {
  FakeArea area;
  area.filter = "AGE > 1";
  FilterBuilderModel model(setup(false, "NAME = 'X'"), area);
  // The dialog with Go offers no tags.
  EXPECT_TRUE(model.entries(kFilterTagList).empty());
  // Execute and Count are ignored here, so no result arises and the table is never called.
  model.press(kFilterExecute);  // not a button of this dialog
  model.press(kFilterCount);
  EXPECT_FALSE(model.result());
  model.press(kFilterGo);
  EXPECT_EQ(model.result(), 1);
  EXPECT_EQ(model.builtText(), "NAME = 'X'");
  EXPECT_EQ(area.filter, "AGE > 1");
  EXPECT_TRUE(area.calls.empty());
}

TEST(FilterBuilderModel, ExecuteSetsTheFilterAndEndsOnlyWhenOneResulted) {
  FakeArea area;
  area.filter = "OLD";
  area.refuse = true;
  FilterBuilderModel model(setup(true, "AGE >"), area);
  model.press(kFilterExecute);
  EXPECT_FALSE(model.result());
  EXPECT_EQ(model.statusText(), "Error. No filter set.");
  // Execute clears the filter before setting the new one, and the refusal gives no result.
  EXPECT_EQ(area.calls, (std::vector<std::string>{"clear", "set AGE >"}));

  area.refuse = false;
  // The caret is placed at the end of the 8-character text.
  model.edit("AGE > 40", 8, 8);
  model.press(kFilterExecute);
  EXPECT_EQ(model.result(), 1);
  EXPECT_EQ(model.builtText(), "AGE > 40");
  EXPECT_EQ(area.filter, "AGE > 40");
  // Once a result exists, further presses change nothing.
  model.press(kFilterCancel);  // the dialog has ended: nothing more happens
  EXPECT_EQ(area.filter, "AGE > 40");

  // A query in force is no filter of this dialog's: the refused text ends
  // nothing and is not handed back.
  FakeArea queried;
  // The query makes hasFilterOrQuery true while the filter text is still empty.
  queried.query = true;
  queried.refuse = true;
  FilterBuilderModel refused(setup(true, "AGE >"), queried);
  refused.press(kFilterExecute);
  EXPECT_FALSE(refused.result());
  EXPECT_EQ(refused.statusText(), "Error. No filter set.");
  EXPECT_EQ(refused.builtText(), "");
}

// Cancel leaves the table the filter it had before the dialog, whatever
// Count or a refused Execute set or cleared meanwhile.
TEST(FilterBuilderModel, CancelPutsBackTheFilterTheTableHadBeforeTheDialog) {
  FakeArea area;
  FilterBuilderModel model(setup(true, "AGE > 40"), area);
  model.press(kFilterCount);
  // The count appears right-aligned in seven characters, "     42", followed by two spaces and
  // "records found".
  EXPECT_EQ(model.statusText(), "     42  records found");
  EXPECT_EQ(area.filter, "AGE > 40");
  model.press(kFilterCancel);
  EXPECT_EQ(model.result(), 0);
  EXPECT_TRUE(model.builtText().empty());
  // Count had set "AGE > 40", and Cancel removes it because the table started without a filter.
  EXPECT_TRUE(area.filter.empty()) << "the table had none";

  FakeArea filtered;
  filtered.filter = "N > 7";
  FilterBuilderModel counting(setup(true, "N < 3"), filtered);
  counting.press(kFilterCount);
  EXPECT_EQ(filtered.filter, "N < 3");
  counting.press(kFilterCancel);
  EXPECT_EQ(filtered.filter, "N > 7");

  // This model starts while the table holds "N > 7", so that is the filter Cancel must restore.
  FilterBuilderModel executing(setup(true, "N <"), filtered);
  filtered.refuse = true;
  executing.press(kFilterExecute);
  EXPECT_FALSE(executing.result());
  EXPECT_EQ(filtered.filter, "") << "Execute clears the filter before it sets the new one";
  filtered.refuse = false;
  executing.press(kFilterCancel);
  EXPECT_EQ(filtered.filter, "N > 7");

  // A refused filter makes Count report the same error as Execute.
  FakeArea refused;
  refused.refuse = true;
  FilterBuilderModel failing(setup(true, "AGE >"), refused);
  failing.press(kFilterCount);
  EXPECT_EQ(failing.statusText(), "Error. No filter set.");
}

TEST(FilterBuilderModel, StatusBarShowsHelpAndTestResults) {
  FakeArea area;
  FilterBuilderModel model(setup(true), area);
  EXPECT_EQ(model.statusText(), "Filter expression entry box");
  // With an empty text, Test leaves the status as it was.
  model.press(kFilterTest);  // empty text: nothing to rate
  EXPECT_EQ(model.statusText(), "Filter expression entry box");
  // Ratings 0, 1 and 2 map to the three messages in order.
  model.edit("AGE > 1", 0, 0);
  const char* levels[] = {"Expression cannot be optimized.", "Expression can be partially optimized.",
                          "Expression can be fully optimized."};
  for (int level = 0; level < 3; ++level) {
    area.level = level;
    model.press(kFilterTest);
    EXPECT_EQ(model.statusText(), levels[level]);
  }
  // Selecting an entry does not change the status; pointing at the list shows help for the
  // selected function, here index 3.
  model.selectEntry(kFilterFunctionList, 3);
  model.pointAt(kFilterEdit);
  model.pointAt(kFilterFunctionList);
  EXPECT_EQ(model.statusText(), "DATE(): today's date");
  model.pointAt(kFilterCancel);
  EXPECT_EQ(model.statusText(), "Close without setting a filter");

  BuilderSetup aliased = setup(false);
  // With alias fields, the field list's help text changes.
  aliased.aliasFields = true;
  FilterBuilderModel withAliases(aliased, area);
  withAliases.pointAt(kFilterFieldList);
  EXPECT_EQ(withAliases.statusText(), "Alias field list: double-click a field to insert its name");
}

TEST(FilterBuilderModel, EachDialogHasItsOwnButtonsAndLabels) {
  FakeArea area;
  FilterBuilderModel executing(setup(true), area);
  FilterBuilderModel going(setup(false), area);
  auto has = [](const FilterBuilderModel& m, int control) {
    const std::vector<int> c = m.controls();
    return std::find(c.begin(), c.end(), control) != c.end();
  };
  // These controls exist only in the executing dialog, and the next group only in the dialog with
  // Go.
  for (int control : {kFilterExecute, kFilterCount, kFilterTagList, kFilterTagLabel}) {
    EXPECT_TRUE(has(executing, control)) << control;
    EXPECT_FALSE(has(going, control)) << control;
  }
  for (int control : {kFilterGo, kFilterOperatorLabel, kFilterJoinerLabel, kFilterOperationLabel}) {
    EXPECT_FALSE(has(executing, control)) << control;
    EXPECT_TRUE(has(going, control)) << control;
  }
  EXPECT_EQ(executing.label(kFilterTest), "Test");
  EXPECT_EQ(going.label(kFilterGo), "Go");
  EXPECT_EQ(going.label(kFilterLessEqual), "<=");
  // The function list holds 24 entries whatever the setup.
  EXPECT_EQ(executing.entries(kFilterFunctionList).size(), 24u);
  // A tag's entry joins its name and key text with a tab.
  EXPECT_EQ(executing.entries(kFilterTagList)[1], "AGE\tSTR(AGE,3)+DTOS(BORN)");
}

}  // namespace
