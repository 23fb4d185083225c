// Message boxes of Qt Widgets for the program's prompter, modal on the given
// parent window (the main form) once it is shown, centred on the screen
// before.
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/prompter.h"

namespace surva {

class QtPrompter : public Prompter {
 public:
  void setParent(QWidget* parent) { parent_ = parent; }
  void inform(MessageKind kind, std::string_view caption, std::string_view text) override;
  bool ask(MessageKind kind, std::string_view caption, std::string_view text,
           DefaultButton defaultButton = DefaultButton::Yes) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace surva
