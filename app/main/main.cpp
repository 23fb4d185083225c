// The program: the Qt application, the message boxes and the libraries' UI
// hooks with the filter builder's form, then the main form until it closes.
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "files/install_paths.h"
#include "forms/main_form.h"
#include "survey/vantor_survey_table.h"
#include "widgets/bold_caption_style.h"
#include "widgets/file_dialogs.h"
#include "widgets/filter_builder_form.h"
#include "widgets/german_translations.h"
#include "widgets/qt_prompter.h"
#include "widgets/qt_ui_hooks.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  application.setApplicationName(QStringLiteral("Surva"));
  surva::installGermanTranslations(application);
  surva::installBoldCaptionStyle(application);

  surva::QtPrompter prompter;
  surva::installQtUiHooks(prompter);
  surva::installQtFilterBuilder();
  surva::VantorSurveyTable table;

  surva::TMainForm::Services services{
      prompter,
      table,
      surva::runningProgramFolder(),
      surva::runningProgramFile(),
      surva::chooseFolder,
      {},
      surva::chooseOpenFile,
      surva::chooseSaveFile,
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
