// The exception classes the dataset base and its users raise: Exception at
// the root, EDatabaseError for dataset failures, EConvertError for texts and
// values that do not convert, and the silent EAbort that ends an operation
// without a message.
#pragma once

#include <stdexcept>
#include <string>

namespace vcl {

class TComponent;

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Ends the current operation quietly: a handler that catches Exception shows
// nothing for it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

[[noreturn]] void Abort();

// Raises EDatabaseError; with a named component the text is "Name: message".
[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component = nullptr);

}  // namespace vcl
