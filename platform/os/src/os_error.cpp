/*
 * Builds OsError messages as the context, followed by ": " and the system text when there is any,
 * and turns errno codes into that text with the reentrant strerror_r, whichever of its two return
 * types the C library declares.
 */
#include "os/os_error.h"

#include <cerrno>
#include <cstring>

namespace os {

namespace {

// GNU strerror_r returns the text (possibly not in buf); the XSI variant an int.
[[maybe_unused]] const char* pickText(const char* gnuResult, const char*) { return gnuResult; }
[[maybe_unused]] const char* pickText(int xsiResult, const char* buffer) {
  return xsiResult == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string systemMessage(int code) {
  char buffer[256] = {};
  // Overload resolution on strerror_r's return type picks the matching pickText, so the GNU and
  // the XSI variants both compile.
  return pickText(strerror_r(code, buffer, sizeof buffer), buffer);
}

OsError::OsError(int code, const std::string& context)
    : OsError(code, context, code == 0 ? std::string() : systemMessage(code)) {}

OsError::OsError(int code, const std::string& context, const std::string& systemText)
    : std::runtime_error(systemText.empty() ? context : context + ": " + systemText),
      code_(code),
      systemText_(systemText) {}

SharingViolation::SharingViolation(const std::string& context)
    : OsError(EBUSY, context,
              "The process cannot access the file because it is being used by another process.") {}

}  // namespace os
