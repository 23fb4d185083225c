// The program: the Qt application, the message boxes and the libraries' UI
// hooks, then the main form until it closes.
#include <QApplication>
#include <QFileDialog>

#include "files/install_paths.h"
#include "forms/main_form.h"
#include "survey/unavailable_table.h"
#include "widgets/qt_prompter.h"
#include "widgets/qt_ui_hooks.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  application.setApplicationName(QStringLiteral("Surva"));

  surva::QtPrompter prompter;
  surva::installQtUiHooks(prompter);
  surva::UnavailableSurveyTable table;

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
      {}};
  surva::TMainForm mainForm(std::move(services));
  prompter.setParent(&mainForm);
  if (!mainForm.FormCreate()) return 1;
  mainForm.show();
  return application.exec();
}
