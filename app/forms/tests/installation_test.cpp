// The program on a real installation: the questionnaire table through the
// table component, its fields added by the program's own update, filled in
// through the capture form and read back by python3-dbfread; and the
// portable copy's round trip, made by the program, captured there and
// imported into the central installation.
#include <QApplication>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "exchange/exchange_file.h"
#include "failing_calls.h"
#include "forms/capture_form.h"
#include "forms/main_form.h"
#include "forms/record_range_dialog.h"
#include "forms/selection_dialog.h"
#include "os/clock.h"
#include "os/file.h"
#include "survey/table_capture_record.h"
#include "survey/table_messages.h"
#include "survey/vantor_survey_table.h"
#include "testing/questionnaire_table.h"
#include "testing/run_python.h"
#include "testing/table_lock_holder.h"
#include "ui/scripted_prompter.h"
#include "widgets/qt_ui_hooks.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

const char16_t kQuestionnaire[] =
    u"[PROGRAMM]\r\nZV=1\r\n"
    u"[FRAGEN]\r\nT00\r\nF010101\r\nF010102\r\nF010103\r\nF020517\r\n"
    u"[T00]\r\nTITEL=Fragebogen zur Patientenzufriedenheit\r\n"
    u"[F010101]\r\nTITEL=1.1.1 Empfang\r\n"
    u"[F010102]\r\nTITEL=1.1.2 Essen\r\nzutreffend=1\r\n"
    u"[F010103]\r\nTITEL=1.1.3 Anmerkungen\r\nTYP=MEMO\r\n"
    u"[F020517]\r\nTITEL=2.5.17 Insgesamt\r\n";

}  // namespace

class InstallationTest : public QObject {
  Q_OBJECT

 private:
  fs::path root_;
  fs::path prg_;

  struct Program {
    ScriptedPrompter prompter;
    VantorSurveyTable table;
    std::optional<fs::path> chosen;
    std::vector<fs::path> opened;  // by the stand-in of the desktop's opener
    bool desktop = true;           // whether it finds a program for the document
    std::unique_ptr<TMainForm> form;
  };

  std::unique_ptr<Program> program(const fs::path& programFolder) {
    auto p = std::make_unique<Program>();
    Program* raw = p.get();
    auto choose = [raw](auto&&...) { return raw->chosen; };
    auto open = [raw](const fs::path& document) {
      raw->opened.push_back(document);
      return raw->desktop;
    };
    TMainForm::Services services{p->prompter, p->table, programFolder, programFolder / "surva", choose, {},
                                 choose,      choose,   open};
    p->form = std::make_unique<TMainForm>(std::move(services));
    return p;
  }

