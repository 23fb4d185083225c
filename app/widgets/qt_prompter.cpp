#include "widgets/qt_prompter.h"

#include <QAbstractButton>
#include <QMessageBox>

#include "widgets/qt_text.h"

namespace surva {
namespace {

QMessageBox::Icon iconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Question: return QMessageBox::Question;
    case MessageKind::Information: break;
  }
  return QMessageBox::Information;
}

// Without a caption of its own a box carries the program's name, as the
// platform's message boxes carry the application title.
QString captionOf(std::string_view caption) { return caption.empty() ? QStringLiteral("Surva") : qt(caption); }

// A box stands over its owner's window; before the main form is shown that
// window has no place on the screen yet (its corner is the screen's). Without
// an owner Qt centres the box on the screen.
QWidget* ownerOf(const QPointer<QWidget>& parent) { return parent && parent->isVisible() ? parent.data() : nullptr; }

}  // namespace

void QtPrompter::inform(MessageKind kind, std::string_view caption, std::string_view text) {
  QMessageBox box(iconOf(kind), captionOf(caption), qt(text), QMessageBox::Ok, ownerOf(parent_));
  box.exec();
}

bool QtPrompter::ask(MessageKind kind, std::string_view caption, std::string_view text, DefaultButton defaultButton) {
  QMessageBox box(iconOf(kind), captionOf(caption), qt(text), QMessageBox::Yes | QMessageBox::No, ownerOf(parent_));
  box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
  box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
  box.setDefaultButton(defaultButton == DefaultButton::Yes ? QMessageBox::Yes : QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace surva
