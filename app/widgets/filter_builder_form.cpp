/*
 * Shows a filter builder model as a modal dialog and hands every user action back to it. The
 * constructor builds each control the model names and places it by kind. Each handler reports to
 * the model and then calls refresh. Refresh copies the model's text, selection, list rows and
 * status into the widgets, and closes the dialog once the model has a result. The refreshing_ flag
 * keeps those copies from coming back as user actions.
 */
#include "widgets/filter_builder_form.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/qt_text.h"

namespace surva {
namespace {

using namespace os::ui;

bool isList(int id) { return id == kFilterFieldList || id == kFilterFunctionList || id == kFilterTagList; }
bool isLabel(int id) { return id >= kFilterFieldLabel && id <= kFilterOperationLabel; }

// List entries carry tab-separated columns; a list widget shows them spaced.
QString entryText(const std::string& entry) { return qt(entry).replace(QLatin1Char('\t'), QStringLiteral("   ")); }

}  // namespace

FilterBuilderForm::FilterBuilderForm(FilterBuilder& builder, QWidget* parent) : QDialog(parent), builder_(builder) {
  setWindowTitle(qt(builder_.caption()));
  auto* lists = new QHBoxLayout;
  auto* operators = new QGridLayout;
  auto* labels = new QHBoxLayout;
  auto* buttons = new QHBoxLayout;
  // Controls are placed in the order the model lists them, so a list's caption must come earlier
  // in that order to be found in controls_ and set above the list.
  for (int id : builder_.controls()) {
    QWidget* widget = makeControl(id);
    if (!widget) continue;
    controls_[id] = widget;
    widget->installEventFilter(this);
    if (isList(id)) {
      auto* column = new QVBoxLayout;
      const int label = id == kFilterFieldList ? kFilterFieldLabel : id == kFilterFunctionList ? kFilterFunctionLabel
                                                                                               : kFilterTagLabel;
      if (QWidget* caption = controls_.count(label) ? controls_[label] : nullptr) column->addWidget(caption);
      column->addWidget(widget);
      lists->addLayout(column);
    } else if (isLabel(id)) {
      // Labels below the operator label are list captions, placed with their list; the rest form a
      // row over the operator grid.
      if (id >= kFilterOperatorLabel) labels->addWidget(widget);
    } else if (id >= kFilterExecute && id <= kFilterTest) {
      buttons->addWidget(widget);
    } else if (id == kFilterCancel) {
      buttons->addWidget(widget);
    } else if (id != kFilterEdit && id != kFilterStatusBar) {
      // Every other control is an operator button, filled into six columns: the seventh (n = 6)
      // goes to row 1, column 0.
      const int n = operators->count();
      operators->addWidget(widget, n / 6, n % 6);
    }
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists);
  layout->addLayout(labels);
  layout->addLayout(operators);
  layout->addWidget(edit_);
  layout->addLayout(buttons);
  layout->addWidget(status_);
  refresh();
  edit_->setFocus();
}

QWidget* FilterBuilderForm::makeControl(int id) {
  if (isList(id)) {
    auto* list = new QListWidget(this);
    for (const std::string& entry : builder_.entries(id)) list->addItem(entryText(entry));
    // The row is set before the handlers are connected, so this first selection is not reported to
    // the model.
    list->setCurrentRow(builder_.selectedEntry(id));
    connect(list, &QListWidget::currentRowChanged, this, [this, id](int row) {
      // Ignored while refresh sets the row from the model; otherwise the model would get its own
      // selection back as a user's choice.
      if (refreshing_) return;
      builder_.selectEntry(id, row);
      refresh();
    });
    connect(list, &QListWidget::itemDoubleClicked, this, [this, id, list](QListWidgetItem* item) {
      builder_.chooseEntry(id, list->row(item));
      refresh();
      edit_->setFocus();
    });
    return list;
  }
  if (id == kFilterEdit) {
    edit_ = new QLineEdit(this);
    edit_->setMaxLength(int(builder_.textLimit()));
    connect(edit_, &QLineEdit::textEdited, this, &FilterBuilderForm::editChanged);
    connect(edit_, &QLineEdit::cursorPositionChanged, this, &FilterBuilderForm::editChanged);
    connect(edit_, &QLineEdit::selectionChanged, this, &FilterBuilderForm::editChanged);
    return edit_;
  }
  if (id == kFilterStatusBar) {
    status_ = new QLabel(this);
    status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_->setStyleSheet(QStringLiteral("color: #0000FF"));
    return status_;
  }
  if (isLabel(id)) return new QLabel(qt(builder_.label(id)), this);
  auto* button = new QPushButton(qt(builder_.label(id)), this);
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, [this, id] {
    builder_.press(id);
    refresh();
    // Focus returns to the expression after every other button, so typing can go on; these five
    // are left out.
    if (id != kFilterExecute && id != kFilterGo && id != kFilterCount && id != kFilterTest && id != kFilterCancel)
      edit_->setFocus();
  });
  return button;
}

