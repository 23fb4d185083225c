/*
 * Builds the start window with one button per command and, in FormCreate, decides whether the
 * program runs as a central installation on the shared table or as a portable copy working on
 * exchange files in the installation root. Every button handler except Beenden runs through
 * runGuarded, so an exception becomes an error message and the window stays open. The commands
 * share the SurvaState member: the table, both configuration files, the paths and the mode.
 * FormCreate must run before any command, since it fills the paths, loads the configuration and
 * creates the questionnaire that later steps use. The capture form and its record are built on
 * first use and kept until the window closes.
 */
#include "forms/main_form.h"

#include <QCloseEvent>
#include <QLocale>
#include <QPainter>

#include "files/install_paths.h"
#include "files/portable_copy.h"
#include "forms/capture_form.h"
#include "forms/caption_fit.h"
#include "forms/form_style.h"
#include "forms/guarded.h"
#include "forms/record_range_dialog.h"
#include "forms/selection_dialog.h"
#include "forms/settings_form.h"
#include "os/code_page.h"
#include "os/file.h"
#include "os/folder_listings.h"
#include "os/ini_file.h"
#include "schema/schema_update.h"
#include "survey/exchange_capture_record.h"
#include "survey/table_capture_record.h"
#include "survey/table_messages.h"
#include "transfer/csv_export.h"
#include "transfer/exchange_import.h"
#include "ui/user_error.h"
#include "widgets/qt_text.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

// The form's picture: a questionnaire sheet with ticked boxes.
QPixmap questionnairePicture() {
  // The pixmap has exactly the size of Image1's geometry (198 by 87), so it is shown unscaled.
  QPixmap picture(198, 87);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(90, 90, 90), 1.5));
  painter.setBrush(Qt::white);
  // The sheet sits on the right of the picture, from x 128 to 186; the title text fills the area
  // to its left, up to x 122.
  painter.drawRoundedRect(QRectF(128, 4, 58, 78), 4, 4);
  // Four rows 16 pixels apart, starting at y 14: rows at 14, 30, 46 and 62, each a box followed by
  // a grey line standing for a question.
  for (int row = 0; row < 4; ++row) {
    double y = 14 + row * 16;
    painter.setPen(QPen(QColor(0, 0, 128), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(135, y, 9, 9));
    painter.setPen(QPen(QColor(160, 160, 160), 2));
    painter.drawLine(QPointF(150, y + 4.5), QPointF(180, y + 4.5));
    // The third row (row 2) stays unticked, so the sheet shows three ticked boxes and one empty
    // one.
    if (row != 2) {
      painter.setPen(QPen(QColor(0, 140, 60), 2));
      // The tick is two strokes: a short one down into the box's lower part, then a long one up
      // past the box's top edge (y - 1).
      painter.drawLine(QPointF(136.5, y + 4.5), QPointF(139.5, y + 8));
      painter.drawLine(QPointF(139.5, y + 8), QPointF(146, y - 1));
    }
  }
  QFont title = formFont(true, 16);
  painter.setFont(title);
  painter.setPen(QColor(0, 0, 128));
  painter.drawText(QRectF(0, 20, 122, 40), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Surva"));
  return picture;
}

// Shown by loadConfiguration when no surva.conf of any case is in the program folder, right before
// start-up ends.
const char kMissingConfiguration[] = "Die Konfigurationsdatei wurde nicht gefunden.\n\rDas Programm wird beendet.";

}  // namespace

