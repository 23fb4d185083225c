#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <tuple>

#include "os/clock.h"
#include "os/endian.h"
#include "ui/scripted_prompter.h"
#include "widgets/bold_caption_style.h"
#include "widgets/date_edit.h"
#include "widgets/file_dialogs.h"
#include "widgets/form_font_files.h"
#include "widgets/german_translations.h"
#include "widgets/qt_prompter.h"
#include "widgets/qt_text.h"
#include "widgets/qt_ui_hooks.h"
#include "widgets/windows_line_metrics.h"

namespace surva {

class WidgetsTest : public QObject {
  Q_OBJECT

  // Qt's file dialogs keep their column widths in the user's Qt settings
  // and take them up again: the tests start from none.
  QTemporaryDir qtSettings_;

 private slots:
  void initTestCase() {
    QVERIFY(qtSettings_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(qtSettings_.path()));
  }

  void dateEditReadsTheProgramsForm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");  // invalid: no date
    QTest::newRow("full") << "22.12.2011" << QDate(2011, 12, 22);
    QTest::newRow("short") << "1.2.2011" << QDate(2011, 2, 1);
    QTest::newRow("blanks") << " 01.02.2011 " << QDate(2011, 2, 1);
    QTest::newRow("leap day") << "29.02.2012" << QDate(2012, 2, 29);
    QTest::newRow("no leap day") << "29.02.2011" << QDate();
    QTest::newRow("month 13") << "01.13.2011" << QDate();
    QTest::newRow("two-digit year") << "01.02.11" << QDate();
    QTest::newRow("other form") << "2011-02-01" << QDate();
    QTest::newRow("empty") << "" << QDate();
  }
  void dateEditReadsTheProgramsForm() {
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    std::optional<QDate> date = DateEdit::parse(text);
    QCOMPARE(date.has_value(), expected.isValid());
    if (date) QCOMPARE(*date, expected);
  }

  void dateEditCanBeEmptiedAndShowsGermanDates() {
    DateEdit edit;
    QSignalSpy changed(&edit, &DateEdit::dateChanged);
    edit.setDate(QDate(2011, 1, 1));
    QCOMPARE(edit.text(), QStringLiteral("01.01.2011"));
    edit.setDate(std::nullopt);
    QVERIFY(!edit.date());
    QCOMPARE(edit.text(), QString());
    QCOMPARE(changed.count(), 2);
    QTest::keyClicks(edit.lineEdit(), QStringLiteral("31.12.2011x"));
    QCOMPARE(edit.text(), QStringLiteral("31.12.2011"));  // ten characters at most
  }

