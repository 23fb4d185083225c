// What a person sees: the program's main form on a demo installation, a
// filled-in capture form, the settings form, the calendar of a date field
// near the screen's lower edge, the export's save dialog and the messages of a table another program locks, of a questionnaire not
// stored for a full disk, of an exchange file that cannot be changed and
// the question before a file is imported a second time, drawn by a real X
// server (run under xvfb-run) with the program's font and
// German texts, and saved as pictures in the build's artifacts folder (or
// the folder SURVA_ARTIFACTS names) for a look at the texts and umlauts.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <unistd.h>

#include <filesystem>
#include <set>

#include "config/config_password.h"
#include "forms/capture_form.h"
#include "forms/guarded.h"
#include "forms/main_form.h"
#include "forms/record_range_dialog.h"
#include "forms/settings_form.h"
#include "survey/table_messages.h"
#include "survey/vantor_survey_table.h"
#include "testing/questionnaire_table.h"
#include "transfer/import_messages.h"
#include "ui/scripted_prompter.h"
#include "widgets/bold_caption_style.h"
#include "widgets/file_dialogs.h"
#include "widgets/german_translations.h"
#include "widgets/qt_prompter.h"

namespace surva {

namespace fs = std::filesystem;

class ScreenshotTest : public QObject {
  Q_OBJECT

  fs::path root_;

  static fs::path artifacts() {
    QByteArray chosen = qgetenv("SURVA_ARTIFACTS");
    return chosen.isEmpty() ? fs::path(SURVA_ARTIFACTS) : fs::path(chosen.toStdString());
  }