  // Runs `action` once the modal window of that name is up; modal windows
  // open one after the other, so each waits for its own.
  static void onModal(const QString& name, std::function<void(QWidget*)> action) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, name, action] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal->objectName() != name) return;
      poll->stop();
      poll->deleteLater();
      action(modal);
    });
    poll->start();
  }

  static void answer(TErfassungForm* form, const char* ratings, const QString& memo, const QString& filledIn) {
    const char* ids[] = {"F010101", "F010102", "F020517"};
    for (int i = 0; i < 3; ++i) form->ratingGroup(ids[i])->setValue(QString(QChar(ratings[i])));
    form->memo("F010103")->setPlainText(memo);
    form->DBedit_ADATUM->setText(filledIn);
  }

  std::string dbfRows(const fs::path& table) {
    return runPython(
        "import sys, dbfread\n"
        "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
        "    print(r['ID'], r['EDATUM'], r['ADATUM'], r['F010101'], r['F010102'], r['F020517'], repr(r['F010103']))\n",
        {table.string()});
  }


  // Questionnaire 1; the program adds the question fields at its start.
  void seedOneQuestionnaire() {
    VantorSurveyTable seed;
    seed.SetLocation(prg_, "surva.osb");
    seed.Open();
    seed.Insert();
    seed.SetFieldText("ID", "1");
    seed.Post();
  }

  // While it lives, every modal window that comes up is closed at once,
  // and its name noted: a command refused must not open its form. The
  // range of an export is taken as it is, so that the export goes on to
  // read the table.
  class ModalsRefused {
   public:
    ModalsRefused() {
      timer_.setInterval(5);
      QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
          names_ << modal->objectName();
          modal->done(modal->objectName() == QLatin1String("AuswahlZeitraum") ? QDialog::Accepted : QDialog::Rejected);
        }
      });
      timer_.start();
    }
    const QStringList& names() const { return names_; }

   private:
    QTimer timer_;
    QStringList names_;
  };

  // Questionnaire 1, another program ready to take the table's lock (made
  // before the program opens the table), and the program started on it,
  // with the engine's own message boxes, should there be any, going to its
  // prompter.
  struct BesideAnotherProgram {
    explicit BesideAnotherProgram(InstallationTest& test)
        // The questionnaire is stored, and the table closed again, before the other program starts.
        : otherProgram((test.seedOneQuestionnaire(), test.prg_ / "surva.osb")),
          p(test.program(test.prg_)),
          before(installQtUiHooks(p->prompter)) {}
    ~BesideAnotherProgram() { os::ui::installHooks(before); }

    TableLockHolder otherProgram;
    std::unique_ptr<Program> p;
    os::ui::Hooks before;
  };

 private slots:
  void init() {
    root_ = fs::temp_directory_path() / ("surva_installation_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    prg_ = root_ / "PRG";
    fs::create_directories(prg_);
    TOSLini::CreateFromTEXT(kQuestionnaire, "").Save(stEncryptedText, "", prg_ / "surva.conf");
    TOSLini::CreateFromTEXT(u"[PROGRAMM]\r\nVERSION=20\r\n", "").Save(stEncryptedText, "", prg_ / "survau.conf");
    createQuestionnaireTable(prg_ / "surva.osb");
    std::ofstream(prg_ / "surva") << "program";
    os::setClockForTesting([] { return os::LocalDateTime{2011, 12, 22, 14, 18, 0, 0}; });
  }
  void cleanup() {
    os::setClockForTesting({});
    fs::remove_all(root_);
  }

  void centralCaptureChangeAndDeleteReachTheTable() {
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    QVERIFY(p->form->state.ZentralVersion);
    QVERIFY2(!p->form->BitBtn_Bearbeiten->isEnabled(), "no questionnaire yet");

    onModal(QStringLiteral("ErfassungForm"), [](QWidget* modal) {
      auto* form = static_cast<TErfassungForm*>(modal);
      QCOMPARE(form->LabelID->text(), QStringLiteral("1"));
      answer(form, "152", QStringLiteral("Zimmer w\u00e4re sch\u00f6n; \"leise\""), QStringLiteral("20.12.2011"));
      form->BitBtn_save->click();
      form->BitBtn_Neu->click();
      QCOMPARE(form->LabelID->text(), QStringLiteral("2"));
      answer(form, "340", QString(), QString());
      form->BitBtn_save->click();
      form->BitBtn_Neu->click();
      answer(form, "410", QStringLiteral("gut"), QStringLiteral("21.12.2011"));
      form->BitBtn_save->click();
      form->BitBtn_Exit->click();
    });
    p->form->BitBtn_Erfassung->click();
    QVERIFY(p->form->BitBtn_Bearbeiten->isEnabled());

    // Change questionnaire 2, delete questionnaire 3.
    onModal(QStringLiteral("Auswahlform"), [](QWidget* modal) {
      auto* selection = static_cast<TAuswahlform*>(modal);
      selection->Edit1->setText(QStringLiteral("2"));
      selection->Button1->click();
    });
    onModal(QStringLiteral("ErfassungForm"), [](QWidget* modal) {
      auto* form = static_cast<TErfassungForm*>(modal);
      QCOMPARE(form->LabelID->text(), QStringLiteral("2"));
      form->BitBtn_Edit->click();
      form->ratingGroup("F020517")->setValue(QStringLiteral("3"));
      form->BitBtn_save->click();
      form->BitBtn_Exit->click();
    });
    p->form->BitBtn_Bearbeiten->click();
    onModal(QStringLiteral("Auswahlform"), [](QWidget* modal) {
      auto* selection = static_cast<TAuswahlform*>(modal);
      // Picked in the grid this time.
      QAbstractItemModel* rows = selection->DBGrid1->model();
      QCOMPARE(rows->rowCount(), 3);
      QCOMPARE(rows->data(rows->index(2, 0)).toString(), QStringLiteral("3"));
      QCOMPARE(rows->data(rows->index(2, 1)).toString(), QStringLiteral("21.12.2011"));
      selection->DBGrid1->setCurrentIndex(rows->index(2, 0));
      selection->Button1->click();
    });
    p->prompter.answer(true);
    p->form->BitBtn_loeschen->click();
    for (const auto& shown : p->prompter.shown) QVERIFY2(shown.question, shown.text.c_str());

    // Export and evaluation of every questionnaire through the main form's buttons.
    auto allQuestionnaires = [](QWidget* modal) { static_cast<TAuswahlZeitraum*>(modal)->BitBtn_ok->click(); };
    p->chosen = root_ / "DatenExport" / "export.csv";
    onModal(QStringLiteral("AuswahlZeitraum"), allQuestionnaires);
    p->form->BitBtn_Export->click();
    QCOMPARE(p->prompter.shown.back().text, std::string("Die Daten wurde exportiert. (Alle B\xF6gen)"));
    std::string csv = os::readWholeFile(*p->chosen);
    QVERIFY2(csv.starts_with("Id;EDATUM;ADATUM;F010101;F010102;F010103;F020517\r\n1;22.12.2011;20.12.2011;1;5;"),
             csv.c_str());
    std::ofstream(prg_ / "SurvaAus.owk") << "workbook";
    p->chosen = root_ / "Auswertung" / "surva_Alle.xls";
    onModal(QStringLiteral("AuswahlZeitraum"), allQuestionnaires);
    p->form->BitBtn_Auswertung->click();
    QCOMPARE(p->opened, std::vector<fs::path>{*p->chosen});
    QVERIFY(fs::exists(root_ / "Auswertung" / "SurvaDaten.csv"));
    QVERIFY(fs::exists(root_ / "Auswertung" / "SurvaTitel.csv"));

    // Without a desktop to open it, the user learns where the workbook is.
    p->desktop = false;
    p->prompter.answer(true);  // replace the workbook
    onModal(QStringLiteral("AuswahlZeitraum"), allQuestionnaires);
    p->form->BitBtn_Auswertung->click();
    QCOMPARE(p->prompter.shown.back().text,
             "Die Auswertung wurde gespeichert unter:\r\n" + p->chosen->string() +
                 "\r\nEs ist kein Programm eingerichtet, das sie \xF6" "ffnen kann.");
    p->form->close();

    QCOMPARE(dbfRows(prg_ / "surva.osb"),
             std::string("1 2011-12-22 2011-12-20 1 5 2 'Zimmer w\xC3\xA4re sch\xC3\xB6n; \"leise\"'\n"
                         "2 2011-12-22 None 3 4 3 ''\n"));
  }

  // A questionnaire rated "nicht zutreffend" (5) while the settings offered
  // it, and with a free text of two lines stored by another program (CR LF),
  // keeps both through a change of only its fill-in date after the option
  // was taken away: the form shows the 5 it can no longer offer, and a save
  // writes only what the user changed.
  void anAnswerNotTouchedKeepsItsValue() {
    std::u16string offered(kQuestionnaire);
    offered.replace(offered.find(u"zutreffend=1"), 12, u"UserZutreffend=1\r\nzutreffend=1");
    TOSLini::CreateFromTEXT(offered, "").Save(stEncryptedText, "", prg_ / "surva.conf");
    auto settings = [this](const char16_t* notApplicable) {
      TOSLini::CreateFromTEXT(std::u16string(u"[PROGRAMM]\r\nVERSION=20\r\n[F010102]\r\nZutreffend=") + notApplicable +
                                  u"\r\n",
                              "")
          .Save(stEncryptedText, "", prg_ / "survau.conf");
    };
    settings(u"1");
    {
      auto p = program(prg_);
      QVERIFY(p->form->FormCreate());
      TableCaptureRecord record(p->table);
      TErfassungForm form(p->form->state, record);
      form.prepare(true, 1);
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      QCOMPARE(form.ratingGroup("F010102")->itemCount(), 6);
      answer(&form, "152", QString(), QStringLiteral("20.12.2011"));
      form.BitBtn_save->click();
      QVERIFY(form.BitBtn_Exit->isEnabled());
      form.close();
      p->table.GoTop();
      p->table.Edit();
      p->table.SetFieldText("F010103", "Zeile 1\r\nZeile 2");
      p->table.Post();
      p->form->close();
    }
    settings(u"0");  // "nicht zutreffend" unticked for 1.1.2
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    p->table.GoTop();
    TableCaptureRecord record(p->table);
    TErfassungForm form(p->form->state, record);
    form.prepare(false, 1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    RatingGroup* kept = form.ratingGroup("F010102");
    QCOMPARE(kept->itemCount(), 5);
    QCOMPARE(kept->value(), QStringLiteral("5"));  // shown as stored
    form.BitBtn_Edit->click();
    QCOMPARE(kept->value(), QStringLiteral("5"));
    form.DBedit_ADATUM->setText(QStringLiteral("21.12.2011"));
    form.BitBtn_save->click();
    QVERIFY(form.BitBtn_Exit->isEnabled());
    form.close();
    p->form->close();
    QCOMPARE(dbfRows(prg_ / "surva.osb"), std::string("1 2011-12-22 2011-12-21 1 5 2 'Zeile 1\\r\\nZeile 2'\n"));
    for (const auto& shown : p->prompter.shown) QFAIL(shown.text.c_str());
  }

  // Letters the questionnaire table's code page lacks are stored as "?"
  // only when the user agrees, told which question's answer it is; No goes
  // back to that answer with nothing stored.
  void typedLettersTheTableLacksAreStoredOnlyWhenAgreed() {
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    TableCaptureRecord record(p->table);
    TErfassungForm form(p->form->state, record);
    form.prepare(true, 1);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QString typed =
        QStringLiteral("Danke an Schwester Ay\u015fe Y\u0131lmaz und Herrn \u0141ukasz Dvo\u0159\u00e1k");
    answer(&form, "152", typed, QStringLiteral("20.12.2011"));
    p->prompter.answer(false);
    form.BitBtn_save->click();
    QCOMPARE(p->prompter.shown.size(), size_t(1));
    const ScriptedPrompter::Shown asked = p->prompter.shown.back();
    QVERIFY2(asked.question, asked.text.c_str());
    QVERIFY(asked.defaultButton == DefaultButton::No);
    QVERIFY2(asked.text.find("F010103 (1.1.3 Anmerkungen)") != std::string::npos, asked.text.c_str());
    QVERIFY2(asked.text.find("4 Zeichen") != std::string::npos, asked.text.c_str());
    QVERIFY2(form.BitBtn_save->isVisible(), "still editing");
    QCOMPARE(QApplication::focusWidget(), form.memo("F010103"));
    QCOMPARE(form.memo("F010103")->toPlainText(), typed);

    form.memo("F010103")->setPlainText(QStringLiteral("Danke an Schwester Ayse"));
    form.BitBtn_save->click();  // nothing to ask now
    form.BitBtn_Neu->click();
    answer(&form, "340", typed, QString());
    p->prompter.answer(true);
    form.BitBtn_save->click();
    QCOMPARE(p->prompter.shown.size(), size_t(2));
    QVERIFY(form.BitBtn_Exit->isEnabled());
    form.close();
    p->form->close();
    QCOMPARE(dbfRows(prg_ / "surva.osb"),
             std::string("1 2011-12-22 2011-12-20 1 5 2 'Danke an Schwester Ayse'\n"
                         "2 2011-12-22 None 3 4 0 'Danke an Schwester Ay?e Y?lmaz und Herrn ?ukasz Dvo?\xC3\xA1k'\n"));
  }

  // Escape, the window's close button and "Schließen" while a new
  // questionnaire is open keep the form up; discarding it leaves the table
  // as it was, however the table moves afterwards.
  void closingWhileEditingStoresNothing() {
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    onModal(QStringLiteral("ErfassungForm"), [&p](QWidget* modal) {
      auto* form = static_cast<TErfassungForm*>(modal);
      QVERIFY(!form->BitBtn_Exit->isEnabled());
      QTest::keyClick(form, Qt::Key_Escape);
      QVERIFY(form->isVisible());
      form->close();
      QVERIFY(form->isVisible());
      QCOMPARE(p->prompter.shown.size(), size_t(2));
      for (const auto& shown : p->prompter.shown) {
        QCOMPARE(shown.text, std::string("Bitte beenden Sie zuerst die Eingabe."));
      }
      p->prompter.answer(true);
      form->BitBtn_cancel->click();
      if (form->isVisible()) form->BitBtn_Exit->click();
    });
    p->form->BitBtn_Erfassung->click();
    p->table.GoTop();
    p->table.GoBottom();
    p->form->close();
    QCOMPARE(dbfRows(prg_ / "surva.osb"), std::string());
  }

  // A questionnaire chosen for change shows its own answers before
  // "Bearbeiten"; "Neuanlage" after a change counts on from the highest
  // identifier stored, not from the changed one.
  void changeShowsTheChosenRecordAndNewOnesGetFreeIdentifiers() {
    auto p = program(prg_);
    QVERIFY(p->form->FormCreate());
    onModal(QStringLiteral("ErfassungForm"), [](QWidget* modal) {
      auto* form = static_cast<TErfassungForm*>(modal);
      answer(form, "152", QStringLiteral("eins"), QStringLiteral("20.12.2011"));
      form->BitBtn_save->click();
      form->BitBtn_Neu->click();
      answer(form, "340", QStringLiteral("zwei"), QStringLiteral("21.12.2011"));
      form->BitBtn_save->click();
      form->BitBtn_Exit->click();
    });
    p->form->BitBtn_Erfassung->click();

    onModal(QStringLiteral("Auswahlform"), [](QWidget* modal) {
      auto* selection = static_cast<TAuswahlform*>(modal);
      selection->Edit1->setText(QStringLiteral("1"));
      selection->Button1->click();
    });
    onModal(QStringLiteral("ErfassungForm"), [](QWidget* modal) {
      auto* form = static_cast<TErfassungForm*>(modal);
      QCOMPARE(form->LabelID->text(), QStringLiteral("1"));
      QCOMPARE(form->ratingGroup("F010101")->value(), QStringLiteral("1"));
      QCOMPARE(form->ratingGroup("F020517")->value(), QStringLiteral("2"));
      QCOMPARE(form->memo("F010103")->toPlainText(), QStringLiteral("eins"));
      QCOMPARE(form->DBedit_ADATUM->text(), QStringLiteral("20.12.2011"));
      form->BitBtn_Neu->click();
      QCOMPARE(form->LabelID->text(), QStringLiteral("3"));
      answer(form, "111", QString(), QString());
      form->BitBtn_save->click();
      form->BitBtn_Neu->click();
      QCOMPARE(form->LabelID->text(), QStringLiteral("4"));
      answer(form, "222", QString(), QString());
      form->BitBtn_save->click();
      form->BitBtn_Exit->click();
    });
    p->form->BitBtn_Bearbeiten->click();
    p->form->close();
    QCOMPARE(dbfRows(prg_ / "surva.osb"),
             std::string("1 2011-12-22 2011-12-20 1 5 2 'eins'\n"
                         "2 2011-12-22 2011-12-21 3 4 0 'zwei'\n"
                         "3 2011-12-22 None 1 1 1 ''\n"
                         "4 2011-12-22 None 2 2 2 ''\n"));
  }

  // What the engine reports in English reaches the user in German, saying
  // what happened and what to do, with no box of the engine's own; the
  // engine's text goes to the log. A questionnaire one workstation is
  // changing cannot be changed or deleted on another.
  void aQuestionnaireInUseElsewhereIsToldInGerman() {
    seedOneQuestionnaire();
    auto first = program(prg_);
    auto second = program(prg_);
    os::ui::Hooks before = installQtUiHooks(second->prompter);
    QVERIFY(first->form->FormCreate());
    QVERIFY(second->form->FormCreate());
    first->table.GoTop();
    first->table.Edit();

    auto chooseFirst = [](QWidget* modal) { static_cast<TAuswahlform*>(modal)->Button1->click(); };
    onModal(QStringLiteral("Auswahlform"), chooseFirst);
    onModal(QStringLiteral("ErfassungForm"), [](QWidget* modal) {
      auto* form = static_cast<TErfassungForm*>(modal);
      form->BitBtn_Edit->click();
      QVERIFY2(form->BitBtn_Exit->isEnabled(), "no edit was started");
      form->BitBtn_Exit->click();
    });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("-- Record Lock Failure")));
    second->form->BitBtn_Bearbeiten->click();
    onModal(QStringLiteral("Auswahlform"), chooseFirst);
    second->prompter.answer(true);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("-- Record Lock Failure")));
    second->form->BitBtn_loeschen->click();
    os::ui::installHooks(before);

    std::vector<std::string> texts;
    for (const auto& shown : second->prompter.shown) texts.push_back(shown.text);
    QCOMPARE(texts, (std::vector<std::string>{kQuestionnaireInUse, "Wollen Sie Bogen wirklich l\xF6schen ?",
                                              kQuestionnaireInUseNotDeleted}));
    first->table.Cancel();
    first->form->close();
    second->form->close();
    QCOMPARE(dbfRows(prg_ / "surva.osb"), std::string("1 None None 0 0 0 ''\n"));  // neither changed nor deleted
  }

  // One workstation shows questionnaire 1 for change while another deletes
  // it. "Bearbeiten" then says so instead of changing the deleted record,
  // which no list shows and the next reorganisation packs away; the answers
  // still on the form may be captured as a new questionnaire.
  void aQuestionnaireDeletedMeanwhileIsNotChanged() {
    auto first = program(prg_);
    auto second = program(prg_);
    QVERIFY(first->form->FormCreate());  // adds the question fields
    {
      VantorSurveyTable seed;
      seed.SetLocation(prg_, "surva.osb");
      seed.Open();
      seed.Insert();
      seed.SetFieldText("ID", "1");
      seed.SetFieldText("EDATUM", "01.12.2011");
      seed.SetFieldText("F010101", "1");
      seed.SetFieldText("F010103", "eins");
      seed.Post();
    }
    first->table.GoTop();
    first->form->AktualisiereAnsicht();
    QVERIFY(second->form->FormCreate());

    auto chooseFirst = [](QWidget* modal) { static_cast<TAuswahlform*>(modal)->Button1->click(); };
    onModal(QStringLiteral("Auswahlform"), chooseFirst);
    onModal(QStringLiteral("ErfassungForm"), [&](QWidget* modal) {
      auto* form = static_cast<TErfassungForm*>(modal);
      auto closeWhateverFails = qScopeGuard([form] { form->done(QDialog::Rejected); });
      QCOMPARE(form->LabelID->text(), QStringLiteral("1"));
      onModal(QStringLiteral("Auswahlform"), chooseFirst);
      first->prompter.answer(true);
      first->form->BitBtn_loeschen->click();

      second->prompter.answer(true);  // capture the answers as a new questionnaire
      form->BitBtn_Edit->click();
      QCOMPARE(second->prompter.shown.size(), size_t(1));
      QCOMPARE(second->prompter.shown[0].text,
               std::string("Der Fragebogen 1 wurde inzwischen an einem anderen Arbeitsplatz gel\xF6scht und kann "
                           "nicht mehr ge\xE4ndert werden.\r\nWollen Sie die angezeigten Antworten als neuen "
                           "Fragebogen erfassen?"));
      QVERIFY(second->prompter.shown[0].defaultButton == DefaultButton::Yes);
      QVERIFY2(!form->BitBtn_Exit->isEnabled(), "editing the new questionnaire");
      QCOMPARE(form->LabelID->text(), QStringLiteral("1"));
      QCOMPARE(form->memo("F010103")->toPlainText(), QStringLiteral("eins"));
      form->ratingGroup("F010102")->setValue(QStringLiteral("4"));
      form->memo("F010103")->setPlainText(QStringLiteral("eins, neu erfasst"));
      form->BitBtn_save->click();
      QVERIFY(form->BitBtn_Exit->isEnabled());
      form->BitBtn_Exit->click();
    });
    second->form->BitBtn_Bearbeiten->click();
    first->form->close();
    second->form->close();

    QCOMPARE(runPython("import sys, dbfread\n"
                       "t = dbfread.DBF(sys.argv[1], encoding='cp1252')\n"
                       "for r in t: print(r['ID'], r['EDATUM'], r['F010101'], r['F010102'], repr(r['F010103']))\n"
                       "for r in t.deleted: print('deleted', r['ID'], r['F010101'], r['F010102'], repr(r['F010103']))\n",
                       {(prg_ / "surva.osb").string()}),
             std::string("1 2011-12-22 1 4 'eins, neu erfasst'\n"
                         "deleted -1 1 None 'eins'\n"));
  }

  // A questionnaire that cannot be stored, the file growing past the size
  // this process may write or the disk being full: the user reads why in
  // German, a full disk named as such, and the form keeps the answers, which
  // a second try stores once there is room; nothing of the failed try is
  // left in the table.
  void aQuestionnaireThatCannotBeStoredKeepsItsAnswers() {
    const struct {
      const char* what;
      bool diskFull;
      const char* told;
    } cases[] = {
        {"a file-size limit", false, kQuestionnaireNotStored},
        {"a full disk", true, kQuestionnaireNotStoredDiskFull},
    };
    for (const auto& c : cases) {
      qInfo() << c.what;
      auto p = program(prg_);
      QVERIFY(p->form->FormCreate());
      const rlim_t full = rlim_t(fs::file_size(prg_ / "surva.osb"));
      onModal(QStringLiteral("ErfassungForm"), [&](QWidget* modal) {
        auto* form = static_cast<TErfassungForm*>(modal);
        auto closeWhateverFails = qScopeGuard([form] { form->done(QDialog::Rejected); });
        answer(form, "152", QStringLiteral("voll"), QStringLiteral("20.12.2011"));
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        if (c.diskFull) {
          mxe7_test::fillDiskAfter(prg_, 0);
        } else {
          signal(SIGXFSZ, SIG_IGN);
          const rlimit limited{full, before.rlim_max};
          QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        form->BitBtn_save->click();
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);
        mxe7_test::emptyDisk();
        QCOMPARE(p->prompter.shown.size(), size_t(1));
        QCOMPARE(p->prompter.shown.back().text, std::string(c.told));
        QVERIFY2(!form->BitBtn_Exit->isEnabled(), "the questionnaire is still being edited");
        QCOMPARE(form->ratingGroup("F010101")->value(), QStringLiteral("1"));
        QCOMPARE(form->ratingGroup("F020517")->value(), QStringLiteral("2"));
        QCOMPARE(form->memo("F010103")->toPlainText(), QStringLiteral("voll"));
        // The header's record count is the commit mark: no record was added.
        QCOMPARE(runPython("import sys\nprint(int.from_bytes(open(sys.argv[1], 'rb').read()[4:8], 'little'))\n",
                           {(prg_ / "surva.osb").string()}),
                 std::string("0\n"));
        form->BitBtn_save->click();
        QCOMPARE(p->prompter.shown.size(), size_t(1));
        QVERIFY(form->BitBtn_Exit->isEnabled());
        form->BitBtn_Exit->click();
      });
      p->form->BitBtn_Erfassung->click();
      p->form->close();
      p.reset();
      QCOMPARE(dbfRows(prg_ / "surva.osb"), std::string("1 2011-12-22 2011-12-20 1 5 2 'voll'\n"));
      fs::remove(prg_ / "surva.osb");
      fs::remove(prg_ / "surva.cdx");
      createQuestionnaireTable(prg_ / "surva.osb");
    }
  }

  // A reorganisation whose rebuild or pack cannot put its new files in
  // place (the renames fail) is told in German as a failed reorganisation,
  // not as a table in use elsewhere; afterwards the program works on every
  // questionnaire, its index rebuilt where the failed pack left it damaged.
  void aReorganisationThatFailsIsToldAndTheTableStaysUsable() {
    // The renames of the reorganisation: the rebuilt index, then the pack's
    // note, its table and its rebuilt index.
    const struct {
      const char* what;
      int rename;
    } cases[] = {{"the rebuild", 1}, {"the pack", 4}};
    for (const auto& c : cases) {
      qInfo() << c.what;
      auto p = program(prg_);
      QVERIFY(p->form->FormCreate());
      {
        VantorSurveyTable seed;
        seed.SetLocation(prg_, "surva.osb");
        seed.Open();
        for (const char* id : {"1", "2", "3"}) {
          seed.Insert();
          seed.SetFieldText("ID", id);
          seed.SetFieldText("F010101", id);
          seed.Post();
        }
      }
      p->table.GoTop();
      p->form->AktualisiereAnsicht();
      onModal(QStringLiteral("Auswahlform"), [](QWidget* modal) {
        auto* selection = static_cast<TAuswahlform*>(modal);
        selection->Edit1->setText(QStringLiteral("2"));
        selection->Button1->click();
      });
      p->prompter.answer(true);
      p->form->BitBtn_loeschen->click();
      p->prompter.shown.clear();

      mxe7_test::failCalls(mxe7_test::Call::Rename, c.rename);
      p->form->BitBtn_Reorganisation->click();
      mxe7_test::stopFailing(mxe7_test::Call::Rename);
      QVERIFY2(!p->prompter.shown.empty(), c.what);
      QCOMPARE(p->prompter.shown.front().text, std::string(kReorganisationFailed));
      QCOMPARE(p->prompter.shown.size(), size_t(1));
      QVERIFY(p->table.Active());
      std::string ids;
      for (p->table.First(); !p->table.Eof(); p->table.Next()) ids += p->table.FieldText("ID") + ",";
      QCOMPARE(ids, std::string("1,3,"));
      QVERIFY(p->table.Seek("3"));
      QCOMPARE(p->table.FieldText("F010101"), std::string("3"));
      p->form->close();
      p.reset();
      fs::remove(prg_ / "surva.osb");
      fs::remove(prg_ / "surva.cdx");
      createQuestionnaireTable(prg_ / "surva.osb");
    }
  }

  // A table that cannot be opened at start.
  void anUnusableTableIsToldInGerman() {
    os::writeFileReplacing(prg_ / "surva.osb", "kein Tabellenkopf");
    auto p = program(prg_);
    os::ui::Hooks before = installQtUiHooks(p->prompter);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("surva.osb .* -- .+")));
    QVERIFY(p->form->FormCreate());
    os::ui::installHooks(before);
    QCOMPARE(p->prompter.shown.size(), size_t(1));
    QCOMPARE(p->prompter.shown[0].text, std::string(kTableNotOpened));
    QVERIFY(!p->form->BitBtn_Erfassung->isEnabled());
  }

  // Another program holds the questionnaire table's file lock past the lock
  // time-out. Every command that meets it tells the user in German what
  // happened and what to do, the engine's English only in the log, with no
  // box of the engine's own, and the form it came from stays as it was; a
  // new questionnaire being typed keeps its answers on the form and is
  // stored once the lock is gone.
  void underAnotherProgramsLockEveryMessageIsGermanAndTheAnswersStay() {
    BesideAnotherProgram installation(*this);
    TableLockHolder& otherProgram = installation.otherProgram;
    Program* p = installation.p.get();
    QVERIFY(p->form->FormCreate());

    bool captured = false;
    onModal(QStringLiteral("ErfassungForm"), [&](QWidget* modal) {
      auto* form = static_cast<TErfassungForm*>(modal);
      auto closeWhateverFails = qScopeGuard([form] { form->done(QDialog::Rejected); });
      answer(form, "152", QStringLiteral("gesperrt"), QStringLiteral("20.12.2011"));
      QVERIFY(otherProgram.lock());
      QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("-- Unable to go to the last record")));
      form->BitBtn_save->click();
      QVERIFY2(!form->BitBtn_Exit->isEnabled(), "the questionnaire is still being edited");
      QCOMPARE(form->ratingGroup("F010101")->value(), QStringLiteral("1"));
      QCOMPARE(form->memo("F010103")->toPlainText(), QStringLiteral("gesperrt"));
      QVERIFY(otherProgram.unlock());
      form->BitBtn_save->click();
      QVERIFY(form->BitBtn_Exit->isEnabled());
      // "Neu" must read the highest identifier; the form stays as it was.
      QVERIFY(otherProgram.lock());
      form->BitBtn_Neu->click();
      QCOMPARE(form->LabelID->text(), QStringLiteral("2"));
      QVERIFY(form->BitBtn_Exit->isEnabled());
      QVERIFY(otherProgram.unlock());
      captured = true;
      form->BitBtn_Exit->click();
    });
    p->form->BitBtn_Erfassung->click();
    QVERIFY2(captured, "every step on the form was taken");

    QVERIFY(otherProgram.lock());
    {
      ModalsRefused refused;
      p->form->BitBtn_Erfassung->click();
      p->form->BitBtn_Bearbeiten->click();
      p->form->BitBtn_Export->click();
      QCOMPARE(refused.names(), QStringList{QStringLiteral("AuswahlZeitraum")});  // asked before the table is read
    }
    QVERIFY(otherProgram.release());

    std::vector<std::string> texts;
    for (const auto& shown : p->prompter.shown) texts.push_back(shown.text);
    QCOMPARE(texts, std::vector<std::string>(5, kTableLockedElsewhere));
    p->form->close();
    QCOMPARE(dbfRows(prg_ / "surva.osb"),
             std::string("1 None None 0 0 0 ''\n2 2011-12-22 2011-12-20 1 5 2 'gesperrt'\n"));
  }

  // A program folder that cannot be listed (one the user may enter but not
  // read, or a process out of file descriptors) may hold the table under
  // another case: the program says it cannot go on and ends, instead of
  // starting as a portable copy whose exchange file would land in the
  // installation.
  void aProgramFolderThatCannotBeListedNeverStartsAsAPortableCopy() {
    fs::rename(prg_ / "surva.osb", prg_ / "SURVA.OSB");
    auto p = program(prg_);
    mxe7_test::failCalls(mxe7_test::Call::List, 1, -1, EACCES);
    const bool started = p->form->FormCreate();
    mxe7_test::stopFailing(mxe7_test::Call::List);
    QVERIFY(!started);
    QVERIFY(p->form->Label1->text() != QStringLiteral("Surva USB-Version"));
    QCOMPARE(p->prompter.shown.size(), size_t(1));
  }

  // A reorganisation refused because another program holds the table's
  // lock: the table cannot be opened shared again either while the lock
  // lasts, which the user is told in German, also by the next command
  // that needs the table; once the lock is gone that command opens it, and
  // the program works as before.
  void aReorganisationRefusedUnderAnotherProgramsLockLeavesTheProgramUsable() {
    BesideAnotherProgram installation(*this);
    TableLockHolder& otherProgram = installation.otherProgram;
    Program* p = installation.p.get();
    QVERIFY(p->form->FormCreate());
    QVERIFY(otherProgram.lock());
    {
      ModalsRefused refused;
      p->form->BitBtn_Reorganisation->click();
      QVERIFY(!p->table.Active());
      p->form->BitBtn_Erfassung->click();
      QVERIFY(refused.names().isEmpty());
    }
    QVERIFY(otherProgram.release());
    std::vector<std::string> texts;
    for (const auto& shown : p->prompter.shown) texts.push_back(shown.text);
    QCOMPARE(texts, (std::vector<std::string>{"Reorganisation nicht m\xF6glich, die Daten werden m\xF6glicherweise "
                                              "noch auf einem anderen Arbeitsplatz verwendet.",
                                              kTableNotReopened, kTableNotReopened}));

    onModal(QStringLiteral("ErfassungForm"), [](QWidget* modal) {
      auto* form = static_cast<TErfassungForm*>(modal);
      auto closeWhateverFails = qScopeGuard([form] { form->done(QDialog::Rejected); });
      QCOMPARE(form->LabelID->text(), QStringLiteral("2"));
      answer(form, "340", QString(), QString());
      form->BitBtn_save->click();
      QVERIFY(form->BitBtn_Exit->isEnabled());
      form->BitBtn_Exit->click();
    });
    p->form->BitBtn_Erfassung->click();
    QVERIFY(p->table.Active());
    QCOMPARE(p->prompter.shown.size(), size_t(3));
    p->form->close();
    QCOMPARE(dbfRows(prg_ / "surva.osb"), std::string("1 None None 0 0 0 ''\n2 2011-12-22 None 3 4 0 ''\n"));
  }

  void portableCopyIsCapturedThereAndImported() {
    fs::path usb = root_.parent_path() / ("surva_installation_usb_" + std::to_string(::getpid()));
    fs::remove_all(usb);
    fs::create_directories(usb);
    for (const char* library : {"libmxe7.so", "libmxecdx7.so"}) {
      fs::copy_file(fs::path(QCoreApplication::applicationDirPath().toStdString()) / library, prg_ / library);
    }
    auto central = program(prg_);
    QVERIFY(central->form->FormCreate());
    central->chosen = usb;
    central->form->BitBtn_USB->click();
    fs::path copy = usb / "Surva" / "PRG";
    QVERIFY(fs::exists(copy / "surva.conf"));
    QVERIFY(!fs::exists(copy / "surva.osb"));

    fs::path exchangeFile;
    {
      auto portable = program(copy);
      QVERIFY(portable->form->FormCreate());
      QVERIFY(!portable->form->state.ZentralVersion);
      onModal(QStringLiteral("ErfassungForm"), [](QWidget* modal) {
        auto* form = static_cast<TErfassungForm*>(modal);
        answer(form, "254", QStringLiteral("Gr\u00fc\u00dfe an Station 3"), QStringLiteral("19.12.2011"));
        form->BitBtn_save->click();
        form->BitBtn_Exit->click();
      });
      portable->form->BitBtn_Erfassung->click();
      exchangeFile = portable->form->state.mstrUSBbogenFileName;
      QCOMPARE(exchangeFile, usb / "Surva" / "22.12.2011 - 14-18-00.sur");
      portable->form->close();
    }
    DataPacket captured = loadExchangeFile(exchangeFile);

    central->chosen = exchangeFile;
    central->prompter.answer(false);  // keep the file
    central->form->BitBtn_Import->click();
    QCOMPARE(central->prompter.shown.back().text, std::string("Soll die importierte Datei gel\xF6scht werden?"));
    SurveyTable& table = central->table;
    table.GoBottom();
    QCOMPARE(table.FieldText("ID"), std::string("1"));
    QCOMPARE(table.FieldText("EDATUM"), std::string("22.12.2011"));
    QCOMPARE(table.FieldText("ADATUM"), std::string("19.12.2011"));
    for (const char* field : {"F010101", "F010102", "F010103", "F020517"}) {
      QCOMPARE(table.FieldText(field), captured.records[0].value(size_t(captured.fieldIndex(field))).value_or(""));
    }
    QVERIFY(central->form->BitBtn_Bearbeiten->isEnabled());
    central->form->close();
    fs::remove_all(usb);
  }
};

}  // namespace surva

QTEST_MAIN(surva::InstallationTest)
#include "installation_test.moc"
