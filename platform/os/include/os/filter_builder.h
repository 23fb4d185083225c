// The filter builder as a host's form sees it: the driver keeps the dialog's
// whole state and logic behind this interface, and the form only draws what
// it reads here and hands on what the user does. Controls are named by the
// dialog's own numbers, so the form and the driver agree without a table.
#pragma once

#include "os/process_state.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace os::ui {

enum FilterControl : int {
  kFilterCancel = 2,
  kFilterExecute = 1000,
  kFilterGo = 1001,
  kFilterCount = 1002,
  kFilterTest = 1003,
  kFilterFieldList = 1004,
  kFilterEdit = 1005,
  kFilterFunctionList = 1006,
  kFilterLessEqual = 1007,
  kFilterEqual = 1008,
  kFilterLess = 1009,
  kFilterContains = 1011,
  kFilterGreaterEqual = 1012,
  kFilterOpenParen = 1013,
  kFilterGreater = 1014,
  kFilterNotEqual = 1015,
  kFilterCloseParen = 1016,
  kFilterAnd = 1017,
  kFilterOr = 1018,
  kFilterNot = 1019,
  kFilterTagList = 1020,
  kFilterFieldLabel = 1021,
  kFilterFunctionLabel = 1022,
  kFilterTagLabel = 1023,
  kFilterOperatorLabel = 1024,
  kFilterJoinerLabel = 1025,
  kFilterOperationLabel = 1026,
  kFilterStatusBar = 2001,
};

class FilterBuilder {
 public:
  virtual ~FilterBuilder() = default;

  virtual std::string caption() const = 0;
  // The controls this dialog has, in the order a form lays them out.
  virtual std::vector<int> controls() const = 0;
  // The text a button or label shows; empty for the lists and the edit.
  virtual std::string label(int control) const = 0;
  // The entries of a list (fields, functions, tags), tab-separated columns.
  virtual std::vector<std::string> entries(int list) const = 0;
  virtual int selectedEntry(int list) const = 0;

  // The expression and its selection [selectionStart, selectionEnd); the
  // caret stands at selectionEnd.
  virtual std::string text() const = 0;
  virtual size_t selectionStart() const = 0;
  virtual size_t selectionEnd() const = 0;
  virtual size_t textLimit() const = 0;
  virtual std::string statusText() const = 0;

  // What the user does: points at a control, selects or chooses (double
  // click, space bar) a list entry, presses a button, edits the text.
  virtual void pointAt(int control) = 0;
  virtual void selectEntry(int list, int index) = 0;
  virtual void chooseEntry(int list, int index) = 0;
  virtual void press(int control) = 0;
  virtual void edit(const std::string& text, size_t selectionStart, size_t selectionEnd) = 0;

  // The dialog's result once a button has ended it (1 executed, 0 cancelled).
  virtual std::optional<int> result() const = 0;
};

// Shows the host's form for `builder`, modal over `parent`, until the builder
// has a result (a form closed otherwise presses Cancel). Returns false when
// no host has installed a form: nothing was shown.
MXE_PROCESS_API bool showFilterBuilder(FilterBuilder& builder, void* parent);

// Installs the host's form (an empty function: none); returns the one before.
using FilterBuilderHook = std::function<void(FilterBuilder&, void* parent)>;
MXE_PROCESS_API FilterBuilderHook installFilterBuilder(FilterBuilderHook hook);

}  // namespace os::ui
