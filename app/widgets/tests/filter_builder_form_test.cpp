// The filter builder's form: it shows what the model holds and hands every
// user action to the model, and closes with the model's result.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <string>
#include <vector>

#include "os/filter_builder.h"
#include "widgets/filter_builder_form.h"

namespace surva {
namespace {

using namespace os::ui;

// A model that records what the form hands it and answers each action with
// a text of its own, so the test sees the form show the model, not itself.
class RecordingBuilder : public FilterBuilder {
 public:
  // Every call the form makes, in order, as text.
  std::vector<std::string> actions;
  std::string text_ = "AGE";
  std::string status_ = "ready";
  std::optional<int> result_;

  std::string caption() const override { return "Filter Builder: people.dbf"; }
  // Caption labels come before their lists, so the form can set them above; there is no tag list,
  // so the form must make none.
  std::vector<int> controls() const override {
    return {kFilterFieldLabel, kFilterFieldList, kFilterFunctionLabel, kFilterFunctionList, kFilterEqual,
            kFilterEdit, kFilterGo, kFilterCancel, kFilterStatusBar};
  }
  std::string label(int control) const override { return control == kFilterEqual ? "=" : "L" + std::to_string(control); }
  std::vector<std::string> entries(int list) const override {
    if (list == kFilterFieldList) return {"NAME\tC\t10\t0", "AGE\tN\t3\t0"};
    if (list == kFilterFunctionList) return {"DATE()"};
    return {};
  }
  int selectedEntry(int) const override { return 0; }
  std::string text() const override { return text_; }
  // The cursor always sits at the end of the text, with nothing selected.
  size_t selectionStart() const override { return text_.size(); }
  size_t selectionEnd() const override { return text_.size(); }
  size_t textLimit() const override { return 255; }
  std::string statusText() const override { return status_; }
  void pointAt(int control) override { status_ = "help " + std::to_string(control); }
  void selectEntry(int list, int index) override { actions.push_back("select " + std::to_string(list) + " " + std::to_string(index)); }
  void chooseEntry(int list, int index) override {
    actions.push_back("choose " + std::to_string(list) + " " + std::to_string(index));
    // Changes the text so the test sees the form show the model's text after a choice.
    text_ += "<picked>";
  }
  void press(int control) override {
    actions.push_back("press " + std::to_string(control));
    if (control == kFilterEqual) text_ += " = ";
    if (control == kFilterGo) result_ = 1;
  }
  void edit(const std::string& text, size_t, size_t end) override {
    // Records only the text and the end of the range.
    actions.push_back("edit " + text + " @" + std::to_string(end));
    text_ = text;
  }
  std::optional<int> result() const override { return result_; }
};

}  // namespace

class FilterBuilderFormTest : public QObject {
  Q_OBJECT

 private slots:
  void theFormShowsTheModelAndHandsItEveryAction() {
    RecordingBuilder builder;
    FilterBuilderForm form(builder);
    QCOMPARE(form.windowTitle(), QStringLiteral("Filter Builder: people.dbf"));
    // A control the model does not list has no widget.
    QVERIFY(form.control(kFilterTagList) == nullptr);
    auto* fields = qobject_cast<QListWidget*>(form.control(kFilterFieldList));
    auto* edit = qobject_cast<QLineEdit*>(form.control(kFilterEdit));
    auto* status = qobject_cast<QLabel*>(form.control(kFilterStatusBar));
    QVERIFY(fields && edit && status);
    QCOMPARE(fields->count(), 2);
    QCOMPARE(edit->text(), QStringLiteral("AGE"));
    QCOMPARE(status->text(), QStringLiteral("ready"));

    // Double-clicking the second field calls chooseEntry, and refresh shows the model's new text.
    emit fields->itemDoubleClicked(fields->item(1));
    QCOMPARE(edit->text(), QStringLiteral("AGE<picked>"));
    qobject_cast<QPushButton*>(form.control(kFilterEqual))->click();
    QCOMPARE(edit->text(), QStringLiteral("AGE<picked> = "));
    // The model puts the cursor at the end, and refresh moves it there.
    QCOMPARE(edit->cursorPosition(), edit->text().size());

    builder.actions.clear();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("5"));
    QVERIFY(!builder.actions.empty());
    // "AGE<picked> = " has 14 characters; typing "5" makes 15 with the cursor after it, hence @15.
    QCOMPARE(builder.actions.back(), std::string("edit AGE<picked> = 5 @15"));

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(form.control(kFilterGo), &enter);
    // Entering the Go button makes pointAt write the help text, which refresh puts in the status
    // bar.
    QCOMPARE(status->text(), QStringLiteral("help 1001"));

    qobject_cast<QPushButton*>(form.control(kFilterGo))->click();
    // Go sets the model's result to 1, and refresh closes the dialog with it.
    QCOMPARE(form.result(), 1);
  }

  void theInstalledFormRunsModallyUntilTheModelEnds() {
    const FilterBuilderHook before = installQtFilterBuilder();
    RecordingBuilder builder;
    // Runs once the modal loop of showFilterBuilder is up, and clicks Go on the form it finds
    // there.
    QTimer::singleShot(0, [] {
      auto* form = qobject_cast<FilterBuilderForm*>(QApplication::activeModalWidget());
      if (form) qobject_cast<QPushButton*>(form->control(kFilterGo))->click();
    });
    QVERIFY(showFilterBuilder(builder, nullptr));
    QCOMPARE(builder.result(), std::optional<int>(1));
    installFilterBuilder(before);
    // With the earlier hook back, this builder is not shown through the form and the call reports
    // false.
    QVERIFY(!showFilterBuilder(builder, nullptr));
  }
};

}  // namespace surva

QTEST_MAIN(surva::FilterBuilderFormTest)
#include "filter_builder_form_test.moc"
