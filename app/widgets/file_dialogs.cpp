#include "widgets/file_dialogs.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QRegularExpression>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <initializer_list>

namespace surva {
namespace {

// QFileSystemModel's columns: name, size, type, date modified.
constexpr int kSizeColumn = 1;
constexpr int kModifiedColumn = 3;
const QString kModifiedFormat = QStringLiteral("dd.MM.yyyy HH:mm");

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
        return QLocale().toString(files->lastModified(file), kModifiedFormat);
      default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
  }
};

// Qt sizes the detail list's columns for its English texts ("128.88 GB",
// "10/29/81 02:02PM"): the German sizes and dates above, and the German
// column titles, are wider and were cut. Each column gets room for the
// widest text it can show, whatever the folder holds.
void fitDetailColumns(QFileDialog& dialog) {
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!view) return;
  const QFontMetrics metrics = view->fontMetrics();
  // The item text's margin on either side, as the style draws it.
  const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
  QStringList sizes, dates;
  for (qint64 bytes : {qint64(1023), qint64(1048565), qint64(1073731584), qint64(1099501174784)}) {
    sizes << QLocale().formattedDataSize(bytes);
  }
  // A date's width depends on its digits where a font's digits differ.
  const QString date = QLocale().toString(QDateTime(QDate(2011, 12, 22), QTime(14, 18)), kModifiedFormat);
  for (char digit = '0'; digit <= '9'; ++digit) {
    dates << QString(date).replace(QRegularExpression(QStringLiteral("\\d")), QString(QLatin1Char(digit)));
  }
  QHeaderView* header = view->header();
  auto fit = [&](int column, const QStringList& texts) {
    int widest = 0;
    for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
    header->resizeSection(column, std::max({header->sectionSize(column), widest + margins,
                                            header->sectionSizeHint(column)}));
  };
  fit(kSizeColumn, sizes);
  fit(kModifiedColumn, dates);
  for (int column = 0; column < header->count(); ++column) {
    if (column != kSizeColumn && column != kModifiedColumn) fit(column, {});
  }
}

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
  fitDetailColumns(*dialog);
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
