/*
 * Drives the program's forms end to end with a scripted prompter and a fake questionnaire table,
 * over real configuration files in a temporary folder per process. init writes the program
 * configuration from kQuestionnaire and fixes the clock before each test. Each test builds a
 * Program, calls FormCreate to read the configuration, then opens forms and checks widgets, the
 * table's call log, the messages shown and the files written. Modal dialogs are driven by onModal,
 * which must be queued before the click that opens them.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "exchange/exchange_file.h"
#include "fake_survey_table.h"
#include "forms/capture_form.h"
#include "forms/guarded.h"
#include "forms/main_form.h"
#include "forms/record_range_dialog.h"
#include "forms/selection_dialog.h"
#include "forms/settings_form.h"
#include "os/clock.h"
#include "os/file.h"
#include "os/os_error.h"
#include "survey/exchange_capture_record.h"
#include "survey/identifier_lock.h"
#include "survey/table_capture_record.h"
#include "survey/table_messages.h"
#include "ui/scripted_prompter.h"
#include "widgets/qt_text.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

// The question list: T entries are headings and F entries are questions. F010101 lets the user
// retitle and hide it, and F020101 lets the user hide it and allow "not applicable". F010102 has a
// title long enough to wrap and offers "not applicable" itself. F010103 is free text, and F020102
// allows the user nothing, so it gets no settings panel.
const char16_t kQuestionnaire[] =
    u"[PROGRAMM]\r\nZV=1\r\n"
    u"[FRAGEN]\r\nT00\r\nT01\r\nF010101\r\nF010102\r\nF010103\r\nT02\r\nF020101\r\nF020102\r\n"
    u"[T00]\r\nTITEL=Fragebogen zur Patientenzufriedenheit\r\n"
    u"[T01]\r\nTITEL=Teil 1 Aufnahme\r\n"
    u"[F010101]\r\nTITEL=1.1.1 Empfang\r\nUSERTITEL=1\r\nUserTitel=1\r\n"
    u"UserSichtbar=1\r\n"
    u"[F010102]\r\nTITEL=1.1.2 Wie lange mussten Sie warten, bis sich jemand um Sie gek\u00fcmmert hat, "
    u"und wie wurde Ihnen die Wartezeit erkl\u00e4rt, falls es eine gab, und wie beurteilen Sie die "
    u"R\u00e4ume, in denen Sie gewartet haben?\r\nzutreffend=1\r\n"
    u"[F010103]\r\nTITEL=1.1.3 Anmerkungen zur Aufnahme\r\nTYP=MEMO\r\n"
    u"[T02]\r\nTITEL=Zwischen\u00fcberschrift\r\n"
    u"[F020101]\r\nTITEL=2.1.1 Verst\u00e4ndlichkeit\r\nUserZutreffend=1\r\nUserSichtbar=1\r\n"
    u"[F020102]\r\nTITEL=2.1.2 Versteckt\r\n";

}  // namespace

class FormsTest : public QObject {
  Q_OBJECT

 private:
  // Removed and recreated for every test. Its name carries the process id, so parallel runs do not
  // share files. Portable captures save their exchange file here.
  fs::path root_;
  fs::path prg_;

  // Writes the text enciphered, by default with the empty password the program reads with, so
  // "anders" makes the file unreadable to it.
  void writeConfig(const char16_t* text, const fs::path& file, std::string_view password = "") {
    TOSLini::CreateFromTEXT(text, "").Save(stEncryptedText, password, file);
  }

  // The form holds the prompter and the table it was given. Members are destroyed in reverse
  // order, so the form goes before them, and the capture form goes before its record and
  // questionnaire.
  struct Program {
    ScriptedPrompter prompter;
    FakeSurveyTable table;
    std::optional<fs::path> chosenFolder;
    std::unique_ptr<TMainForm> form;
    // A portable copy's capture form and what it works on.
    std::optional<Questionnaire> questionnaire;
    std::unique_ptr<ExchangeCaptureRecord> record;
    std::unique_ptr<TErfassungForm> capture;
  };

  // The portable copy's capture form, shown for a new questionnaire.
  TErfassungForm& showNewPortableCapture(Program& p) {
    // The questionnaire, the record and the capture form are all kept in the Program, so they live
    // as long as it does.
    p.questionnaire.emplace(p.form->state.questionnaire());
    p.record = std::make_unique<ExchangeCaptureRecord>(*p.questionnaire, root_, p.form->state.mstrUSBbogenFileName);
    p.capture = std::make_unique<TErfassungForm>(p.form->state, *p.record);
    p.capture->prepare(true, 1);
    p.capture->show();
    return *p.capture;
  }

  std::unique_ptr<Program> program(const fs::path& programFolder) {
    // The folder chooser captures the raw pointer and reads chosenFolder only when called, so a
    // test can set the answer just before clicking. The pointer stays valid because the Program is
    // on the heap and moving the unique_ptr does not move it.
    auto p = std::make_unique<Program>();
    Program* raw = p.get();
    TMainForm::Services services{p->prompter, p->table, programFolder, programFolder / "surva",
                                 [raw](const QString&, const fs::path&) { return raw->chosenFolder; }, {}};
    p->form = std::make_unique<TMainForm>(std::move(services));
    return p;
  }

  // Runs `action` on the modal dialog that the next call opens.
  static void onModal(std::function<void(QWidget*)> action) {
    // A zero timer fires only once the event loop runs, which happens inside the modal dialog's
    // own loop started by the next click. QVERIFY in the lambda leaves only the lambda.
    QTimer::singleShot(0, [action] {
      QWidget* modal = QApplication::activeModalWidget();
      QVERIFY(modal);
      action(modal);
    });
  }

 private slots:
  void init() {
    // Removed first, in case an earlier run of the same process id left files behind.
    root_ = fs::temp_directory_path() / ("surva_forms_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    prg_ = root_ / "PRG";
    fs::create_directories(prg_);
    writeConfig(kQuestionnaire, prg_ / "surva.conf");
    // The program file that the main form is told about, next to its configuration.
    std::ofstream(prg_ / "surva") << "program";
    // Every date and exchange file name derives from this moment: captures are dated 22.12.2011,
    // stored as 20111222, and the exchange file is named "22.12.2011 - 14-18-00.sur".
    os::setClockForTesting([] { return os::LocalDateTime{2011, 12, 22, 14, 18, 0, 0}; });
  }
  void cleanup() {
    // An empty function undoes the fixed clock.
    os::setClockForTesting({});
    fs::remove_all(root_);
  }

  void startsOnlyWithAReadableConfiguration_data() {
    QTest::addColumn<int>("damage");
    QTest::newRow("missing") << 0;
    QTest::newRow("other password") << 1;
    QTest::newRow("damaged user file") << 2;
  }
  void startsOnlyWithAReadableConfiguration() {
    QFETCH(int, damage);
    // Three ways to break startup: no program configuration, one enciphered with another password,
    // and a user configuration in plain text.
    if (damage == 0) fs::remove(prg_ / "surva.conf");
    if (damage == 1) writeConfig(kQuestionnaire, prg_ / "surva.conf", "anders");
    if (damage == 2) std::ofstream(prg_ / "survau.conf") << "VERSION=20\r\n";
    auto p = program(prg_);
    QVERIFY(!p->form->FormCreate());
    QCOMPARE(p->prompter.shown.size(), size_t(1));
    if (damage == 0) {
      QCOMPARE(p->prompter.shown[0].text,
               std::string("Die Konfigurationsdatei wurde nicht gefunden.\n\rDas Programm wird beendet."));
    } else {
      QVERIFY(p->prompter.shown[0].text.find(damage == 1 ? "surva.conf" : "survau.conf") != std::string::npos);
    }
    // The configuration is checked before the table is touched.
    QVERIFY(p->table.calls.empty());
  }

  void portableCopyCountsItsExchangeFiles_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("captureEnabled");
    QTest::newRow("none") << 0 << QStringLiteral("Fragebogen Erfassung") << true;
    QTest::newRow("one") << 1 << QStringLiteral("Fragebogen \u00c4nderung") << true;
    QTest::newRow("two") << 2 << QStringLiteral("Fragebogen Erfassung") << false;
  }
  void portableCopyCountsItsExchangeFiles() {
    QFETCH(int, files);
    QFETCH(QString, caption);
    QFETCH(bool, captureEnabled);
    // One exchange file turns capture into change of that file. A second, here with an upper-case
    // extension, disables capture and leaves no file chosen.
    if (files >= 1) std::ofstream(root_ / "22.12.2011 - 14-18-00.sur") << "x";
    if (files >= 2) std::ofstream(root_ / "ALT.SUR") << "x";
    // A folder ending in .sur is not counted, so the counts above are 0, 1 and 2.
    fs::create_directories(root_ / "folder.sur");  // no exchange file, whatever its name
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    TMainForm& form = *p->form;
    QCOMPARE(form.Label1->text(), QStringLiteral("Surva USB-Version"));
    QVERIFY(!form.state.ZentralVersion);
    QCOMPARE(form.BitBtn_Erfassung->text(), caption);
    QCOMPARE(form.BitBtn_Erfassung->isEnabled(), captureEnabled);
    QVERIFY(form.BitBtn_Bearbeiten->isHidden() && form.BitBtn_USB->isHidden() && form.BitBtn_Export->isHidden());
    QVERIFY(!form.BitBtn_Ende->isHidden());
    QCOMPARE(p->prompter.shown.size(), size_t(files == 0 ? 0 : 1));
    if (files == 1) QCOMPARE(form.state.mstrUSBbogenFileName, root_ / "22.12.2011 - 14-18-00.sur");
    if (files == 2) QVERIFY(form.state.mstrUSBbogenFileName.empty());
    QVERIFY2(p->table.calls.empty(), "a portable copy never opens the table");
  }

  void centralInstallationOpensTheTable() {
    std::ofstream(prg_ / "SURVA.OSB") << "table";
    writeConfig(u"[PROGRAMM]\r\nVERSION=20\r\n", prg_ / "survau.conf");
    // An empty table disables editing and evaluation; capture stays possible either way.
    for (bool empty : {true, false}) {
      auto p = program(prg_);
      p->table.empty = empty;
      QVERIFY(p->form->FormCreate());
      QVERIFY(p->form->state.ZentralVersion);
      QCOMPARE(p->form->Label1->text(), QStringLiteral("Surva Zentral-Version"));
      // The table is located in the program folder, opened, ordered by the first tag and then
      // asked whether it holds any record.
      QCOMPARE(p->table.calls, (std::vector<std::string>{"SetLocation PRG SURVA.OSB", "Open", "SetOrder 1",
                                                         "EvalLogical empty(ID)"}));
      QCOMPARE(p->form->BitBtn_Bearbeiten->isEnabled(), !empty);
      QCOMPARE(p->form->BitBtn_Auswertung->isEnabled(), !empty);
      QVERIFY(p->form->BitBtn_Erfassung->isEnabled());
    }
    // The user learns in German what failed and what to do; the table's
    // own report goes to the log.
    auto failing = program(prg_);
    failing->table.failOpen = true;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("surva.osb.*-- Tabelle gesperrt$")));
    // Startup still succeeds when the table cannot be opened, but the program is not central and
    // only "Ende" stays usable.
    QVERIFY(failing->form->FormCreate());
    QVERIFY(!failing->form->state.ZentralVersion);
    QCOMPARE(failing->prompter.shown.at(0).text, std::string(kTableNotOpened));
    for (QPushButton* button : failing->form->findChildren<QPushButton*>()) {
      QCOMPARE(button->isEnabled(), button == failing->form->BitBtn_Ende);
    }

    // The program configuration alone decides: with ZV=0, the same folder with its table file
    // starts as a portable copy.
    writeConfig(u"[PROGRAMM]\r\nZV=0\r\n[FRAGEN]\r\nT00\r\n", prg_ / "surva.conf");
    auto portable = program(prg_);
    QVERIFY(portable->form->FormCreate());
    QVERIFY(!portable->form->state.ZentralVersion);
  }

  void rootOfAProgramFolderInAnyCase() {
    // The program folder named in lower case still gives the folder above it as the installation
    // root.
    fs::rename(prg_, root_ / "prg");
    auto p = program(root_ / "prg");
    QVERIFY(p->form->FormCreate());
    QCOMPARE(p->form->state.mRootPath, root_);
  }

  void captureFormIsBuiltFromTheQuestionList() {
    auto p = program(prg_);
    // Written after program() but before FormCreate, which is where both files are read. It hides
    // F020102 and lets F020101 offer "not applicable".
    writeConfig(u"[F020102]\r\nSICHTBAR=0\r\n[F020101]\r\nZutreffend=1\r\n", prg_ / "survau.conf");
    QVERIFY(p->form->FormCreate());
    fs::path file;
    Questionnaire questionnaire = p->form->state.questionnaire();
    ExchangeCaptureRecord record(questionnaire, root_, file);
    TErfassungForm form(p->form->state, record);
    QVERIFY(form.panel("T00") && form.panel("F020101"));
    QVERIFY2(!form.panel("F020102"), "a hidden entry gets no panel");
    // Five rating items for a plain question, and six where "not applicable" is offered, either by
    // the program configuration or by the user.
    QCOMPARE(form.ratingGroup("F010101")->itemCount(), 5);
    QCOMPARE(form.ratingGroup("F010102")->itemCount(), 6);
    QCOMPARE(form.ratingGroup("F020101")->itemCount(), 6);  // the user allows not applicable
    QVERIFY(form.memo("F010103") && !form.ratingGroup("F010103"));
    // Heights: 60 for free text, 25 for a one-line question, 30 for a heading; a title of four
    // lines or more makes its panel at least 61.
    QCOMPARE(form.panel("F010103")->height(), 60);
    QCOMPARE(form.panel("F010101")->height(), 25);
    // Four lines of title or more: at least 61, and room for every line.
    QVERIFY(form.panel("F010102")->height() >= 61);
    auto* longTitle = form.panel("F010102")->findChild<QLabel*>();
    QVERIFY(longTitle->heightForWidth(longTitle->width()) <= longTitle->height());
    QCOMPARE(form.panel("T01")->height(), 30);
    QCOMPARE(form.panel("T01")->palette().color(QPalette::Window), QColor(192, 220, 192));
    QCOMPARE(form.panel("T02")->palette().color(QPalette::Window), QColor(192, 192, 192));
    QVERIFY2(form.BitBtn_Neu->isHidden(), "no chained captures in a portable copy");
  }

  void portableCaptureIsTypedInAndSaved() {
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    TErfassungForm& form = showNewPortableCapture(*p);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A new questionnaire numbers from 1 in a portable copy and is dated by the fixed clock.
    QVERIFY2(!form.BitBtn_Exit->isEnabled(), "a new questionnaire opens for editing at once");
    QCOMPARE(form.LabelID->text(), QStringLiteral("1"));
    QCOMPARE(form.LabelEDATUM->text(), QStringLiteral("22.12.2011"));

    // Ratings typed from the keyboard move on to the next question;
    // 5 counts only where the question offers it.
    QWidget* first = form.ratingGroup("F010101")->buttons()[0];
    QTest::keyClick(first, Qt::Key_3);
    QCOMPARE(form.ratingGroup("F010101")->value(), QStringLiteral("3"));
    QWidget* second = form.ratingGroup("F010102")->buttons()[0];
    // The keypad's 5 counts like the main row's, here on a question with six items.
    QTest::keyClick(second, Qt::Key_5, Qt::KeypadModifier);
    QCOMPARE(form.ratingGroup("F010102")->value(), QStringLiteral("5"));
    QTest::keyClick(form.ratingGroup("F020101")->buttons()[0], Qt::Key_5);
    // F020101 has no user configuration here, so it offers five items, and 5 leaves it unanswered,
    // "0".
    QCOMPARE(form.ratingGroup("F020101")->value(), QStringLiteral("0"));  // five columns: 5 does nothing
    QTest::keyClick(form.ratingGroup("F020102")->buttons()[0], Qt::Key_2);
    QCOMPARE(form.ratingGroup("F020102")->value(), QStringLiteral("2"));  // the last question keeps the focus
    form.memo("F010103")->setPlainText(QStringLiteral("Freundlich; aber \"laut\"\nsonst gut"));
    form.DBedit_ADATUM->setText(QStringLiteral("20.12.2011"));

    // Neither the window's close button nor Escape ends an open edit.
    form.close();
    QVERIFY(form.isVisible());
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    QCOMPARE(p->prompter.shown.size(), size_t(2));
    for (const auto& shown : p->prompter.shown) {
      QCOMPARE(shown.text, std::string("Bitte beenden Sie zuerst die Eingabe."));
    }
    QVERIFY(!form.BitBtn_Exit->isEnabled());

    form.BitBtn_save->click();
    QVERIFY(form.BitBtn_Exit->isEnabled());
    fs::path saved = root_ / "22.12.2011 - 14-18-00.sur";
    QCOMPARE(p->form->state.mstrUSBbogenFileName, saved);
    DataPacket packet = loadExchangeFile(saved);
    auto value = [&](const char* field) { return packet.records.at(0).value(size_t(packet.fieldIndex(field))); };
    // The file stores the identifier as 0 although the form showed 1; dates are stored as year,
    // month and day.
    QCOMPARE(value("ID"), PacketValue("0"));
    QCOMPARE(value("EDatum"), PacketValue("20111222"));
    QCOMPARE(value("ADatum"), PacketValue("20111220"));
    QCOMPARE(value("F010101"), PacketValue("3"));
    QCOMPARE(value("F010102"), PacketValue("5"));
    QCOMPARE(value("F010103"), PacketValue("Freundlich; aber \"laut\"\nsonst gut"));

    // A change that is discarded leaves the saved answers.
    form.BitBtn_Edit->click();
    form.ratingGroup("F010101")->setItemIndex(1);
    // Confirms the question of "Verwerfen", so the changed rating goes back to the saved 3.
    p->prompter.answer(true);
    form.BitBtn_cancel->click();
    QCOMPARE(form.ratingGroup("F010101")->value(), QStringLiteral("3"));
    QCOMPARE(p->prompter.shown.back().text, std::string("Wollen Sie die Eingabe tats\xE4" "chlich abbrechen ?"));
    form.close();
    QVERIFY(!form.isVisible());
  }

  // A new questionnaire typed in by keys alone, as at the desk: the fill-in
  // date, Tab to the first question, ratings that move on, a free text and
  // Tab past it. Tab from the last answer reaches "Verwerfen": Enter there
  // and Enter again on its question keep everything typed, which Tab and
  // Enter on "Speichern" then store.
  void aQuestionnaireIsTypedInByKeysAlone() {
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    TErfassungForm& form = showNewPortableCapture(*p);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    // Each key to the control that has the focus when it is typed.
    auto type = [](const char* keys) {
      for (const char* key = keys; *key; ++key) QTest::keyClick(QApplication::focusWidget(), *key);
    };

    QTest::mouseClick(form.DBedit_ADATUM, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form.DBedit_ADATUM);
    // The fill-in date is typed into the field clicked.
    type("20.12.2011");
    press(Qt::Key_Tab);
    QVERIFY2(form.ratingGroup("F010101")->isAncestorOf(QApplication::focusWidget()),
             qPrintable(QApplication::focusWidget()->objectName()));
    // 1 answers F010101 and moves on; 5 answers F010102, which offers six items, and moves on to
    // the free text.
    type("15");
    QCOMPARE(QApplication::focusWidget(), form.memo("F010103"));
    type("laut");
    press(Qt::Key_Tab);
    // After Tab leaves the free text, 2 answers F020101 and 3 answers F020102.
    type("23");
    QCOMPARE(form.ratingGroup("F010101")->value(), QStringLiteral("1"));
    QCOMPARE(form.ratingGroup("F010102")->value(), QStringLiteral("5"));
    QCOMPARE(form.memo("F010103")->toPlainText(), QStringLiteral("laut"));
    QCOMPARE(form.ratingGroup("F020101")->value(), QStringLiteral("2"));
    QCOMPARE(form.ratingGroup("F020102")->value(), QStringLiteral("3"));

    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.BitBtn_cancel);
    // Enter on the cancel question gives its default answer, which keeps the edit: nothing typed
    // is lost.
    p->prompter.pressEnter();
    press(Qt::Key_Return);
    QCOMPARE(p->prompter.shown.back().text, std::string("Wollen Sie die Eingabe tats\xE4" "chlich abbrechen ?"));
    QVERIFY2(form.BitBtn_save->isVisible(), "still editing");
    QCOMPARE(form.ratingGroup("F020102")->value(), QStringLiteral("3"));
    QCOMPARE(form.memo("F010103")->toPlainText(), QStringLiteral("laut"));

    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.BitBtn_save);
    press(Qt::Key_Return);
    DataPacket packet = loadExchangeFile(p->form->state.mstrUSBbogenFileName);
    std::vector<PacketValue> stored;
    for (const char* field : {"ADatum", "F010101", "F010102", "F010103", "F020101", "F020102"}) {
      stored.push_back(packet.records.at(0).value(size_t(packet.fieldIndex(field))));
    }
    // The date and all five answers are stored as typed.
    QCOMPARE(stored, (std::vector<PacketValue>{"20111220", "1", "5", "laut", "2", "3"}));
  }

  // An entry's panel holds its title as the label shows it: the user's own
  // where there is one, longer or shorter than the questionnaire's.
  void aPanelHoldsTheTitleShown_data() {
    const QString longTitle = QStringLiteral(
        "Wie freundlich und aufmerksam wurden Sie bei Ihrer Ankunft an der Pforte, an der Anmeldung und bei der "
        "Aufnahme auf der Station empfangen, und wie gut hat man Ihnen dabei die ersten Schritte erkl\u00e4rt?");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("userTitle");
    QTest::addColumn<int>("lowest");   // the panel's least height
    QTest::addColumn<int>("highest");  // and its greatest
    // Each row gives a user title and the range of the panel's height. A one-line user title over
    // a long question brings that panel down to exactly 25.
    QTest::newRow("long over a short question") << "F010101" << QStringLiteral("1.1.1 ") + longTitle << 61 << 1000;
    QTest::newRow("short over a long question") << "F010102" << QStringLiteral("1.1.2 Wartezeit") << 25 << 25;
    QTest::newRow("long over a short heading") << "T02" << longTitle << 66 << 1000;
    // A free-text question's panel grows too: a title cut there runs into the next question's.
    QTest::newRow("five lines over a free-text question")
        << "F010103" << QStringLiteral("1.1.3 ") + longTitle + QStringLiteral(" Was m\u00f6chten Sie uns sonst noch sagen?")
        << 61 << 1000;
  }
  void aPanelHoldsTheTitleShown() {
    QFETCH(QString, id);
    QFETCH(QString, userTitle);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    // The user configuration holds only this entry's title, under TITEL.
    writeConfig((u"[" + id.toStdU16String() + u"]\r\nTITEL=" + userTitle.toStdU16String() + u"\r\n").c_str(),
                prg_ / "survau.conf");
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    fs::path file;
    Questionnaire questionnaire = p->form->state.questionnaire();
    ExchangeCaptureRecord record(questionnaire, root_, file);
    TErfassungForm form(p->form->state, record);
    QWidget* panel = form.panel(ansi(id));
    auto* label = panel->findChild<QLabel*>();
    QCOMPARE(label->text(), userTitle);
    // The label must be as tall as its wrapped text needs at its width, so no line is cut.
    QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
             qPrintable(QStringLiteral("the title needs %1, has %2")
                            .arg(label->heightForWidth(label->width()))
                            .arg(label->height())));
    QVERIFY2(panel->height() >= lowest && panel->height() <= highest, qPrintable(QString::number(panel->height())));
  }

  // The exchange file is UTF-8: what is typed in a portable copy is saved
  // letter for letter, without a question, and shown so by a later change
  // there. Only the central import must say what its table cannot keep.
  void portableCopyKeepsEveryTypedLetter() {
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    TErfassungForm& form = showNewPortableCapture(*p);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Letters outside cp1252, which the exchange file still keeps.
    const QString typed =
        QStringLiteral("Danke an Schwester Ay\u015fe Y\u0131lmaz und Herrn \u0141ukasz Dvo\u0159\u00e1k");
    form.memo("F010103")->setPlainText(typed);
    form.BitBtn_save->click();
    // No question is asked in a portable copy; the message text is reported if one is.
    QVERIFY2(p->prompter.shown.empty(), p->prompter.shown.empty() ? "" : p->prompter.shown.back().text.c_str());
    const fs::path saved = p->form->state.mstrUSBbogenFileName;
    QVERIFY(os::readWholeFile(saved).find(typed.toStdString()) != std::string::npos);

    // A second form over the same exchange file reopens the one questionnaire for change.
    ExchangeCaptureRecord again(*p->questionnaire, root_, p->form->state.mstrUSBbogenFileName);
    TErfassungForm later(p->form->state, again);
    later.prepare(true, 1);
    later.show();  // opens the copy's one questionnaire for change
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    QCOMPARE(later.memo("F010103")->toPlainText(), typed);
    // The change stores item 2 as "2" and keeps the free text letter for letter.
    later.ratingGroup("F010101")->setItemIndex(2);
    later.BitBtn_save->click();
    QVERIFY(p->prompter.shown.empty());
    const std::string bytes = os::readWholeFile(saved);
    QVERIFY(bytes.find(typed.toStdString()) != std::string::npos);
    QVERIFY(bytes.find("F010101=\"2\"") != std::string::npos);
  }

  // A failure of the system (a file gone, no room, no right) is told in
  // German, whatever the system's own text says; that goes to the log.
  void systemErrorsAreToldInGerman() {
    ScriptedPrompter prompter;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such file")));
    // The guard shows a German text chosen by the error's kind and writes the system's own text to
    // the log; both calls return false.
    QVERIFY(!runGuarded(prompter, [] { throw os::OsError(ENOENT, "open /daten/I26_twice.sur"); }));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Permission denied")));
    QVERIFY(!runGuarded(prompter, [] {
      throw fs::filesystem_error("remove", fs::path("/daten/x.sur"), std::make_error_code(std::errc::permission_denied));
    }));
    QCOMPARE(prompter.shown.size(), size_t(2));
    QCOMPARE(prompter.shown[0].text, std::string("Die Datei oder der Ordner wurde nicht gefunden."));
    QCOMPARE(prompter.shown[1].text, std::string("Der Zugriff wurde verweigert."));
  }

  // The engine's and the components' texts are English and say nothing to
  // do: they go to the log, and the user reads in German that the step
  // failed and what to do. The program's own German refusals are shown as
  // they are.
  void englishTextsNeverReachAWindow() {
    ScriptedPrompter prompter;
    QTest::ignoreMessage(QtWarningMsg, "VantorTable_Surva: Field 'F010101' not found");
    // Component and library texts become the generic "step failed" message and go to the log.
    QVERIFY(!runGuarded(prompter, [] { throw std::runtime_error("VantorTable_Surva: Field 'F010101' not found"); }));
    QTest::ignoreMessage(QtWarningMsg, "Cannot perform this operation on a closed table");
    QVERIFY(!runGuarded(prompter, [] { throw std::logic_error("Cannot perform this operation on a closed table"); }));
    // A data packet error already carries a German text, which is shown as it is.
    QVERIFY(!runGuarded(prompter, [] { throw EDataPacket("Die Datei enth\xE4lt keinen Fragebogen."); }));
    std::vector<std::string> texts;
    for (const auto& shown : prompter.shown) texts.push_back(shown.text);
    QCOMPARE(texts, (std::vector<std::string>{kStepFailed, kStepFailed, "Die Datei enth\xE4lt keinen Fragebogen."}));
  }

  // Typed ratings move the focus down a questionnaire longer than the
  // scroll box: the question that takes it is always in view, and so is
  // the first one when "Bearbeiten" gives it the focus again. After the
  // save, Enter presses "Schließen".
  void fastEntryKeepsTheCurrentQuestionInView() {
    std::u16string list = u"[PROGRAMM]\r\nZV=1\r\n[FRAGEN]\r\nT00\r\n", sections;
    for (int i = 1; i <= 30; ++i) {
      // Identifiers F010101 to F010130: for example, 9 gives "F01" + "010" + "9" = F010109, and 10
      // gives "F01" + "01" + "10" = F010110.
      std::u16string id = u"F01" + std::u16string(i < 10 ? u"010" : u"01") + QString::number(i).toStdU16String();
      list += id + u"\r\n";
      sections += u"[" + id + u"]\r\nTITEL=1.1." + QString::number(i).toStdU16String() + u" \u00c4rztliche Frage\r\n";
    }
    writeConfig((list + sections).c_str(), prg_ / "surva.conf");
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    TErfassungForm& form = showNewPortableCapture(*p);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QWidget* viewport = form.ScrollBox1->viewport();
    auto inView = [&](const char* id) {
      QWidget* panel = form.panel(id);
      // A panel is in view only when its whole rectangle lies inside the viewport.
      QRect shown(panel->mapTo(viewport, QPoint(0, 0)), panel->size());
      return viewport->rect().contains(shown);
    };
    for (int i = 1; i <= 30; ++i) {
      std::string id = (i < 10 ? "F01010" : "F0101") + std::to_string(i);
      QVERIFY2(form.ratingGroup(id)->isAncestorOf(QApplication::focusWidget()), id.c_str());
      QVERIFY2(inView(id.c_str()), id.c_str());
      // Each 1 answers the focused question and moves the focus to the next one.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
    }
    // After thirty answers the first question has scrolled out, and giving it the focus again
    // scrolls it back.
    QVERIFY(!inView("F010101"));
    form.ratingGroup("F010101")->focusSelection();
    QVERIFY(inView("F010101"));

    form.BitBtn_save->click();
    // After the save "Schließen" holds the focus, so Return closes the form.
    QCOMPARE(QApplication::focusWidget(), form.BitBtn_Exit);
    QTest::keyClick(form.BitBtn_Exit, Qt::Key_Return);
    QVERIFY(!form.isVisible());
  }

  // A new questionnaire gets its identifier when it is saved, under the
  // identifier lock: another workstation stored the one shown meanwhile, so
  // it is stored and shown with the next. While another holds the lock past
  // the wait nothing is stored and the form stays open for another try.
  void newQuestionnaireIsNumberedWhenSaved() {
    std::ofstream(prg_ / "surva.osb") << "table";
    writeConfig(u"[PROGRAMM]\r\nVERSION=20\r\n", prg_ / "survau.conf");
    auto p = program(prg_);
    // The table's highest identifier is 6, so the new questionnaire shows 7.
    p->table.lastId = 6;
    QVERIFY(p->form->FormCreate());
    onModal([this, &p](QWidget* modal) {
      auto* form = static_cast<TErfassungForm*>(modal);
      QCOMPARE(form->LabelID->text(), QStringLiteral("7"));
      // Another workstation has stored 7 meanwhile.
      p->table.lastId = 7;
      p->table.calls.clear();
      {
        // Holding the identifier lock with a zero wait stands in for another workstation. It is
        // released when the block ends, after the first save has been refused.
        std::optional<IdentifierLock> elsewhere = IdentifierLock::take(prg_ / "surva.osb", 0);
        QVERIFY(elsewhere);
        form->BitBtn_save->click();
      }
      QCOMPARE(p->prompter.shown.back().text, std::string(kIdentifiersBusy));
      // A refused save touches the table not at all.
      QVERIFY(p->table.calls.empty());
      QVERIFY(form->BitBtn_save->isVisible());

      form->BitBtn_save->click();
      // The second save numbers from the current last identifier, 7, so it stores 8 with a single
      // Post.
      QCOMPARE(form->LabelID->text(), QStringLiteral("8"));
      QCOMPARE(p->table.calls.at(0), std::string("GoBottom"));
      QCOMPARE(p->table.calls.at(1), std::string("Insert"));
      QCOMPARE(p->table.calls.at(2), std::string("Set ID=8"));
      QCOMPARE(p->table.calls.back(), std::string("Post"));
      QVERIFY(std::count(p->table.calls.begin(), p->table.calls.end(), "Post") == 1);
      form->BitBtn_Exit->click();
    });
    p->form->BitBtn_Erfassung->click();
  }

  // A new questionnaire whose Post fails (the table refused it) is not
  // stored: the user reads why in German, the form keeps the answers on
  // screen for another try, and that try stores it once.
  void aQuestionnaireWhosePostFailsStaysOnScreen() {
    std::ofstream(prg_ / "surva.osb") << "table";
    writeConfig(u"[PROGRAMM]\r\nVERSION=20\r\n", prg_ / "survau.conf");
    auto p = program(prg_);
    p->table.lastId = 6;
    QVERIFY(p->form->FormCreate());
    onModal([&p](QWidget* modal) {
      auto* form = static_cast<TErfassungForm*>(modal);
      // The table refuses the record; calls are cleared first, so the log covers both attempts.
      p->table.failPost = true;
      p->table.calls.clear();
      form->BitBtn_save->click();
      QCOMPARE(p->prompter.shown.back().text, std::string(kQuestionnaireNotStored));
      QCOMPARE(p->prompter.shown.back().kind, MessageKind::Error);
      QVERIFY2(form->isVisible() && form->BitBtn_save->isVisible(), "the questionnaire left the screen");
      // The identifier shown stays 7, for the retry.
      QCOMPARE(form->LabelID->text(), QStringLiteral("7"));

      p->table.failPost = false;
      form->BitBtn_save->click();
      QVERIFY(!form->BitBtn_save->isVisible());
      // Both attempts together log exactly one Cancel.
      QCOMPARE(std::count(p->table.calls.begin(), p->table.calls.end(), "Cancel"), 1);
      form->BitBtn_Exit->click();
    });
    p->form->BitBtn_Erfassung->click();
  }

  // A questionnaire deleted elsewhere since it was shown is not edited: when
  // the user does not capture its answers anew, or when whether it is still
  // there cannot be told, its edit is taken back at once (its lock is not
  // kept) and the form goes on showing it.
  void changeOfAQuestionnaireGoneMeanwhileIsTakenBack_data() {
    QTest::addColumn<bool>("checkFails");
    QTest::newRow("deleted, answers not captured anew") << false;
    QTest::newRow("check fails") << true;
  }
  void changeOfAQuestionnaireGoneMeanwhileIsTakenBack() {
    QFETCH(bool, checkFails);
    std::ofstream(prg_ / "surva.osb") << "table";
    writeConfig(u"[PROGRAMM]\r\nVERSION=20\r\n", prg_ / "survau.conf");
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    // One stored questionnaire, ID 5, which the form shows for change.
    p->table.records = {{{"ID", "5"}, {"F010101", "2"}}};
    p->table.recNo = 1;
    TableCaptureRecord record(p->table);
    TErfassungForm form(p->form->state, record);
    form.prepare(false, 5);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    p->table.deletedElsewhere = !checkFails;
    p->table.failStoredCheck = checkFails;
    // Where the questionnaire is gone, the user declines to capture its answers anew.
    if (!checkFails) p->prompter.answer(false);
    p->table.calls.clear();
    if (checkFails) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("-- Lesefehler$")));
    form.BitBtn_Edit->click();
    // The edit starts, the check finds the record gone or fails, and the edit is cancelled at
    // once.
    QCOMPARE(p->table.calls, (std::vector<std::string>{"Edit", "EvalLogical ID = 5 .and. .not. deleted()", "Cancel"}));
    QCOMPARE(p->prompter.shown.size(), size_t(1));
    if (checkFails) QCOMPARE(p->prompter.shown[0].text, std::string(kQuestionnaireNotRead));
    QVERIFY2(form.BitBtn_Exit->isEnabled() && form.BitBtn_Edit->isVisible(), "not editing");
    // The form still shows the questionnaire as it was read.
    QCOMPARE(form.LabelID->text(), QStringLiteral("5"));
    QCOMPARE(form.ratingGroup("F010101")->value(), QStringLiteral("2"));
    form.close();
  }

  // Enter presses the focused button of the main form, as Space does.
  void enterPressesTheFocusedButton() {
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    p->form->show();
    QVERIFY(QTest::qWaitForWindowActive(p->form.get()));
    p->form->BitBtn_Ende->setFocus();
    // The keypad's Enter on "Ende" closes the main form.
    QTest::keyClick(p->form->BitBtn_Ende, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(!p->form->isVisible());
  }

  void invalidFillInDateIsReported() {
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    Questionnaire questionnaire = p->form->state.questionnaire();
    ExchangeCaptureRecord record(questionnaire, root_, p->form->state.mstrUSBbogenFileName);
    TErfassungForm form(p->form->state, record);
    form.DBedit_ADATUM->setText(QStringLiteral("31.02.2011"));
    QFocusEvent out(QEvent::FocusOut);
    // The date is checked when the field loses the focus.
    QApplication::sendEvent(form.DBedit_ADATUM, &out);
    QCOMPARE(p->prompter.shown.at(0).text,
             std::string("Das eingegebene Datum ist ung\xFCltig. \xDC" "berpr\xFC" "fen Sie die Eingabe."));
    // A day and month without leading zeros are accepted, so no second message follows.
    form.DBedit_ADATUM->setText(QStringLiteral("1.2.2011"));
    QApplication::sendEvent(form.DBedit_ADATUM, &out);
    QCOMPARE(p->prompter.shown.size(), size_t(1));
  }

  void settingsAreWrittenToTheUserConfiguration() {
    writeConfig(u"[F010101]\r\nTITEL=Eigener Titel\r\n", prg_ / "survau.conf");
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    TEinstellungenForm form(p->form->state);
    form.StarteIntern();
    auto* panel = form.findChild<QWidget*>(QStringLiteral("PanelF010101"));
    QVERIFY(panel);
    // F010101 allows a title and visibility, so its panel gets 75; its box sits at 50, below the
    // title edit.
    QCOMPARE(panel->height(), 75);  // a title and a visibility box
    QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("EditF010101"))->text(), QStringLiteral("Eigener Titel"));
    QCOMPARE(form.findChild<QCheckBox*>(QStringLiteral("CBSichtbarF010101"))->y(), 50);
    // F020101 has boxes only: its panel gets 50, and its box sits at 31.
    QCOMPARE(form.findChild<QWidget*>(QStringLiteral("PanelF020101"))->height(), 50);
    QCOMPARE(form.findChild<QCheckBox*>(QStringLiteral("CBZutreffendF020101"))->y(), 31);
    QVERIFY2(!form.findChild<QWidget*>(QStringLiteral("PanelF010102")), "nothing to adjust");

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.BitBtn_Edit->click();
    // "ä" exists in cp1252, so this title is saved without a question.
    form.findChild<QLineEdit*>(QStringLiteral("EditF010101"))->setText(QStringLiteral("Empfang \u00e4"));
    // Neither the window's close button nor Escape drops the changes.
    form.close();
    QVERIFY(form.isVisible());
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    QCOMPARE(p->prompter.shown.size(), size_t(2));
    QCOMPARE(p->prompter.shown.back().text, std::string("Bitte beenden Sie zuerst die Eingabe."));
    QVERIFY(!form.BitBtn_Exit->isEnabled());
    QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("EditF010101"))->text(), QStringLiteral("Empfang \u00e4"));
    form.findChild<QCheckBox*>(QStringLiteral("CBSichtbarF020101"))->setChecked(false);
    form.findChild<QCheckBox*>(QStringLiteral("CBZutreffendF020101"))->setChecked(true);
    // Three changes saved at once: the title, F020101's visibility and its "not applicable"
    // choice.
    form.BitBtn_save->click();
    QCOMPARE(p->prompter.shown.back().text,
             std::string("Um die Einstellungen zu \xFC" "bernehmen muss das Programm neu gestartet werden."));
    TOSLini saved = TOSLini::CreateFromFile(prg_ / "survau.conf", "");
    // The file is written back enciphered, as it was read.
    QVERIFY(saved.IsEncrypted());
    QCOMPARE(saved.ReadString("F010101", "TITEL", ""), std::string("Empfang \xE4"));
    QCOMPARE(saved.ReadString("F020101", "SICHTBAR", ""), std::string("0"));
    QCOMPARE(saved.ReadString("F020101", "Zutreffend", ""), std::string("1"));

    // Discarding restores what is stored, and writes nothing.
    form.BitBtn_Edit->click();
    form.findChild<QCheckBox*>(QStringLiteral("CBSichtbarF020101"))->setChecked(true);
    form.BitBtn_cancel->click();
    // The box returns to the stored 0 after "Verwerfen".
    QVERIFY(!form.findChild<QCheckBox*>(QStringLiteral("CBSichtbarF020101"))->isChecked());
    form.close();
    QVERIFY(!form.isVisible());
  }

  // survau.conf keeps its titles in cp1252: a title with letters it lacks
  // is saved only when the user agrees, knowing which question it is; No
  // goes back to the title, with nothing written.
  void aTitleTheSettingsCannotKeepIsSavedOnlyWhenAgreed() {
    writeConfig(u"[F010101]\r\nTITEL=Eigener Titel\r\n", prg_ / "survau.conf");
    // The file's exact bytes, to prove that No writes nothing.
    const std::string before = os::readWholeFile(prg_ / "survau.conf");
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    TEinstellungenForm form(p->form->state);
    form.StarteIntern();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.BitBtn_Edit->click();
    auto* title = form.findChild<QLineEdit*>(QStringLiteral("EditF010101"));
    title->setText(QStringLiteral("Empfang (\u0141\u00f3d\u017a-Test)"));

    // The prompter will answer No to the question about lost letters.
    p->prompter.answer(false);
    form.BitBtn_save->click();
    const ScriptedPrompter::Shown asked = p->prompter.shown.back();
    QVERIFY2(asked.question, asked.text.c_str());
    QVERIFY(asked.defaultButton == DefaultButton::No);
    QVERIFY2(asked.text.find("1.1.1 Empfang") != std::string::npos, asked.text.c_str());
    // Ł and ź cannot be kept, so the message counts 2 characters.
    QVERIFY2(asked.text.find("2 Zeichen") != std::string::npos, asked.text.c_str());
    QCOMPARE(os::readWholeFile(prg_ / "survau.conf"), before);
    QVERIFY2(form.BitBtn_save->isVisible(), "still editing");
    QCOMPARE(QApplication::focusWidget(), title);
    QCOMPARE(title->text(), QStringLiteral("Empfang (\u0141\u00f3d\u017a-Test)"));

    // Yes: each lost letter is stored as "?", and ó is kept as its cp1252 byte.
    p->prompter.answer(true);
    form.BitBtn_save->click();
    QCOMPARE(p->prompter.shown.back().text,
             std::string("Um die Einstellungen zu \xFC" "bernehmen muss das Programm neu gestartet werden."));
    QCOMPARE(TOSLini::CreateFromFile(prg_ / "survau.conf", "").ReadString("F010101", "TITEL", ""),
             std::string("Empfang (?\xF3" "d?-Test)"));
  }

  // Two workstations of one installation, each with its own settings form:
  // what one saves is not undone by a save of the other, made on a form
  // opened before, without a change or with changes of its own. A save that
  // cannot be made leaves the file and keeps the changes on the form.
  void settingsOfAnotherWorkstationStay() {
    writeConfig(u"[PROGRAMM]\r\nVERSION=20\r\n", prg_ / "survau.conf");
    // Both Programs read the same program folder, as two workstations of one installation.
    auto second = program(prg_);  // started first, its form opened first
    QVERIFY(second->form->FormCreate());
    TEinstellungenForm later(second->form->state);
    later.StarteIntern();
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    auto box = [](TEinstellungenForm& form, const char* name) {
      return form.findChild<QCheckBox*>(QString::fromLatin1(name));
    };
    auto title = [](TEinstellungenForm& form) { return form.findChild<QLineEdit*>(QStringLiteral("EditF010101")); };
    const std::string restart = "Um die Einstellungen zu \xFC" "bernehmen muss das Programm neu gestartet werden.";

    auto first = program(prg_);
    QVERIFY(first->form->FormCreate());
    {
      TEinstellungenForm form(first->form->state);
      form.StarteIntern();
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      QTest::keyClick(form.BitBtn_Edit, Qt::Key_Return);
      // Space toggles F020101's visibility off, and the typed text replaces the selected title.
      QTest::keyClick(box(form, "CBSichtbarF020101"), Qt::Key_Space);
      title(form)->selectAll();
      QTest::keyClicks(title(form), QStringLiteral("Empfang an der Pforte"));
      QTest::keyClick(form.BitBtn_save, Qt::Key_Return);
      QCOMPARE(first->prompter.shown.back().text, restart);
    }

    QTest::keyClick(later.BitBtn_Edit, Qt::Key_Return);
    // A save without changes writes nothing over the other workstation's values and refreshes this
    // form from the file.
    QTest::keyClick(later.BitBtn_save, Qt::Key_Return);
    QCOMPARE(second->prompter.shown.back().text, restart);
    TOSLini saved = TOSLini::CreateFromFile(prg_ / "survau.conf", "");
    QCOMPARE(saved.ReadString("F020101", "SICHTBAR", ""), std::string("0"));
    QCOMPARE(saved.ReadString("F010101", "TITEL", ""), std::string("Empfang an der Pforte"));
    QVERIFY2(!box(later, "CBSichtbarF020101")->isChecked(), "the form shows what is stored now");
    QCOMPARE(title(later)->text(), QStringLiteral("Empfang an der Pforte"));

    QTest::keyClick(later.BitBtn_Edit, Qt::Key_Return);
    // A change of this form's own is merged in: the other workstation's values and the file's
    // version stay.
    QTest::keyClick(box(later, "CBZutreffendF020101"), Qt::Key_Space);
    QTest::keyClick(later.BitBtn_save, Qt::Key_Return);
    saved = TOSLini::CreateFromFile(prg_ / "survau.conf", "");
    QCOMPARE(saved.ReadString("F020101", "Zutreffend", ""), std::string("1"));
    QCOMPARE(saved.ReadString("F020101", "SICHTBAR", ""), std::string("0"));
    QCOMPARE(saved.ReadString("F010101", "TITEL", ""), std::string("Empfang an der Pforte"));
    QCOMPARE(saved.ReadInteger("PROGRAMM", "VERSION", 0), 20);

    // The file became unreadable meanwhile (enciphered with another password).
    TOSLini::CreateFromTEXT(u"[F010101]\r\nTitel=Anders\r\n", "").Save(stEncryptedText, "anders", prg_ / "survau.conf");
    const std::string damaged = os::readWholeFile(prg_ / "survau.conf");
    QTest::keyClick(later.BitBtn_Edit, Qt::Key_Return);
    QTest::keyClick(box(later, "CBSichtbarF010101"), Qt::Key_Space);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("survau.conf.*Kennwort")));
    QTest::keyClick(later.BitBtn_save, Qt::Key_Return);
    QVERIFY(second->prompter.shown.back().text.starts_with("Die Einstellungen konnten nicht gespeichert werden."));
    // The failed save leaves the unreadable file byte for byte and keeps the toggled box on the
    // form.
    QCOMPARE(os::readWholeFile(prg_ / "survau.conf"), damaged);
    QVERIFY2(later.BitBtn_save->isVisible(), "still editing");
    QVERIFY(!box(later, "CBSichtbarF010101")->isChecked());
    // Leaves the edit so the form can close.
    QTest::keyClick(later.BitBtn_cancel, Qt::Key_Return);
  }

  void recordRangeNeedsAValidPeriod_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("vom");
    QTest::addColumn<QString>("bis");
    QTest::addColumn<bool>("accepted");
    // Choice 0 takes all records and needs no dates. A range running backwards, one without an
    // end, or one with 31 February is refused with one message, and the dialog stays open.
    QTest::newRow("all") << 0 << "" << "" << true;
    QTest::newRow("one day") << 1 << "01.01.2011" << "01.01.2011" << true;
    QTest::newRow("a year") << 2 << "01.01.2011" << "31.12.2011" << true;
    QTest::newRow("backwards") << 1 << "02.01.2011" << "01.01.2011" << false;
    QTest::newRow("no end") << 2 << "01.01.2011" << "" << false;
    QTest::newRow("no date") << 1 << "01.01.2011" << "31.02.2011" << false;
  }
  void recordRangeNeedsAValidPeriod() {
    QFETCH(int, choice);
    QFETCH(QString, vom);
    QFETCH(QString, bis);
    QFETCH(bool, accepted);
    ScriptedPrompter prompter;
    TAuswahlZeitraum dialog(prompter);
    // The date fields stay disabled until a period is chosen.
    QVERIFY(!dialog.Edit_vom->isEnabled() && !dialog.Edit_bis->isEnabled());
    dialog.ComboBox_Auswahl->setCurrentIndex(choice);
    QCOMPARE(dialog.Edit_vom->isEnabled(), choice > 0);
    dialog.Edit_vom->setText(vom);
    dialog.Edit_bis->setText(bis);
    dialog.show();
    dialog.BitBtn_ok->click();
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(prompter.shown.size(), size_t(accepted ? 0 : 1));
    if (!accepted) {
      QCOMPARE(prompter.shown[0].text, std::string("Bitte geben Sie einen g\xFCltigen Zeitraum ein !"));
    }
  }

  void selectionSeeksTheTypedDigits() {
    FakeSurveyTable table;
    ScriptedPrompter prompter;
    TAuswahlform dialog(table, prompter);
    dialog.show();
    table.calls.clear();
    // The letter is refused, and each accepted digit seeks the whole text typed so far.
    QTest::keyClicks(dialog.Edit1, QStringLiteral("1a2"));
    QCOMPARE(dialog.Edit1->text(), QStringLiteral("12"));
    QCOMPARE(table.calls, (std::vector<std::string>{"Seek 1", "Seek 12"}));
  }

  // An identifier no stored questionnaire has, typed and confirmed by Enter,
  // is said to be missing: nothing is chosen in its place, neither the
  // questionnaire the search stopped on nor the last one.
  void aMissingIdentifierIsSaidToBeMissing_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("between two") << QStringLiteral("15");
    QTest::newRow("past the last") << QStringLiteral("99");
  }
  void aMissingIdentifierIsSaidToBeMissing() {
    QFETCH(QString, typed);
    FakeSurveyTable table;
    // Identifiers 1, 2, 12 and 20. A soft seek for 15 stops on 20, and one for 99 stops past the
    // last record; neither may be taken as chosen.
    for (const char* id : {"1", "2", "12", "20"}) table.records.push_back({{"ID", id}});
    table.active = true;
    ScriptedPrompter prompter;
    TAuswahlform dialog(table, prompter);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(dialog.Edit1, typed);
    QTest::keyClick(dialog.Edit1, Qt::Key_Return);
    QVERIFY2(dialog.isVisible() && dialog.result() != QDialog::Accepted, "nothing chosen");
    QCOMPARE(prompter.shown.size(), size_t(1));
    QCOMPARE(prompter.shown[0].text, "Einen Fragebogen mit der ID " + ansi(typed) +
                                         " gibt es nicht.\r\nGeben Sie eine andere ID ein oder w\xE4hlen Sie den "
                                         "Fragebogen in der Liste aus.");
    // No row is selected after a missed search.
    QVERIFY(dialog.DBGrid1->selectionModel()->selectedRows().isEmpty());

    // 12 is stored, so Enter accepts and the table stands on its third record.
    QTest::keyClicks(dialog.Edit1, QStringLiteral("12"));  // over the typed text, which is selected
    QTest::keyClick(dialog.Edit1, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(table.recNo, 3);
  }

  // After a search the grid shows one row, the found one, selected as a
  // whole, and tells its view so, so that the row shown before is no longer
  // painted as selected.
  void selectionMarksTheFoundRowOnly() {
    FakeSurveyTable table;
    for (const char* id : {"1", "2", "12", "20"}) table.records.push_back({{"ID", id}, {"ADATUM", "20.12.2011"}});
    // The table starts on the second record, so the grid opens with row 1 selected.
    table.recNo = 2;
    table.active = true;
    ScriptedPrompter prompter;
    TAuswahlform dialog(table, prompter);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QItemSelectionModel* selection = dialog.DBGrid1->selectionModel();
    QCOMPARE(selection->selectedRows(), QModelIndexList{dialog.DBGrid1->model()->index(1, 0)});
    QSignalSpy changes(selection, &QItemSelectionModel::selectionChanged);

    QTest::keyClicks(dialog.Edit1, QStringLiteral("12"));
    // Seeking 1 and then 12 leaves the table on record 3, which is row 2.
    QCOMPARE(table.recNo, 3);
    QCOMPARE(selection->selectedRows(), QModelIndexList{dialog.DBGrid1->model()->index(2, 0)});
    // Three indexes, one per column, for the single selected row.
    QCOMPARE(selection->selectedIndexes().size(), 3);
    QCOMPARE(selection->currentIndex().row(), 2);
    QVERIFY(!changes.isEmpty());
    QItemSelection deselected = changes.first().at(1).value<QItemSelection>();
    // The old row's last column is among those deselected, so the whole row is repainted.
    QVERIFY2(deselected.contains(dialog.DBGrid1->model()->index(1, 2)), "the old row is repainted");

    // The user's own pick moves the table.
    dialog.DBGrid1->setCurrentIndex(dialog.DBGrid1->model()->index(3, 1));
    QCOMPARE(table.recNo, 4);
    QCOMPARE(selection->selectedRows().size(), 1);
  }

  void deletionAsksAndMarksTheRecord() {
    std::ofstream(prg_ / "surva.osb") << "table";
    writeConfig(u"[PROGRAMM]\r\nVERSION=20\r\n", prg_ / "survau.conf");
    auto p = program(prg_);
    p->table.empty = false;
    QVERIFY(p->form->FormCreate());
    p->table.calls.clear();
    p->prompter.answer(true);
    // Picks the current questionnaire in the selection dialog that the delete opens.
    onModal([](QWidget* dialog) { static_cast<TAuswahlform*>(dialog)->Button1->click(); });
    p->form->BitBtn_loeschen->click();
    QCOMPARE(p->prompter.shown.back().text, std::string("Wollen Sie Bogen wirklich l\xF6schen ?"));
    // The deletion cannot be undone: a second Enter after the pick must not confirm it.
    QVERIFY(p->prompter.shown.back().defaultButton == DefaultButton::No);
    // The record is found, its identifier is set to -1 and posted, it is deleted, and the table is
    // checked again for emptiness.
    QCOMPARE(p->table.calls,
             (std::vector<std::string>{"First", "Go", "Edit", "Set ID=-1", "Post", "Delete", "EvalLogical empty(ID)"}));
  }

  void reorganisationReopensTheTableShared() {
    std::ofstream(prg_ / "surva.osb") << "table";
    writeConfig(u"[PROGRAMM]\r\nVERSION=20\r\n", prg_ / "survau.conf");
    // Whether the exclusive open fails or not, the table ends open and shared again, at its last
    // record.
    for (bool fails : {false, true}) {
      auto p = program(prg_);
      QVERIFY(p->form->FormCreate());
      p->table.calls.clear();
      p->table.failExclusiveOpen = fails;
      p->form->BitBtn_Reorganisation->click();
      QCOMPARE(p->prompter.shown.back().text,
               std::string(fails ? "Reorganisation nicht m\xF6glich, die Daten werden m\xF6glicherweise noch auf "
                                   "einem anderen Arbeitsplatz verwendet."
                                 : "Reorganisation der Daten erfolgreich abgeschlossen!"));
      std::vector<std::string> expected = {"Close", "SetExclusive 1", "Open"};
      // Reindex and Pack run only when the exclusive open succeeded.
      if (!fails) expected.insert(expected.end(), {"Reindex", "Pack"});
      expected.insert(expected.end(), {"Close", "SetExclusive 0", "Open", "GoBottom"});
      QCOMPARE(p->table.calls, expected);
      QVERIFY(p->table.active);
    }
  }

  void portableCopyFromTheMainForm() {
    std::ofstream(prg_ / "surva.osb") << "table";
    writeConfig(u"[PROGRAMM]\r\nVERSION=20\r\n", prg_ / "survau.conf");
    std::ofstream(prg_ / "libmxe7.so") << "engine";
    // The copy's target is a sibling of root_, so cleanup does not reach it and the test removes
    // it itself.
    fs::path usb = root_.parent_path() / ("surva_forms_usb_" + std::to_string(::getpid()));
    fs::remove_all(usb);
    fs::create_directories(usb / "Surva");
    std::ofstream(usb / "Surva" / "alt.sur") << "left by the last copy";
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());

    // A target inside the installation is refused.
    p->chosenFolder = root_ / "Auswertung";
    fs::create_directories(*p->chosenFolder);
    p->form->BitBtn_USB->click();
    QVERIFY(p->prompter.shown.back().text.find("innerhalb der Installation") != std::string::npos);

    p->chosenFolder = usb;
    p->prompter.answer(true);
    p->form->BitBtn_USB->click();
    // A file left by the last copy is deleted after a question whose default is No.
    QCOMPARE(p->prompter.shown.back().caption, std::string("L\xF6schen"));
    QVERIFY2(p->prompter.shown.back().defaultButton == DefaultButton::No, "a left file may not be imported yet");
    // The program folder is copied with its configuration and engine library, but without the
    // table.
    QVERIFY(fs::exists(usb / "Surva" / "PRG" / "surva.conf"));
    QVERIFY(fs::exists(usb / "Surva" / "PRG" / "libmxe7.so"));
    QVERIFY(!fs::exists(usb / "Surva" / "PRG" / "surva.osb"));
    QVERIFY(!fs::exists(usb / "Surva" / "alt.sur"));
    fs::remove_all(usb);
  }
};

}  // namespace surva

// Creates the application and runs each private slot, with init before it and cleanup after it.
QTEST_MAIN(surva::FormsTest)
#include "forms_test.moc"
