#include "widgets/file_dialogs.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace surva {
namespace {

// Qt's file list writes sizes and dates in the system's language, which on
// a machine set to C or English gives "1.50 KiB" and "15 Dec 2011": this
// view of it writes them in the program's own (German since start-up), the
// dates as the program writes them everywhere.
class ProgramLocaleFileDetails : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr || !index.isValid()) return QIdentityProxyModel::data(index, role);
    const QModelIndex file = mapToSource(index);
    switch (index.column()) {
      case kSizeColumn:
        // Folders show no size.
        if (files->isDir(file)) break;
        return QLocale().formattedDataSize(files->size(file));
      case kModifiedColumn:
        return QLocale().toString(files->lastModified(file), QStringLiteral("dd.MM.yyyy HH:mm"));
      default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
  }

 private:
  // QFileSystemModel's columns: name, size, type, date modified.
  static constexpr int kSizeColumn = 1;
  static constexpr int kModifiedColumn = 3;
};

QString qtPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

std::optional<std::filesystem::path> chosen(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

}  // namespace

std::unique_ptr<QFileDialog> newFileDialog(const QString& caption, const std::filesystem::path& start) {
  auto dialog = std::make_unique<QFileDialog>(QApplication::activeWindow(), caption, qtPath(start));
  // Qt's own dialog: the desktop's would speak the system's language.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setProxyModel(new ProgramLocaleFileDetails(dialog.get()));
  return dialog;
}

std::optional<std::filesystem::path> chooseFolder(const QString& caption, const std::filesystem::path& start) {
  std::unique_ptr<QFileDialog> dialog = newFileDialog(caption, start);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  return chosen(*dialog);
}

std::optional<std::filesystem::path> chooseOpenFile(const std::filesystem::path& folder, const QString& filter) {
  std::unique_ptr<QFileDialog> dialog = newFileDialog(QString(), folder);
  dialog->setNameFilter(filter);
  dialog->setFileMode(QFileDialog::ExistingFile);
  return chosen(*dialog);
}

std::optional<std::filesystem::path> chooseSaveFile(const std::filesystem::path& folder, const QString& filter,
                                                    const QString& proposed) {
  std::unique_ptr<QFileDialog> dialog = newFileDialog(QString(), folder);
  dialog->setNameFilter(filter);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->selectFile(proposed);
  return chosen(*dialog);
}

}  // namespace surva
