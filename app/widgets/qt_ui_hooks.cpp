/*
 * Connects the libraries' UI hooks to Qt. Messages go to the prompter and progress percentages to
 * one shared progress dialog. Bar updates go only to bars found among live widgets, bitmaps go to
 * the clipboard as images, and quit requests become a queued quit.
 */
#include "widgets/qt_ui_hooks.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QImage>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>


#include "os/endian.h"
#include "widgets/qt_text.h"

namespace surva {
namespace {

QPointer<QProgressDialog>& progressWindow() {
  static QPointer<QProgressDialog> window;
  return window;
}

void showProgress(std::string_view what, int percent) {
  QPointer<QProgressDialog>& window = progressWindow();
  // 100 or more ends the operation: the dialog is deleted later, and the next call makes a new
  // one.
  if (percent >= 100) {
    if (window) window->deleteLater();
    window = nullptr;
    return;
  }
  if (!window) {
    window = new QProgressDialog(qt(what), QString(), 0, 100, QApplication::activeWindow());
    window->setWindowModality(Qt::ApplicationModal);
    // Shown only if the operation still runs after half a second; the empty cancel text leaves out
    // the cancel button.
    window->setMinimumDuration(500);
  }
  window->setLabelText(qt(what));
  window->setValue(percent < 0 ? 0 : percent);
}

// A library may only be handed our progress bars as windows.
bool isProgressBar(void* window) {
  // The pointer is compared with every live widget before any cast, so one that is not ours is
  // never dereferenced.
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget == window) return qobject_cast<QProgressBar*>(widget) != nullptr;
  }
  return false;
}

// A device-independent bitmap lacks the 14-byte file header a BMP reader wants.
void putPicture(std::string_view dib) {
  if (dib.size() < 40) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(dib.data());
  uint32_t headerSize = os::load_le32(bytes);
  uint16_t bitCount = os::load_le16(bytes + 14);
  uint32_t colours = os::load_le32(bytes + 32);
  if (colours == 0 && bitCount <= 8) colours = 1u << bitCount;
  // Pixels follow the file header, info header and colour table. At 8 bits with no colour count
  // there are 256 entries, giving 14 + 40 + 1024 = 1078; a 32-bit picture has none, giving 54.
  uint64_t pixelsAt = 14 + uint64_t(headerSize) + uint64_t(colours) * 4;
  QByteArray file(14, '\0');
  file[0] = 'B';
  file[1] = 'M';
  os::store_le32(reinterpret_cast<uint8_t*>(file.data()) + 2, uint32_t(14 + dib.size()));
  os::store_le32(reinterpret_cast<uint8_t*>(file.data()) + 10, uint32_t(pixelsAt));
  file.append(dib.data(), qsizetype(dib.size()));
  QImage image = QImage::fromData(file, "BMP");
  if (!image.isNull()) QApplication::clipboard()->setImage(image);
}

}  // namespace

os::ui::Hooks installQtUiHooks(Prompter& prompter) {
  os::ui::Hooks hooks;
  hooks.showMessage = [&prompter](std::string_view title, std::string_view text) {
    prompter.inform(MessageKind::Information, title, text);
  };
  hooks.progress = showProgress;
  hooks.isWindow = isProgressBar;
  hooks.windowProgress = [](void* window, int percent) {
    if (isProgressBar(window)) static_cast<QProgressBar*>(window)->setValue(percent);
  };
  hooks.putPicture = putPicture;
  hooks.requestQuit = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
  return os::ui::installHooks(std::move(hooks));
}

}  // namespace surva