TMainForm::TMainForm(Services services, QWidget* parent)
    : QWidget(parent), state(services.prompter, services.table), services_(std::move(services)) {
  // Read from services_, since services itself has been moved from by now.
  state.settings = services_.settings;
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Surva"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(formFont());
  setFixedSize(460, 224);

  Label1 = new QLabel(QStringLiteral("Surva Zentral-Version"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(formFont(true, 10));
  Label1->setGeometry(12, 4, 240, 20);
  Label2 = new QLabel(QStringLiteral("V 2.0 / 22.12.2011"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(12, 26, 200, 16);
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(257, 2, 198, 87);
  Image1->setPixmap(questionnairePicture());

  // In tab order.
  BitBtn_Erfassung = makeButton(this, "BitBtn_Erfassung", QStringLiteral("Fragebogen Erfassung"), 8, 110, 145, 25);
  BitBtn_Bearbeiten = makeButton(this, "BitBtn_Bearbeiten", QStringLiteral("Fragebogen \u00c4nderung"), 8, 138, 145, 25);
  BitBtn_Import = makeButton(this, "BitBtn_Import", QStringLiteral("Fragebogen importieren"), 8, 166, 145, 25);
  BitBtn_loeschen = makeButton(this, "BitBtn_loeschen", QStringLiteral("Fragebogen l\u00f6schen"), 8, 194, 145, 25);
  BitBtn_USB = makeButton(this, "BitBtn_USB", QStringLiteral("USB-Version erzeugen"), 160, 110, 145, 25);
  BitBtn_Export = makeButton(this, "BitBtn_Export", QStringLiteral("Daten exportieren"), 159, 138, 145, 25);
  BitBtn_Auswertung = makeButton(this, "BitBtn_Auswertung", QStringLiteral("Auswertung"), 159, 166, 145, 25);
  BitBtn_Einstellungen =
      makeButton(this, "BitBtn_Einstellungen", QStringLiteral("Programmeinstellungen"), 311, 110, 145, 25);
  BitBtn_Reorganisation =
      makeButton(this, "BitBtn_Reorganisation", QStringLiteral("Reorganisation"), 311, 138, 145, 25);
  BitBtn_Ende = makeButton(this, "BitBtn_Ende", QStringLiteral("Beenden"), 310, 194, 145, 25);
  BitBtn_Ende->setStyleSheet(QStringLiteral("color: red;"));

  // guarded turns a member handler into a slot that runs it inside runGuarded, so an exception
  // thrown by a command becomes a message through the prompter instead of leaving the slot. The
  // boolean result is dropped, as nothing follows the handler in the slot.
  auto guarded = [this](void (TMainForm::*handler)()) {
    return [this, handler] { runGuarded(state.prompter, [this, handler] { (this->*handler)(); }); };
  };
  connect(BitBtn_Erfassung, &QPushButton::clicked, this, guarded(&TMainForm::BtnNeuClick));
  connect(BitBtn_Bearbeiten, &QPushButton::clicked, this, guarded(&TMainForm::BtnEditClick));
  connect(BitBtn_loeschen, &QPushButton::clicked, this, guarded(&TMainForm::BitBtn_loeschenClick));
  connect(BitBtn_USB, &QPushButton::clicked, this, guarded(&TMainForm::BitBtn_USBClick));
  connect(BitBtn_Import, &QPushButton::clicked, this, guarded(&TMainForm::BitBtn_ImportClick));
  // Export and Auswertung share one handler that takes a flag, so they get their own lambdas;
  // guarded takes only handlers without arguments.
  connect(BitBtn_Export, &QPushButton::clicked, this,
          [this] { runGuarded(state.prompter, [this] { BitBtn_ExportClick(false); }); });
  connect(BitBtn_Auswertung, &QPushButton::clicked, this,
          [this] { runGuarded(state.prompter, [this] { BitBtn_ExportClick(true); }); });
  connect(BitBtn_Einstellungen, &QPushButton::clicked, this, guarded(&TMainForm::BtnSettingsClick));
  connect(BitBtn_Reorganisation, &QPushButton::clicked, this, guarded(&TMainForm::BitBtn_ReorganisationClick));
  // Beenden closes the window directly; closeEvent then closes the table and releases the capture
  // form.
  connect(BitBtn_Ende, &QPushButton::clicked, this, &QWidget::close);

  // Created once as a child and kept, so its choice and dates carry over from one export or
  // evaluation to the next.
  range_ = new TAuswahlZeitraum(state.prompter, this);
  growToFitCaptions(this);
}

TMainForm::~TMainForm() = default;

bool TMainForm::FormCreate() {
  // Cleared so that no file name remembered before survives start-up; ZaehleUsbBoegen fills it
  // again for a portable copy.
  state.mstrUSBbogenFileName.clear();
  // German formats from here on: dates as 22.12.2011, the decimal comma.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // The os layer gets the separators that match the German locale set just above.
  os::setIntlSettings({",", "."});
  state.mAppPath = services_.programFolder;
  // The portable copy's exchange files and the export and evaluation folders all lie under this
  // root, not in the program folder.
  state.mRootPath = installationRoot(state.mAppPath);
  // Without a configuration nothing else can start; loadConfiguration has already told the user
  // why.
  if (!loadConfiguration()) return false;
  // The questionnaire is built from both configuration files, so it can only be created once
  // loadConfiguration has succeeded.
  questionnaire_ = std::make_unique<Questionnaire>(state.SurvaINI, state.UserINI);

  // A program folder that cannot be listed may hold the table under another
  // case: the program says so and ends instead of starting as a portable copy.
  std::optional<fs::path> tableFile;
  // The search runs guarded on its own, so a listing failure is shown and ends start-up rather
  // than being taken as a missing table.
  if (!runGuarded(state.prompter, [&] { tableFile = os::findFileIgnoringCase(state.mAppPath, "surva.osb"); }))
    return false;
  // Both conditions are needed: a table file without the configuration's permission, or permission
  // without a table file, starts a portable copy.
  if (tableFile && questionnaire_->centralInstallationAllowed()) {
    // A central installation whose table cannot be used must not capture
    // anything: the portable copy's exchange file would land in its root.
    if (!openTable()) keepOnlyEnd();
  } else {
    startPortableCopy();
  }
  return true;
}

// Both files are looked up case-insensitively in the program folder; surva.conf is required, while
// for the user file the name survau.conf in the program folder is used when no file of any case is
// found.
bool TMainForm::loadConfiguration() {
  std::optional<fs::path> survaConf;
  fs::path userConf;
  if (!runGuarded(state.prompter, [&] {
        survaConf = os::findFileIgnoringCase(state.mAppPath, "surva.conf");
        userConf = os::findFileIgnoringCase(state.mAppPath, "survau.conf").value_or(state.mAppPath / "survau.conf");
      }))
    return false;
  if (!survaConf) {
    state.prompter.inform(MessageKind::Information, "", kMissingConfiguration);
    return false;
  }
  // A configuration that cannot be read must stop the program: run on its
  // defaults, the migration would move stored answers a second time.
  return runGuarded(state.prompter, [&] {
    // Both files are read with the password from the settings; if either read throws, runGuarded
    // reports it and start-up ends.
    state.SurvaINI = TOSLini::CreateFromFile(*survaConf, state.settings.password);
    state.UserINI = TOSLini::CreateFromFile(userConf, state.settings.password);
  });
}

// Opens the central table, brings its schema up to date and sets the ID order; any failure is
// reported by runGuarded and returns false, after which FormCreate leaves only Beenden enabled.
bool TMainForm::openTable() {
  return runGuarded(state.prompter, [this] {
    // FormCreate calls this only after the same search found the table, so the optional is taken
    // without a check.
    fs::path tableFile = *os::findFileIgnoringCase(state.mAppPath, "surva.osb");
    state.table.SetLocation(state.mAppPath, tableFile.filename().string());
    // A failing Open is passed through explainFailure with kTableNotOpened, before the schema is
    // touched.
    explainFailure(kTableNotOpened, [this] { state.table.Open(); });
    // The schema update runs on the opened table before the order is set and the view refreshed,
    // so both see the updated table.
    SchemaUpdate(state.table, state.SurvaINI, state.UserINI, state.mAppPath, tableFile.filename().string(),
                 state.settings.password)
        .Run();
    // The ID order is what BtnNeuClick relies on: after GoBottom the current record carries the
    // highest ID.
    state.table.SetOrder(state.table.TagArea("ID"));
    // Set only after every earlier step succeeded; AktualisiereAnsicht and ensureTableOpen do
    // nothing while it is false.
    state.ZentralVersion = true;
    AktualisiereAnsicht();
  });
}

void TMainForm::keepOnlyEnd() {
  // Every button child is compared with BitBtn_Ende, so Beenden is the only one left enabled.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setEnabled(button == BitBtn_Ende);
}

void TMainForm::startPortableCopy() {
  Label1->setText(QStringLiteral("Surva USB-Version"));
  // In a portable copy only capture and Beenden stay visible.
  for (QPushButton* button : {BitBtn_Bearbeiten, BitBtn_loeschen, BitBtn_Einstellungen, BitBtn_Import,
                              BitBtn_Export, BitBtn_Auswertung, BitBtn_USB, BitBtn_Reorganisation}) {
    button->hide();
  }
  state.ZentralVersion = false;
  // Zero exchange files lets a new questionnaire be captured, exactly one turns the capture button
  // into editing that questionnaire, and more than one disables capture.
  int count = ZaehleUsbBoegen();
  if (count > 1) {
    state.prompter.inform(MessageKind::Error, "",
                          "Die USB-Version beinhaltet bereits zu viele gespeicherte B\xF6gen.\r\n"
                          "Lassen Sie sich eine neue USB-Version erstellen.");
    BitBtn_Erfassung->setEnabled(false);
  } else if (count == 1) {
    BitBtn_Erfassung->setText(QStringLiteral("Fragebogen \u00c4nderung"));
    state.prompter.inform(MessageKind::Warning, "",
                          "Es wurde bereits ein Bogen mit dieser USB-Version abgespeichert. Sie haben die "
                          "M\xF6glichkeit den Bogen zu \xE4ndern.");
  }
}

int TMainForm::ZaehleUsbBoegen() {
  std::vector<fs::path> files = exchangeFilesIn(state.mRootPath);
  // Only a single file is remembered; with none or several the name is emptied, so no choice is
  // made among several files.
  state.mstrUSBbogenFileName = files.size() == 1 ? files.front() : fs::path();
  return int(files.size());
}

void TMainForm::AktualisiereAnsicht() {
  // A table that could not be opened again keeps the commands as they
  // were: each of them first tries to open it.
  if (!state.ZentralVersion || !state.table.Active()) return;
  // When the table's expression empty(ID) is true, the four commands that need a stored
  // questionnaire are disabled, otherwise they are enabled.
  bool empty = state.table.EvalLogical("empty(ID)");
  for (QPushButton* button : {BitBtn_Bearbeiten, BitBtn_Export, BitBtn_Auswertung, BitBtn_loeschen}) {
    button->setEnabled(!empty);
  }
}

// Built on the first call, with the record chosen by the mode at that moment: the table in a
// central installation, the exchange file remembered by ZaehleUsbBoegen in a portable copy. Every
// later call returns the same form and record.
TErfassungForm& TMainForm::ensureCaptureForm() {
  if (!capture_) {
    if (state.ZentralVersion) {
      record_ = std::make_unique<TableCaptureRecord>(state.table);
    } else {
      record_ = std::make_unique<ExchangeCaptureRecord>(*questionnaire_, state.mRootPath, state.mstrUSBbogenFileName);
    }
    capture_ = std::make_unique<TErfassungForm>(state, *record_, this);
  }
  return *capture_;
}

void TMainForm::BtnNeuClick() {
  ensureTableOpen();
  TErfassungForm& form = ensureCaptureForm();
  // With the ID order set in openTable the last record carries the highest ID: a last ID of 41
  // starts the capture of questionnaire 42.
  state.table.GoBottom();
  int32_t last = state.table.GetInteger("ID");
  form.Starten(true, last + 1);
  AktualisiereAnsicht();
  // A portable copy holds one questionnaire, so after the first capture the button edits it, as
  // startPortableCopy labels it when a file is found.
  if (!state.ZentralVersion) BitBtn_Erfassung->setText(QStringLiteral("Fragebogen \u00c4nderung"));
}

void TMainForm::BtnEditClick() {
  ensureTableOpen();
  // The dialog moves the table to the chosen record, so on acceptance the current record's ID is
  // the one edited.
  TAuswahlform selection(state.table, state.prompter, this);
  if (selection.exec() != QDialog::Accepted) return;
  TErfassungForm& form = ensureCaptureForm();
  int32_t id = state.table.GetInteger("ID");
  form.Starten(false, id);
}

void TMainForm::BitBtn_loeschenClick() {
  ensureTableOpen();
  TAuswahlform selection(state.table, state.prompter, this);
  if (selection.exec() != QDialog::Accepted) return;
  // The deletion overwrites the identifier and cannot be undone: only a deliberate Yes deletes.
  if (!state.prompter.ask(MessageKind::Question, "", "Wollen Sie Bogen wirklich l\xF6schen ?", DefaultButton::No)) {
    return;
  }
  // The record keeps -1 as its identifier until a reorganisation packs it away.
  explainFailure(kQuestionnaireInUseNotDeleted, [this] { state.table.Edit(); });
  state.table.SetFieldText("ID", "-1");
  // Post stores the -1 before Delete marks the record.
  state.table.Post();
  state.table.Delete();
  AktualisiereAnsicht();
}

// The table is closed and reopened exclusive because reindexing and packing need it held alone; if
// another workstation still uses it, the exclusive Open throws and the outer handler tells the
// user. The inner handler separates a failed rebuild from a table that could not be taken.
void TMainForm::BitBtn_ReorganisationClick() {
  state.table.Close();
  state.table.SetExclusive(true);
  try {
    state.table.Open();
    try {
      state.table.Reindex();
      state.table.Pack();
      state.prompter.inform(MessageKind::Information, "", "Reorganisation der Daten erfolgreich abgeschlossen!");
    } catch (const std::exception&) {
      // The table was held alone: the rebuild or the pack itself failed.
      state.prompter.inform(MessageKind::Error, "", kReorganisationFailed);
    }
  } catch (const std::exception&) {
    state.prompter.inform(MessageKind::Information, "",
                          "Reorganisation nicht m\xF6glich, die Daten werden m\xF6glicherweise noch auf einem "
                          "anderen Arbeitsplatz verwendet.");
  }
  // Whatever happened, the table is shared again, or the user is told
  // that it cannot be yet.
  state.table.Close();
  // Runs after both handlers, so the table is reopened shared on every path; a failure here
  // propagates as a UserError to runGuarded.
  openShared();
  state.table.GoBottom();
}

void TMainForm::openShared() {
  // Reset before Open, or the table would be opened exclusive again after a reorganisation.
  state.table.SetExclusive(false);
  // The table keeps its controlling order (the ID tag) from one open to the next.
  explainFailure(kTableNotReopened, [this] {
    try {
      state.table.Open();
    } catch (const TableLocked& e) {
      // The lock keeps the whole table shut here, not one step undone.
      throw UserError(kTableNotReopened, e.detail());
    }
  });
}

// Only the central installation has a table to reopen; in a portable copy this does nothing.
void TMainForm::ensureTableOpen() {
  if (state.ZentralVersion && !state.table.Active()) openShared();
}

void TMainForm::BtnSettingsClick() {
  TEinstellungenForm settings(state, this);
  settings.StarteIntern();
  settings.exec();
}

void TMainForm::BitBtn_USBClick() {
  // The dialog starts in the installation root; a cancelled dialog ends the command without
  // copying anything.
  std::optional<fs::path> chosen =
      services_.chooseFolder(QStringLiteral("W\u00e4hlen Sie das Zielverzeichnis der USB-Version"), state.mRootPath);
  if (!chosen) return;
  // The plan is built from the chosen folder and the program's folder and file; its targetRoot is
  // where the copy's exchange files will lie.
  PortableCopyPlan plan = planPortableCopy(*chosen, {state.mAppPath, services_.programFile});
  // runPortableCopy returns the files it could not copy; an empty list means every file was
  // copied.
  std::vector<fs::path> failed = runPortableCopy(plan);
  if (!failed.empty()) {
    // A copy that lacks a file does not start: the user must hear of it.
    std::string names;
    // Each name goes on its own line, converted by utf8ToAnsi like the message's other texts.
    for (const fs::path& file : failed) names += "\r\n" + os::utf8ToAnsi(file.string());
    state.prompter.inform(MessageKind::Warning, "",
                          "Diese Dateien konnten nicht in die USB-Version kopiert werden:" + names);
  }
  // A questionnaire left there may not have been imported yet: deleting it needs a deliberate Yes.
  std::vector<fs::path> leftovers = exchangeFilesIn(plan.targetRoot);
  if (!leftovers.empty() &&
      state.prompter.ask(MessageKind::Question, "L\xF6schen",
                         "Es befinden sich noch Importdateien im Zielverzeichnis. Sollen diese gel\xF6scht werden?",
                         DefaultButton::No)) {
    deleteExchangeFiles(leftovers);
  }
}

void TMainForm::BitBtn_ImportClick() {
  // Without an open-file dialog the command does nothing, not even reopen the table.
  if (!services_.chooseOpenFile) return;
  ensureTableOpen();
  std::optional<fs::path> file =
      services_.chooseOpenFile(state.mRootPath, QStringLiteral("Surva Import Datei (*.sur)"));
  if (!file) return;
  // The import works on a local Questionnaire taken from the state.
  Questionnaire questionnaire = state.questionnaire();
  ExchangeImport(state.table, questionnaire, state.prompter).ImportVorbereitung(*file);
  AktualisiereAnsicht();
}

// Both export and evaluation pick records through the range dialog and filter the table with its
// query; the filter is cleared afterwards on every path, also when an exception passes, so later
// commands see every record again.
void TMainForm::BitBtn_ExportClick(bool evaluation) {
  ensureTableOpen();
  if (range_->exec() != QDialog::Accepted) return;
  RecordRange range;
  // The combo's index maps onto RangeChoice; for all records no dates are read.
  range.choice = RangeChoice(range_->choice());
  if (range.choice != RangeChoice::All) {
    // The dialog accepts only a valid period, so both dates are there.
    auto calendar = [](const QDate& date) { return CalendarDate{date.year(), date.month(), date.day()}; };
    range.vom = calendar(range_->Edit_vom->date().value_or(QDate()));
    range.bis = calendar(range_->Edit_bis->date().value_or(QDate()));
  }
  // The query, the text for the success message and the workbook's proposed name all come from the
  // same range.
  RangeTexts texts = rangeTexts(range);
  state.table.Query(texts.query);
  state.table.GoTop();
  try {
    // The root and then the target folder are created first, so the save dialog opens in a folder
    // that exists.
    fs::create_directories(state.mRootPath);
    const char kExportFailed[] = "Die Daten konnten nicht exportiert werden.";
    if (!evaluation) {
      fs::path folder = state.mRootPath / "DatenExport";
      fs::create_directories(folder);
      // The proposed name carries today's date in DateEdit's format.
      QString proposed = QStringLiteral("Surva Export - ") + DateEdit::format(DateEdit::today()) + QStringLiteral(".csv");
      std::optional<fs::path> file =
          services_.chooseSaveFile ? services_.chooseSaveFile(folder, QStringLiteral("CSV-Datei (*.csv)"), proposed)
                                   : std::nullopt;
      if (file) {
        // The filtered records are written with ';' as separator, the texts Wahr and Falsch given
        // for the two logical values.
        if (ExportiereCsv(state.table, *file, ';', true, "Wahr", "Falsch")) {
          state.prompter.inform(MessageKind::Information, "", "Die Daten wurde exportiert. " + texts.rangeText);
        } else {
          state.prompter.inform(MessageKind::Error, "", kExportFailed);
        }
      }
    } else {
      fs::path folder = state.mRootPath / "Auswertung";
      fs::create_directories(folder);
      std::optional<fs::path> file =
          services_.chooseSaveFile ? services_.chooseSaveFile(folder, QStringLiteral("Microsoft Excel Workbook (*.xls)"),
                                                              qt(texts.workbookName))
                                   : std::nullopt;
      // replace is true when a file was chosen and either it does not exist yet or the user
      // confirmed overwriting; the default button is No, so Enter keeps the old workbook.
      bool replace = file && (!fs::exists(*file) ||
                              state.prompter.ask(MessageKind::Warning, "Speichern unter",
                                                 os::utf8ToAnsi(file->filename().string()) +
                                                     " besteht bereits\nM\xF6" "chten Sie sie unwideruflich ersetzen?",
                                                 DefaultButton::No));
      if (replace) {
        // The template is looked up case-insensitively; when none is found its default name in the
        // program folder is passed.
        fs::path templateFile = os::findFileIgnoringCase(state.mAppPath, "SurvaAus.owk").value_or(state.mAppPath / "SurvaAus.owk");
        EvaluationResult result =
            writeEvaluation(state.table, state.questionnaire(), templateFile, *file, services_.openDocument);
        // Only ExportFailed and NotOpened are reported here; any other result shows nothing.
        if (result == EvaluationResult::ExportFailed) state.prompter.inform(MessageKind::Error, "", kExportFailed);
        if (result == EvaluationResult::NotOpened) {
          state.prompter.inform(MessageKind::Information, "",
                                "Die Auswertung wurde gespeichert unter:\r\n" + os::utf8ToAnsi(file->string()) +
                                    "\r\nEs ist kein Programm eingerichtet, das sie \xF6" "ffnen kann.");
        }
      }
    }
  } catch (...) {
    // The filter is cleared before rethrowing, so runGuarded still reports the error while the
    // table no longer hides records.
    state.table.Query("");
    state.table.GoTop();
    throw;
  }
  state.table.Query("");
  state.table.GoTop();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Closed guarded, so a failing Close does not keep the window from closing.
  if (state.table.Active()) runGuarded(state.prompter, [this] { state.table.Close(); });
  // The capture form is released before the record it was built on.
  capture_.reset();
  record_.reset();
  QWidget::closeEvent(event);
}

}  // namespace surva
