// The one error every operating-system call of this component reports:
// the errno value, the system's own message text for it, and what we were
// doing (usually with the file name), so callers can show the text as it is.
#pragma once

#include <stdexcept>
#include <string>

namespace os {

class OsError : public std::runtime_error {
 public:
  // `context` says what failed, e.g. "open /data/CUSTOMER.DBF"; what() is
  // "<context>: <system text>".
  OsError(int code, const std::string& context);
  OsError(int code, const std::string& context, const std::string& systemText);

  // The errno value (0 when the failure has no errno, e.g. a refused argument).
  int code() const noexcept { return code_; }
  // The system's message for the code alone, without the context.
  const std::string& systemText() const noexcept { return systemText_; }

 private:
  int code_;
  std::string systemText_;
};

// Another handle holds the file with a share mode that excludes this open
// (Windows' sharing violation). Carries EBUSY.
class SharingViolation : public OsError {
 public:
  explicit SharingViolation(const std::string& context);
};

// The system's message text for an errno value (strerror_r, thread-safe).
std::string systemMessage(int code);

}  // namespace os
