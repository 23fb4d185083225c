#include "widgets/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace surva {
namespace {

QString qtPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

std::optional<std::filesystem::path> chosen(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return std::filesystem::path(path.toStdString());
}

}  // namespace

std::optional<std::filesystem::path> chooseFolder(const QString& caption, const std::filesystem::path& start) {
  return chosen(QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, qtPath(start)));
}

std::optional<std::filesystem::path> chooseOpenFile(const std::filesystem::path& folder, const QString& filter) {
  return chosen(QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), qtPath(folder), filter));
}

std::optional<std::filesystem::path> chooseSaveFile(const std::filesystem::path& folder, const QString& filter,
                                                    const QString& proposed) {
  return chosen(QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(),
                                             qtPath(folder / proposed.toStdString()), filter, nullptr,
                                             QFileDialog::DontConfirmOverwrite));
}

}  // namespace surva