  // The calendar opens whole on the field's screen, the field left in
  // sight: below the field, above it near the lower edge, moved left near
  // the right edge.
  void dateEditCalendarStaysOnTheScreen_data() {
    QTest::addColumn<bool>("nearBottom");
    QTest::addColumn<bool>("nearRight");
    QTest::newRow("top left") << false << false;
    QTest::newRow("lower edge") << true << false;
    QTest::newRow("right edge") << false << true;
    QTest::newRow("lower right corner") << true << true;
  }
  void dateEditCalendarStaysOnTheScreen() {
    QFETCH(bool, nearBottom);
    QFETCH(bool, nearRight);
    DateEdit edit;
    edit.resize(120, 24);
    const QRect available = edit.screen()->availableGeometry();
    edit.move(nearRight ? available.right() - 130 : available.left() + 10,
              nearBottom ? available.bottom() - 30 : available.top() + 10);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const QRect field(edit.mapToGlobal(QPoint(0, 0)), edit.size());
    QRect popup;
    QTimer::singleShot(0, [&] {
      if (QWidget* shown = QApplication::activePopupWidget()) {
        popup = shown->frameGeometry();
        shown->close();
      }
    });
    edit.findChild<QToolButton*>()->click();
    QVERIFY(popup.isValid());
    QVERIFY2(available.contains(popup), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(popup.x()).arg(popup.y())
                                                        .arg(popup.width()).arg(popup.height())));
    QVERIFY(!popup.intersects(field));
    QCOMPARE(popup.top() == field.bottom() + 1, !nearBottom);
    QCOMPARE(popup.bottom() + 1 == field.top(), nearBottom);
    QCOMPARE(popup.left() == field.left(), !nearRight);
  }

  void todayFollowsTheProgramsClock() {
    os::setClockForTesting([] { return os::LocalDateTime{2011, 12, 22, 14, 18, 0, 0}; });
    QCOMPARE(DateEdit::today(), QDate(2011, 12, 22));
    os::setClockForTesting({});
  }

  void textsCrossTheQtBoundaryAsCp1252() {
    QCOMPARE(qt("Fragebogen l\xF6schen \x80"), QStringLiteral("Fragebogen l\u00f6schen \u20ac"));
    QCOMPARE(ansi(QStringLiteral("Gr\u00fc\u00dfe \u20ac \u4e2d")), std::string("Gr\xFC\xDF" "e \x80 ?"));
  }

  void libraryHooksReachTheProgram() {
    ScriptedPrompter prompter;
    os::ui::Hooks before = installQtUiHooks(prompter);
    os::ui::showMessage("Vantor", "Tabelle ge\xF6" "ffnet");
    QCOMPARE(prompter.shown.size(), size_t(1));
    QCOMPARE(prompter.shown[0].text, std::string("Tabelle ge\xF6" "ffnet"));

    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    os::ui::putPicture(std::string_view(bmp.constData() + 14, size_t(bmp.size() - 14)));
    QImage pasted = QApplication::clipboard()->image();
    QCOMPARE(pasted.size(), QSize(3, 2));
    QCOMPARE(QColor(pasted.pixel(2, 1)), QColor(10, 200, 30));

    QVERIFY(!os::ui::isWindow(&prompter));
    QTimer::singleShot(0, [] { os::ui::requestQuit(); });
    // A watchdog owned by this scope: a single-shot timer without an owner
    // would fire in a later test's event loop once this one has returned.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);
    QVERIFY(QCoreApplication::exec() == 0);
    os::ui::installHooks(before);
  }

  // A box shown while the main form is not up yet (a portable copy's
  // warnings at start) stands in the middle of the screen, not over the
  // corner where the unshown form lies; Enter takes the button the program
  // chose as the default.
  void messageBoxesBeforeTheMainFormAreCentred() {
    QWidget mainForm;
    mainForm.setFixedSize(460, 224);
    QtPrompter prompter;
    prompter.setParent(&mainForm);
    QPoint boxCentre;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      boxCentre = box->frameGeometry().center();
      QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(!prompter.ask(MessageKind::Question, "L\xF6schen", "Sollen diese gel\xF6scht werden?", DefaultButton::No));
    QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((boxCentre - screenCentre).manhattanLength() <= 4,
             qPrintable(QStringLiteral("box at %1,%2").arg(boxCentre.x()).arg(boxCentre.y())));
  }

  // A bold caption in the form font has strokes twice as wide as a regular
  // one (the face's own bold strokes are as thin as its regular ones).
  void boldCaptionsLookBold() {
    installBoldCaptionStyle(*qApp);
    QVERIFY(installFormFontFiles());
    auto strokeWidth = [](bool bold) {
      QLabel label(QStringLiteral("l"));
      QFont font(kFormFontFamily, 8);
      font.setBold(bold);
      label.setFont(font);
      label.setStyleSheet(QStringLiteral("color: black; background: white;"));
      label.resize(20, 20);
      QImage picture = label.grab().toImage();
      double ink = 0;
      int rows = 0;
      for (int y = 0; y < picture.height(); ++y) {
        double row = 0;
        for (int x = 0; x < picture.width(); ++x) row += (255 - qGray(picture.pixel(x, y))) / 255.0;
        if (row > 0.1) {
          ink += row;
          ++rows;
        }
      }
      return rows == 0 ? 0.0 : ink / rows;
    };
    const double regular = strokeWidth(false), bold = strokeWidth(true);
    QVERIFY2(regular > 0.5 && bold >= 1.8 * regular, qPrintable(QStringLiteral("%1 %2").arg(regular).arg(bold)));
  }

  // The font file is read from outside the program: tables that are missing,
  // cut short or placed past the end leave the face as it was.
  void damagedFacesKeepTheirMetrics() {
    auto sfnt = [](uint16_t tables, std::initializer_list<std::tuple<const char*, uint32_t, uint32_t>> records,
                   int size) {
      QByteArray face(size, '\0');
      auto* bytes = reinterpret_cast<uint8_t*>(face.data());
      os::store_be16(bytes + 4, tables);
      uint32_t at = 12;
      for (const auto& [tag, offset, length] : records) {
        std::memcpy(bytes + at, tag, 4);
        os::store_be32(bytes + at + 8, offset);
        os::store_be32(bytes + at + 12, length);
        at += 16;
      }
      return face;
    };
    const QByteArray faces[] = {
        QByteArray(),
        QByteArray(11, '\0'),
        sfnt(60000, {}, 64),                                                     // records past the end
        sfnt(2, {{"head", 44, 54}, {"OS/2", 100, 78}}, 150),                     // OS/2 past the end
        sfnt(2, {{"head", 44, 54}, {"OS/2", 0xFFFFFFF0u, 78}}, 200),             // offset + length wraps
        sfnt(2, {{"head", 44, 20}, {"OS/2", 100, 78}}, 200),                     // head cut short
        sfnt(3, {{"head", 60, 54}, {"OS/2", 114, 78}, {"EBLC", 192, 8}}, 200),  // no unitsPerEm
    };
    for (const QByteArray& face : faces) QCOMPARE(withWindowsLineMetrics(face), face);
  }

  // Qt's own texts come from the distribution's German translations: the
  // file dialogs the program shows and the XML reader's errors, which an
  // import passes on to the user.
  // The file and folder dialogs list dates and sizes in the program's German,
  // whatever language the system runs in (here the C locale's), in columns
  // wide enough for them and for their German titles.
  void fileDialogsShowGermanDatesAndSizes() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));  // as the main form does at start
    auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    QTemporaryDir folder;
    auto modifiedAt = [&](const QString& name, const QDateTime& when) {
      const timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
      return ::utimensat(AT_FDCWD, QFile::encodeName(folder.filePath(name)).constData(), times, 0) == 0;
    };
    const QString exchangeFile = QStringLiteral("22.12.2011 - 14-18-00.sur");
    QFile file(folder.filePath(exchangeFile));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1536, 'x'));
    file.close();
    QVERIFY(modifiedAt(exchangeFile, QDateTime(QDate(2011, 12, 15), QTime(14, 18))));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Auswertung")));
    QVERIFY(modifiedAt(QStringLiteral("Auswertung"), QDateTime(QDate(2011, 3, 1), QTime(9, 5))));
    const QString export_ = QStringLiteral("Surva Export - 22.12.2011.csv");
    QFile large(folder.filePath(export_));
    QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(1048000));
    large.close();
    QVERIFY(modifiedAt(export_, QDateTime(QDate(2011, 12, 28), QTime(23, 58))));

    std::unique_ptr<QFileDialog> dialog = newFileDialog(QString(), folder.path().toStdString());
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(view);
    QAbstractItemModel* rows = view->model();
    QTRY_COMPARE(rows->rowCount(view->rootIndex()), 3);  // listed as the folder is read
    QStringList shown;
    for (int row = 0; row < 3; ++row) {
      QModelIndex name = rows->index(row, 0, view->rootIndex());
      shown << name.data().toString() + QStringLiteral(" | ") + name.siblingAtColumn(1).data().toString() +
                   QStringLiteral(" | ") + name.siblingAtColumn(3).data().toString();
    }
    shown.sort();
    QCOMPARE(shown, (QStringList{QStringLiteral("22.12.2011 - 14-18-00.sur | 1,50 KiB | 15.12.2011 14:18"),
                                 QStringLiteral("Auswertung |  | 01.03.2011 09:05"),
                                 QStringLiteral("Surva Export - 22.12.2011.csv | 1.023,44 KiB | 28.12.2011 23:58")}));
    QHeaderView* header = view->header();
    view->doItemsLayout();  // the rows as they are listed, measured below
    for (int column = 0; column < header->count(); ++column) {
      // Sizes and dates as listed, every title.
      const int texts = column == 1 || column == 3 ? static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column) : 0;
      const int need = std::max(texts, header->sectionSizeHint(column));
      QVERIFY2(header->sectionSize(column) >= need, qPrintable(QStringLiteral("column %1: needs %2, has %3")
                                                                  .arg(column)
                                                                  .arg(need)
                                                                  .arg(header->sectionSize(column))));
    }
  }

  // Accepted as they open, the dialogs give the folder they start in, the
  // file picked there, and the name proposed for saving.
  void fileDialogsGiveWhatIsAccepted() {
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    QFile(folder.filePath(QStringLiteral("alt.sur"))).open(QIODevice::WriteOnly);
    auto acceptWhenOpen = [](const QString& pick = QString()) {
      QTimer::singleShot(0, [pick] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        if (!pick.isEmpty()) dialog->selectFile(pick);
        QMetaObject::invokeMethod(dialog, "accept");
      });
    };
    acceptWhenOpen();
    QCOMPARE(chooseFolder(QStringLiteral("Ziel"), root), std::optional(root));
    acceptWhenOpen(QStringLiteral("alt.sur"));
    QCOMPARE(chooseOpenFile(root, QStringLiteral("Surva Import Datei (*.sur)")), std::optional(root / "alt.sur"));
    acceptWhenOpen();
    QCOMPARE(chooseSaveFile(root, QStringLiteral("CSV-Datei (*.csv)"), QStringLiteral("Surva Export.csv")),
             std::optional(root / "Surva Export.csv"));
  }

  void qtTextsAreGerman() {
    QVERIFY(installGermanTranslations(*qApp));
    QFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("CSV-Datei (*.csv)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QCOMPARE(dialog.labelText(QFileDialog::LookIn), QStringLiteral("Suchen in:"));
    QCOMPARE(dialog.labelText(QFileDialog::Reject), QStringLiteral("Abbrechen"));
    QXmlStreamReader xml(QByteArrayLiteral("kein XML"));
    while (!xml.atEnd()) xml.readNext();
    QVERIFY(xml.hasError());
    QCOMPARE(xml.errorString(), QCoreApplication::translate("QXmlStream", "Start tag expected."));
    QVERIFY2(xml.errorString() != QStringLiteral("Start tag expected."), qPrintable(xml.errorString()));
  }
};

}  // namespace surva

QTEST_MAIN(surva::WidgetsTest)
#include "widgets_test.moc"