QWidget* FilterBuilderForm::control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void FilterBuilderForm::editChanged() {
  // Cursor and selection signals also fire while refresh sets the text, and the model should hear
  // only the user's changes.
  if (refreshing_) return;
  const QString text = edit_->text();
  size_t start = size_t(edit_->cursorPosition());
  size_t end = start;
  // The model gets the range as start and end: with "AGE" selected in "AGE = 5" that is 0 and 3;
  // with no selection both are the cursor position.
  if (edit_->hasSelectedText()) {
    start = size_t(edit_->selectionStart());
    end = start + size_t(edit_->selectedText().size());
  }
  builder_.edit(ansi(text), start, end);
}

void FilterBuilderForm::refresh() {
  refreshing_ = true;
  const QString text = qt(builder_.text());
  if (edit_->text() != text) edit_->setText(text);
  const int start = int(builder_.selectionStart());
  const int end = int(builder_.selectionEnd());
  if (start == end) {
    edit_->setCursorPosition(end);
  } else {
    edit_->setSelection(start, end - start);
  }
  for (int id : {kFilterFieldList, kFilterFunctionList, kFilterTagList}) {
    if (auto* list = qobject_cast<QListWidget*>(control(id))) list->setCurrentRow(builder_.selectedEntry(id));
  }
  status_->setText(qt(builder_.statusText()));
  refreshing_ = false;
  // Checked after refreshing_ is cleared: once the model has a result, done closes the dialog and
  // exec returns that value.
  if (std::optional<int> result = builder_.result()) done(*result);
}

// The pointer over a control shows its help; the space bar chooses a list entry.
bool FilterBuilderForm::eventFilter(QObject* watched, QEvent* event) {
  for (const auto& [id, widget] : controls_) {
    if (widget != watched) continue;
    if (event->type() == QEvent::Enter) {
      builder_.pointAt(id);
      refresh();
    } else if (event->type() == QEvent::KeyPress && isList(id) &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
      // The space bar chooses the current row as a double click does; the event is consumed so the
      // list does not act on it too.
      builder_.chooseEntry(id, static_cast<QListWidget*>(widget)->currentRow());
      refresh();
      edit_->setFocus();
      return true;
    }
    break;
  }
  return QDialog::eventFilter(watched, event);
}

FilterBuilderHook installQtFilterBuilder() {
  return installFilterBuilder([](FilterBuilder& builder, void* parent) {
    // The parent a library passes on is one of our widgets, or nothing.
    QWidget* owner = nullptr;
    // The untyped parent is used only when it equals a live top-level widget; otherwise the form
    // stands over the active window.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget == parent) owner = widget;
    }
    FilterBuilderForm form(builder, owner ? owner : QApplication::activeWindow());
    form.exec();
  });
}

}  // namespace surva
