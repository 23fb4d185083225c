// TMainForm: starts the program as the central installation (the table file
// is there and surva.conf allows it) or as a portable copy, and offers one
// button per command. Every other form reaches the program's state through
// the SurvaState this form keeps.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "forms/surva_state.h"
#include "survey/capture_record.h"
#include "transfer/evaluation.h"

namespace surva {

class TErfassungForm;
class TAuswahlZeitraum;

class TMainForm : public QWidget {
 public:
  struct Services {
    Prompter& prompter;
    SurveyTable& table;
    std::filesystem::path programFolder;
    std::filesystem::path programFile;
    // The folder dialog; nothing when the user cancels.
    std::function<std::optional<std::filesystem::path>(const QString& caption, const std::filesystem::path& start)>
        chooseFolder;
    ConfigFileSettings settings;
    // The file dialogs (nothing when cancelled): an existing file to open,
    // and a name to save under, proposed in the folder given.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& folder, const QString& filter)>
        chooseOpenFile = {};
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& folder, const QString& filter,
                                                       const QString& proposedName)>
        chooseSaveFile = {};
    // The desktop's program for a document (the evaluation's workbook).
    DesktopOpener openDocument = {};
  };

  explicit TMainForm(Services services, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Start-up; false when the program must end (its configuration is missing
  // or unreadable), after the user has been told why.
  bool FormCreate();
  // Enables the commands that need a stored questionnaire.
  void AktualisiereAnsicht();
  // Counts a portable copy's exchange files and remembers the one file.
  int ZaehleUsbBoegen();

  SurvaState state;

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Image1;
  QPushButton* BitBtn_Erfassung;
  QPushButton* BitBtn_Bearbeiten;
  QPushButton* BitBtn_Import;
  QPushButton* BitBtn_loeschen;
  QPushButton* BitBtn_USB;
  QPushButton* BitBtn_Export;
  QPushButton* BitBtn_Auswertung;
  QPushButton* BitBtn_Einstellungen;
  QPushButton* BitBtn_Reorganisation;
  QPushButton* BitBtn_Ende;

  TErfassungForm* captureForm() const { return capture_.get(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool loadConfiguration();
  bool openTable();
  // Opens the table shared again; a UserError (kTableNotReopened where it
  // is locked) leaves it closed.
  void openShared();
  // Opens the table again where a reorganisation could not: before every
  // command that reads it.
  void ensureTableOpen();
  void keepOnlyEnd();
  void startPortableCopy();
  TErfassungForm& ensureCaptureForm();

  void BtnNeuClick();
  void BtnEditClick();
  void BitBtn_loeschenClick();
  void BitBtn_ReorganisationClick();
  void BtnSettingsClick();
  void BitBtn_USBClick();
  void BitBtn_ImportClick();
  void BitBtn_ExportClick(bool evaluation);

  Services services_;
  std::unique_ptr<Questionnaire> questionnaire_;
  std::unique_ptr<CaptureRecord> record_;
  std::unique_ptr<TErfassungForm> capture_;
  TAuswahlZeitraum* range_ = nullptr;  // kept for every export and evaluation
};

}  // namespace surva
