/*
 * Holds the state of the filter builder dialog without any window: the edit text and its
 * selection, the chosen entries, the status text and the result. The view asks controls, label and
 * entries, and passes user actions to pointAt, selectEntry, chooseEntry, press and edit. Execute
 * mode sets or counts a filter on the area through BuilderArea; the other mode only hands the text
 * back through Go. filterBefore_ records the area's filter at construction, so cancel can put it
 * back after execute or count changed it. Once execute or go has set result_ to 1, every further
 * action returns at once.
 */
#include "filter_builder/filter_builder.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "filter_builder/builder_texts.h"

namespace mxe::driver {
namespace {

using namespace os::ui;

struct OperatorButton {
  int control;
  const char* label;
  const char* inserted;
  bool comparison;  // after a character field it brings the apostrophes of a text
  int32_t help;
};

// With a character field chosen last, "=" inserts " = ''" and leaves the caret between the
// apostrophes. The parentheses insert one side each: "(" gives " (" and ")" gives ") ".
constexpr OperatorButton kOperators[] = {
    {kFilterEqual, "=", " = ", true, 57},         {kFilterLess, "<", " < ", true, 58},
    {kFilterGreater, ">", " > ", true, 62},       {kFilterLessEqual, "<=", " <= ", true, 56},
    {kFilterGreaterEqual, ">=", " >= ", true, 60}, {kFilterNotEqual, "<>", " <> ", true, 63},
    {kFilterContains, "$", " $ ", false, 59},     {kFilterOpenParen, "(", " (", false, 61},
    {kFilterCloseParen, ")", ") ", false, 64},
};

// Null for any control that is not an operator; press uses this both to classify a control and to
// find its row.
const OperatorButton* operatorButton(int control) {
  for (const OperatorButton& b : kOperators) {
    if (b.control == control) return &b;
  }
  return nullptr;
}

// Controls that show a text of the driver's string table, with its number.
struct Label {
  int control;
  int32_t number;
};

// The numbers 10 to 23 are the caption texts of builderText; for example kFilterGo shows 12, "Go".
constexpr Label kLabels[] = {
    {kFilterCancel, 10},        {kFilterExecute, 11},      {kFilterGo, 12},
    {kFilterCount, 13},         {kFilterTest, 14},         {kFilterAnd, 15},
    {kFilterOr, 16},            {kFilterNot, 17},          {kFilterFieldLabel, 18},
    {kFilterFunctionLabel, 19}, {kFilterTagLabel, 20},     {kFilterOperatorLabel, 21},
    {kFilterJoinerLabel, 22},   {kFilterOperationLabel, 23},
};

// The guard that selectEntry and chooseEntry rely on, together with the range check against
// entryCount.
bool isList(int control) {
  return control == kFilterFieldList || control == kFilterFunctionList || control == kFilterTagList;
}

}  // namespace

// With the tags cleared, entryCount for the tag list is 0, so any tag selection is refused. The
// caret starts after the initial text, and the status bar starts with the edit help.
FilterBuilderModel::FilterBuilderModel(BuilderSetup setup, BuilderArea& area)
    : setup_(std::move(setup)), area_(area), text_(setup_.initialText), filterBefore_(area.filterText()) {
  if (!setup_.executeMode) setup_.tags.clear();  // only the executing dialog has a tag list
  selectionStart_ = selectionEnd_ = text_.size();
  status_ = text(kTextEditHelp);
}

// The controls depend on the mode. Execute mode adds the tag list, Execute and Count. The other
// mode adds the operator, joiner and operation captions and Go. Both modes have Test, Cancel and
// the status bar last.
std::vector<int> FilterBuilderModel::controls() const {
  std::vector<int> list = {kFilterFieldLabel, kFilterFieldList, kFilterFunctionLabel, kFilterFunctionList};
  if (setup_.executeMode) {
    list.insert(list.end(), {kFilterTagLabel, kFilterTagList});
  } else {
    list.insert(list.end(), {kFilterOperatorLabel, kFilterJoinerLabel, kFilterOperationLabel});
  }
  for (const OperatorButton& b : kOperators) list.push_back(b.control);
  list.insert(list.end(), {kFilterAnd, kFilterOr, kFilterNot, kFilterEdit});
  if (setup_.executeMode) {
    list.insert(list.end(), {kFilterExecute, kFilterCount, kFilterTest, kFilterCancel});
  } else {
    list.insert(list.end(), {kFilterGo, kFilterTest, kFilterCancel});
  }
  list.push_back(kFilterStatusBar);
  return list;
}

std::string FilterBuilderModel::label(int control) const {
  if (const OperatorButton* b = operatorButton(control)) return b->label;
  for (const Label& l : kLabels) {
    if (l.control == control) return std::string(builderText(l.number));
  }
  return {};
}

// A tag shows as "name\tkeyText"; an unknown list gives no entries.
std::vector<std::string> FilterBuilderModel::entries(int list) const {
  std::vector<std::string> out;
  switch (list) {
    case kFilterFieldList:
      for (const BuilderField& f : setup_.fields) out.push_back(f.entry);
      break;
    case kFilterFunctionList:
      for (std::string_view f : kBuilderFunctions) out.emplace_back(f);
      break;
    case kFilterTagList:
      for (const BuilderTag& t : setup_.tags) out.push_back(t.name + "\t" + t.keyText);
      break;
  }
  return out;
}

std::size_t FilterBuilderModel::entryCount(int list) const {
  switch (list) {
    case kFilterFieldList: return setup_.fields.size();
    case kFilterFunctionList: return kBuilderFunctions.size();
    case kFilterTagList: return setup_.tags.size();
  }
  return 0;
}

int FilterBuilderModel::selectedEntry(int list) const {
  switch (list) {
    case kFilterFieldList: return selectedField_;
    case kFilterFunctionList: return selectedFunction_;
    case kFilterTagList: return selectedTag_;
  }
  return -1;
}

// Texts 68 to 74 are asked of the host first, and an empty answer falls back to the driver table.
// For example, text(70) gives the host's wording if it has one, else "Expression can be fully
// optimized.".
std::string FilterBuilderModel::text(int32_t number) {
  if (number >= kTextCannotOptimize && number <= kTextCreatingBitmap) {
    std::string host = area_.hostText(number);
    if (!host.empty()) return host;
  }
  return std::string(builderText(number));
}

// 0 means the control has no help, and pointAt then leaves the status as it is. The function
// list's help follows the selected function: 27 plus its index.
int FilterBuilderModel::helpFor(int control) const {
  if (const OperatorButton* b = operatorButton(control)) return b->help;
  switch (control) {
    case kFilterCancel: return kTextCancelHelp;
    case kFilterExecute:
    case kFilterGo: return kTextExecuteHelp;
    case kFilterCount: return kTextCountHelp;
    case kFilterTest: return kTextTestHelp;
    case kFilterFieldList: return setup_.aliasFields ? kTextAliasFieldHelp : kTextFieldHelp;
    case kFilterEdit: return kTextEditHelp;
    case kFilterFunctionList: return kFirstFunctionHelp + selectedFunction_;
    case kFilterTagList: return kTextTagHelp;
    case kFilterAnd: return 65;
    case kFilterOr: return 66;
    case kFilterNot: return 67;
  }
  return 0;
}

void FilterBuilderModel::pointAt(int control) {
  if (result_) return;
  if (const int number = helpFor(control)) status_ = text(number);
}

// An index outside the list is ignored; selecting a function also shows its help.
void FilterBuilderModel::selectEntry(int list, int index) {
  if (result_ || !isList(list) || index < 0 || size_t(index) >= entryCount(list)) return;
  switch (list) {
    case kFilterFieldList: selectedField_ = index; break;
    case kFilterFunctionList:
      selectedFunction_ = index;
      status_ = text(kFirstFunctionHelp + index);
      break;
    case kFilterTagList: selectedTag_ = index; break;
  }
}

// Remembers the chosen field's type, so the comparison operators pressed after it quote for a
// character field. A function goes in with caretBack 1, so the caret lands inside its parentheses.
void FilterBuilderModel::chooseEntry(int list, int index) {
  if (result_ || !isList(list) || index < 0 || size_t(index) >= entryCount(list)) return;
  selectEntry(list, index);
  switch (list) {
    case kFilterFieldList: {
      const BuilderField& field = setup_.fields[size_t(index)];
      lastFieldType_ = field.type;
      insert(field.name, 0);
      break;
    }
    case kFilterFunctionList:
      insert(std::string(kBuilderFunctions[size_t(index)]), 1);  // the caret goes between the parentheses
      break;
    case kFilterTagList: {
      // A character key is answered by the tag's own key value, so the
      // condition stays optimisable however the key expression reads.
      const BuilderTag& tag = setup_.tags[size_t(index)];
      insert(tag.characterKey ? "QKEYVAL('" + tag.name + "')" : tag.keyText, 0);
      break;
    }
  }
}

// Replaces the selection with `piece` and leaves the caret `caretBack`
// characters before its end. A piece that would overrun the edit's limit
// is refused whole: half an operator would only make the text wrong.
void FilterBuilderModel::insert(const std::string& piece, size_t caretBack) {
  const size_t selected = selectionEnd_ - selectionStart_;
  // The check compares the length after the replacement with kTextLimit. It works because edit
  // keeps selectionStart_ at or below selectionEnd_, so the subtraction above cannot wrap.
  if (text_.size() - selected + piece.size() > kTextLimit) return;
  text_.replace(selectionStart_, selected, piece);
  // Example: the selection [5, 8) replaced by " = ''" (5 characters) with caretBack 1 gives a
  // caret at 5 + 5 - 1 = 9, between the apostrophes.
  selectionStart_ = selectionEnd_ = selectionStart_ + piece.size() - std::min(caretBack, piece.size());
}

// Called only from press after operatorButton found the control, so b is never null here.
// lastFieldType_ stays until another field is chosen, so later comparisons keep adding quotes.
void FilterBuilderModel::insertOperator(int control) {
  const OperatorButton* b = operatorButton(control);
  if (b->comparison && lastFieldType_ == 'C') {
    insert(std::string(b->inserted) + "''", 1);
  } else {
    insert(b->inserted, 0);
  }
}

// Execute and Count are ignored outside execute mode, and Go is ignored inside it. .NOT. leaves
// the caret just before its closing parenthesis.
void FilterBuilderModel::press(int control) {
  if (result_) return;
  if (operatorButton(control)) return insertOperator(control);
  switch (control) {
    case kFilterAnd: return insert(" .AND. ", 0);
    case kFilterOr: return insert(" .OR. ", 0);
    case kFilterNot: return insert(" (.NOT.  )", 1);
    case kFilterExecute:
      if (setup_.executeMode) execute();
      return;
    case kFilterGo:
      if (!setup_.executeMode) go();
      return;
    case kFilterCount:
      if (setup_.executeMode) count();
      return;
    case kFilterTest: return test();
    case kFilterCancel: return cancel();
  }
}

// The end is clamped to the text first and the start to the end, so start never exceeds end.
void FilterBuilderModel::edit(const std::string& text, size_t selectionStart, size_t selectionEnd) {
  if (result_) return;
  text_ = text;
  selectionEnd_ = std::min(selectionEnd, text_.size());
  selectionStart_ = std::min(selectionStart, selectionEnd_);
}

// Only the first kReadLimit characters become the expression, however long the edit text is.
std::string FilterBuilderModel::readEdit() const { return text_.substr(0, kReadLimit); }

// The old filter is cleared first, and filterChanged_ lets cancel put the old one back. With an
// empty text the area is left without a filter, and only a query still in force ends the dialog.
void FilterBuilderModel::execute() {
  filterChanged_ = true;
  area_.clearFilter();
  const std::string expression = readEdit();
  bool refused = false;
  if (!expression.empty()) {
    status_ = text(kTextCreatingBitmap);
    refused = !area_.setFilter(expression);
    if (!refused) built_ = expression;
  }
  // A text the area refused ends nothing, also where a query stays in
  // force beside it: the dialog would hand back a condition no table took.
  if (!refused && area_.hasFilterOrQuery()) {
    result_ = 1;
  } else {
    // The dialog stays open, so the user can correct the text or cancel.
    status_ = text(kTextNoFilterSet);
  }
}

// The dialog without Execute only hands the text back: the caller decides
// what to do with it, and the table keeps the filter it has.
void FilterBuilderModel::go() {
  const std::string expression = readEdit();
  if (!expression.empty()) built_ = expression;
  result_ = 1;
}

// Counting sets the filter as a side effect, so filterChanged_ is set for cancel. "%7d" pads 42 to
// "     42", turning "%s  records found" into "     42  records found". A host text without "%s"
// is shown unchanged.
void FilterBuilderModel::count() {
  const std::string expression = readEdit();
  if (expression.empty()) return;
  status_ = text(kTextCreatingBitmap);
  filterChanged_ = true;
  if (area_.setFilter(expression)) {
    char number[16];
    std::snprintf(number, sizeof number, "%7d", int(area_.countRecords()));
    status_ = text(kTextRecordsFound);
    if (const size_t at = status_.find("%s"); at != std::string::npos) status_.replace(at, 2, number);
  } else {
    status_ = text(kTextNoRecordsFound);
  }
  // Overrides either count message when neither a filter nor a query is left on the area.
  if (!area_.hasFilterOrQuery()) status_ = text(kTextNoFilterSet);
}

void FilterBuilderModel::test() {
  const std::string expression = readEdit();
  if (expression.empty()) return;
  const int level = area_.rateExpression(expression);
  // The host's level 2 means fully optimized and 1 partly; any other level, including the 0 from a
  // missing callback, means it cannot be optimized.
  status_ = text(level == 2 ? kTextFullyOptimized : level == 1 ? kTextPartlyOptimized : kTextCannotOptimize);
}

// Clearing built_ means nothing is handed back. The old filter is restored only when execute or
// count changed the area. When that filter was empty, or the area refuses it, the area is left
// cleared.
void FilterBuilderModel::cancel() {
  built_.clear();
  if (filterChanged_) {
    if (filterBefore_.empty() || !area_.setFilter(filterBefore_)) area_.clearFilter();
  }
  result_ = 0;
}

}  // namespace mxe::driver
