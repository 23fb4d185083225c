// Failures of the FPT memo file that the driver reports by number. The
// memo code throws them; the driver's memo operations catch them and report
// the number (with the detail as text where the message has one).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mxe::cdx::fpt {

enum FptErrorNumber : int32_t {
  kErrMemoFormat = 900,       // "MEMO MXE memo format error"
  kErrFileCreate = 1600,      // "File creation error : %s."
  kErrFileRead = 2100,        // "File read error"
  kErrMemoRead = 2250,        // "File read error, memo"
  kErrFileWrite = 2500,       // "File write error"
  kErrMemoBlockSize = 2850,   // "Invalid memo block size"
  kErrMemoTooLong = 3700,     // "Memo maximum length (65518) exceeded"
  kErrMemoMemory = 3800,      // "Memo memory allocation error"
  kErrMemoWrite = 3900,       // "Memo write error"
  kErrMemoryWindows = 4100,   // "Memory allocation error (WINDOWS)"
};

class FptError : public std::runtime_error {
 public:
  // `detail` says which file or what was wrong; it is the message's "%s"
  // where the message has one.
  FptError(int32_t number, std::string detail)
      : std::runtime_error(std::to_string(number) + ": " + detail), number_(number), detail_(std::move(detail)) {}

  int32_t number() const noexcept { return number_; }
  const std::string& detail() const noexcept { return detail_; }

 private:
  int32_t number_;
  std::string detail_;
};

// The file under a memo file failed and the file layer has reported it
// already (as a system error): callers add no report of their own.
class MemoStorageFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace mxe::cdx::fpt
