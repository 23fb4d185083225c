// A prompter that records every message and answers questions from a script,
// for tests of the forms. An unscripted question fails the caller loudly.
#pragma once

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/prompter.h"

namespace surva {

class ScriptedPrompter : public Prompter {
 public:
  struct Shown {
    MessageKind kind;
    std::string caption;
    std::string text;
    bool question;
    DefaultButton defaultButton;  // a question's button that Enter presses
  };

  void answer(bool yes) { answers_.push_back(yes); }
  // The user presses Enter: the question's default button answers.
  void pressEnter() { answers_.push_back(std::nullopt); }

  void inform(MessageKind kind, std::string_view caption, std::string_view text) override {
    shown.push_back({kind, std::string(caption), std::string(text), false, DefaultButton::Yes});
  }
  bool ask(MessageKind kind, std::string_view caption, std::string_view text, DefaultButton defaultButton) override {
    shown.push_back({kind, std::string(caption), std::string(text), true, defaultButton});
    if (answers_.empty()) throw std::logic_error("unscripted question: " + std::string(text));
    std::optional<bool> yes = answers_.front();
    answers_.pop_front();
    return yes.value_or(defaultButton == DefaultButton::Yes);
  }

  std::vector<Shown> shown;

 private:
  std::deque<std::optional<bool>> answers_;  // nothing: Enter
};

}  // namespace surva