  // Runs `action` once the modal window of that name or class is up.
  static void onModal(const char* name, std::function<void(QWidget*)> action) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, name, action] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || (modal->objectName() != QLatin1String(name) && !modal->inherits(name))) return;
      poll->stop();
      poll->deleteLater();
      action(modal);
    });
    poll->start();
  }

  // Saves the window as X shows it; false when the picture is blank.
  static bool save(QWidget* window, const QString& name) {
    return save(window->screen(), QRect(window->x(), window->y(), window->width(), window->height()), name);
  }
  // The same for an area of the screen.
  static bool save(QScreen* screen, const QRect& area, const QString& name) {
    QTest::qWait(300);  // the window manager's and the X server's drawing
    QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    QImage image = picture.toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
      for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    }
    fs::create_directories(artifacts());
    return picture.save(QString::fromStdString((artifacts() / name.toStdString()).string())) &&
           colours.size() > 8;
  }

 private slots:
  void initTestCase() {
    installGermanTranslations(*qApp);
    installBoldCaptionStyle(*qApp);
    root_ = fs::temp_directory_path() / ("surva_screenshot_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "PRG");
    for (const char* name : {"surva.conf", "survau.conf"}) {
      TOSLini::CreateFromFile(fs::path(SURVA_DEMO_DIR) / name, "")
          .Save(stEncryptedText, kLegacyConfigPassword, root_ / "PRG" / name);
    }
    createQuestionnaireTable(root_ / "PRG" / "surva.osb");
  }
  void cleanupTestCase() { fs::remove_all(root_); }

  void formsTheExportDialogAndMessages() {
    ScriptedPrompter prompter;
    VantorSurveyTable table;
    TMainForm form({prompter, table, root_ / "PRG", root_ / "PRG" / "surva", chooseFolder, {}, chooseOpenFile,
                    chooseSaveFile});
    QVERIFY(form.FormCreate());
    QVERIFY(form.state.ZentralVersion);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(200);
    QVERIFY(save(&form, QStringLiteral("surva_main_form.png")));

    bool captured = false;
    QTimer::singleShot(0, [&] {
      auto* capture = qobject_cast<QWidget*>(QApplication::activeModalWidget());
      QVERIFY(capture);
      auto* erfassung = static_cast<TErfassungForm*>(capture);
      const char* ratings[][2] = {{"F010101", "1"}, {"F010102", "2"}, {"F010103", "1"}, {"F020501", "3"},
                                  {"F020502", "2"}, {"F020503", "5"}, {"F020517", "1"}};
      for (const auto& [id, value] : ratings) {
        if (RatingGroup* group = erfassung->ratingGroup(id)) group->setValue(QString::fromLatin1(value));
      }
      if (QPlainTextEdit* memo = erfassung->memo("F010104")) {
        memo->setPlainText(QStringLiteral("Sehr freundlicher Empfang, aber die Wartezeit war zu lang. Gr\u00fc\u00dfe!"));
      }
      erfassung->DBedit_ADATUM->setText(QStringLiteral("20.12.2011"));
      QVERIFY(QTest::qWaitForWindowExposed(erfassung));
      QTest::qWait(200);
      captured = save(erfassung, QStringLiteral("surva_capture_form.png"));
      erfassung->BitBtn_save->click();
      erfassung->BitBtn_Exit->click();
    });
    form.BitBtn_Erfassung->click();
    QVERIFY(captured);

    bool settingsShown = false;
    onModal("EinstellungenForm", [&](QWidget* modal) {
      settingsShown = save(modal, QStringLiteral("surva_settings_form.png"));
      static_cast<TEinstellungenForm*>(modal)->BitBtn_Exit->click();
    });
    form.BitBtn_Einstellungen->click();
    QVERIFY(settingsShown);

    // The export's range dialog at the screen's lower edge, a period chosen:
    // the calendar of its last date field opens above the field, whole on
    // the screen. Cancelled.
    bool calendarShown = false;
    onModal("AuswahlZeitraum", [&](QWidget* modal) {
      auto* range = static_cast<TAuswahlZeitraum*>(modal);
      const QRect available = range->screen()->availableGeometry();
      range->move(range->x(), available.bottom() + 1 - range->frameGeometry().height());
      range->ComboBox_Auswahl->setCurrentIndex(1);
      range->Edit_vom->setDate(QDate(2011, 1, 1));
      range->Edit_bis->setDate(QDate(2011, 12, 31));
      QTimer::singleShot(300, [&, range, available] {
        QWidget* calendar = QApplication::activePopupWidget();
        if (!calendar) return;
        const QRect shown = calendar->frameGeometry();
        const QRect field(range->Edit_bis->mapToGlobal(QPoint(0, 0)), range->Edit_bis->size());
        calendarShown = available.contains(shown) && !shown.intersects(field) &&
                        save(range->screen(), range->frameGeometry().united(shown),
                             QStringLiteral("surva_calendar_lower_edge.png"));
        calendar->close();
      });
      range->Edit_bis->findChild<QToolButton*>()->click();
      range->reject();
    });
    form.BitBtn_Export->click();
    QVERIFY(calendarShown);

    // The export's save dialog, as the program opens it, over a folder with
    // an earlier export (its German size and date in their columns); cancelled.
    fs::create_directories(root_ / "DatenExport");
    {
      QFile earlier(QString::fromStdString((root_ / "DatenExport" / "Surva Export - 01.12.2011.csv").string()));
      QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.resize(1536000));
    }
    bool dialogShown = false;
    onModal("AuswahlZeitraum",
            [](QWidget* modal) { static_cast<TAuswahlZeitraum*>(modal)->BitBtn_ok->click(); });
    onModal("QFileDialog", [&](QWidget* modal) {
      dialogShown = save(modal, QStringLiteral("surva_export_dialog.png"));
      static_cast<QDialog*>(modal)->reject();
    });
    form.BitBtn_Export->click();
    QVERIFY(dialogShown);

    // The message boxes as the program's prompter shows them over the main
    // form: a table another program locks, one that cannot be opened again
    // after a reorganisation, a failed step, a questionnaire not stored for
    // a full disk, an imported exchange file that could not be deleted or
    // marked, and the questions before a file is imported again (the
    // questionnaire stored before still there, and deleted since).
    QtPrompter boxes;
    boxes.setParent(&form);
    const std::string file = "22.12.2011 - 14-18-00.sur";
    const struct {
      const char* picture;
      MessageKind kind;
      const char* caption;
      std::string text;
    } messages[] = {
        {"surva_message_table_locked.png", MessageKind::Error, "", kTableLockedElsewhere},
        {"surva_message_table_not_reopened.png", MessageKind::Error, "", kTableNotReopened},
        {"surva_message_step_failed.png", MessageKind::Error, "", kStepFailed},
        {"surva_message_not_stored_disk_full.png", MessageKind::Error, "", kQuestionnaireNotStoredDiskFull},
        {"surva_message_import_read_only.png", MessageKind::Warning, "Fragebogen Import",
         storedButFileKept(45, file, FileKept::ReadOnly, "")},
        {"surva_message_import_not_deleted.png", MessageKind::Warning, "Fragebogen Import",
         storedButFileKept(46, file, FileKept::NotDeleted, "Der Zugriff wurde verweigert.")},
        {"surva_question_import_again.png", MessageKind::Question, "Fragebogen Import",
         importAgainQuestion(45, StoredDates{"22.12.2011", "20.12.2011"})},
        {"surva_question_import_again_deleted.png", MessageKind::Question, "Fragebogen Import",
         importAgainQuestion(46, std::nullopt)},
    };
    for (const auto& message : messages) {
      bool shown = false;
      onModal("QMessageBox", [&](QWidget* modal) {
        shown = save(modal, QString::fromLatin1(message.picture));
        static_cast<QDialog*>(modal)->accept();
      });
      if (message.kind == MessageKind::Question) {
        boxes.ask(message.kind, message.caption, message.text, DefaultButton::No);
      } else {
        boxes.inform(message.kind, message.caption, message.text);
      }
      QVERIFY2(shown, message.picture);
    }
    form.close();
  }
};

}  // namespace surva

QTEST_MAIN(surva::ScreenshotTest)
#include "screenshot_test.moc"
