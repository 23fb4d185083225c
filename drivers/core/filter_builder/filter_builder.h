// The filter builder's model: the lists it offers, the expression the user
// builds from them with its caret, the buttons and the status-bar text.
// It keeps all its state in the object (one per dialog shown) and acts on
// the table only through a BuilderArea, so a host form merely draws it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/filter_builder.h"

namespace mxe::driver {

// What the buttons do to the table the dialog serves.
class BuilderArea {
 public:
  virtual ~BuilderArea() = default;
  virtual void clearFilter() = 0;
  // Sets `text` as the table's filter; false when it was refused.
  virtual bool setFilter(const std::string& text) = 0;
  virtual bool hasFilterOrQuery() = 0;
  // The text of the filter in force; empty when there is none.
  virtual std::string filterText() = 0;
  // Records the filter in force lets through.
  virtual int32_t countRecords() = 0;
  // How far the orders answer `text`: 0 not, 1 partly, 2 fully.
  virtual int rateExpression(const std::string& text) = 0;
  // The host's text under `number`, empty when it has none.
  virtual std::string hostText(int32_t number) = 0;
};

struct BuilderField {
  std::string entry;  // the list entry, tab-separated columns
  std::string name;   // what a pick inserts
  char type = 0;
};

struct BuilderTag {
  std::string name;
  std::string keyText;
  bool characterKey = false;
};

struct BuilderSetup {
  bool executeMode = false;  // Execute, Count and the tag list; Execute sets the filter
  std::string caption;
  std::string initialText;
  bool aliasFields = false;  // the fields come from an alias field list
  std::vector<BuilderField> fields;
  std::vector<BuilderTag> tags;
};

class FilterBuilderModel final : public os::ui::FilterBuilder {
 public:
  // The edit takes at most this many characters; Execute reads at most kReadLimit.
  static constexpr size_t kTextLimit = 255;
  static constexpr size_t kReadLimit = 322;

  FilterBuilderModel(BuilderSetup setup, BuilderArea& area);

  std::string caption() const override { return setup_.caption; }
  std::vector<int> controls() const override;
  std::string label(int control) const override;
  std::vector<std::string> entries(int list) const override;
  int selectedEntry(int list) const override;
  std::string text() const override { return text_; }
  size_t selectionStart() const override { return selectionStart_; }
  size_t selectionEnd() const override { return selectionEnd_; }
  size_t textLimit() const override { return kTextLimit; }
  std::string statusText() const override { return status_; }

  void pointAt(int control) override;
  void selectEntry(int list, int index) override;
  void chooseEntry(int list, int index) override;
  void press(int control) override;
  void edit(const std::string& text, size_t selectionStart, size_t selectionEnd) override;
  std::optional<int> result() const override { return result_; }

  // The expression handed back: set by Execute or Go, emptied by Cancel,
  // which also leaves the table the filter it had before the dialog.
  const std::string& builtText() const { return built_; }

 private:
  void insert(const std::string& piece, size_t caretBack);
  void insertOperator(int control);
  void execute();
  void go();
  void count();
  void test();
  void cancel();
  std::string readEdit() const;
  std::string text(int32_t number);
  int helpFor(int control) const;
  std::size_t entryCount(int list) const;

  BuilderSetup setup_;
  BuilderArea& area_;
  std::string text_;
  size_t selectionStart_ = 0;
  size_t selectionEnd_ = 0;
  std::string status_;
  std::string built_;
  char lastFieldType_ = 0;
  // The filter the table had when the dialog began, which Cancel puts back
  // once Execute or Count changed it.
  std::string filterBefore_;
  bool filterChanged_ = false;
  int selectedField_ = 0;
  int selectedFunction_ = 0;
  int selectedTag_ = 0;
  std::optional<int> result_;
};

}  // namespace mxe::driver
