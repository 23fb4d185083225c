// The program: the Qt application, the message boxes and the libraries' UI
// hooks with the filter builder's form, then the main form until it closes.
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "files/install_paths.h"
#include "forms/main_form.h"
#include "survey/vantor_survey_table.h"
#include "widgets/filter_builder_form.h"
#include "widgets/qt_prompter.h"
#include "widgets/qt_ui_hooks.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  application.setApplicationName(QStringLiteral("Surva"));

  surva::QtPrompter prompter;
  surva::installQtUiHooks(prompter);
  surva::installQtFilterBuilder();
  surva::VantorSurveyTable table;

  surva::TMainForm::Services services{
      prompter,
      table,
      surva::runningProgramFolder(),
      surva::runningProgramFile(),
      [](const QString& caption, const std::filesystem::path& start) -> std::optional<std::filesystem::path> {
        QString folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption,
                                                           QString::fromStdString(start.string()));
        if (folder.isEmpty()) return std::nullopt;
        return std::filesystem::path(folder.toStdString());
      },
      {},
      [](const std::filesystem::path& folder, const QString& filter) -> std::optional<std::filesystem::path> {
        QString file = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(),
                                                    QString::fromStdString(folder.string()), filter);
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
      },
      [](const std::filesystem::path& folder, const QString& filter,
         const QString& proposed) -> std::optional<std::filesystem::path> {
        QString file = QFileDialog::getSaveFileName(
            QApplication::activeWindow(), QString(), QString::fromStdString((folder / proposed.toStdString()).string()),
            filter, nullptr, QFileDialog::DontConfirmOverwrite);
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
      },
      // The desktop's handler for the document's type; no shell is involved.
      [](const std::filesystem::path& document) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(document.string())));
      }};
  surva::TMainForm mainForm(std::move(services));
  prompter.setParent(&mainForm);
  if (!mainForm.FormCreate()) return 1;
  mainForm.show();
  return application.exec();
}
