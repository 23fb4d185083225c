// Message boxes as the program asks them: a note with an OK button, or a
// question with Yes and No. Texts are cp1252. The program shows them through
// Qt; tests answer them from a script.
#pragma once

#include <string_view>

namespace surva {

enum class MessageKind { Information, Warning, Error, Question };
enum class DefaultButton { Yes, No };

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Returns once the user has seen the message.
  virtual void inform(MessageKind kind, std::string_view caption, std::string_view text) = 0;
  // True when the user answers Yes.
  virtual bool ask(MessageKind kind, std::string_view caption, std::string_view text,
                   DefaultButton defaultButton = DefaultButton::Yes) = 0;
};

}  // namespace surva
