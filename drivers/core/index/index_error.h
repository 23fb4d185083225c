// The failures of the index layer, carried as the driver's numbered errors so
// that the driver can report them through its host unchanged. Every function
// of the index components that meets a damaged file, a failed page read or
// write or an impossible request throws IndexError; nothing returns a status
// for these cases.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mxe::index {

// The driver's numbers for the index failures.
enum IndexErrorNumber : int32_t {
  kIndexFormatError = 800,      // "INDEX MXE index format error"
  kFileCreateError = 1600,      // "File creation error : %s."
  kFileReadError = 2100,        // "File read error"
  kIndexPageReadError = 2200,   // "File read error, index page"
  kFileWriteError = 2500,       // "File write error"
  kMemoryError = 4000,          // "Memory allocation error (Mxe)"
  kKeyInsertError = 4750,       // "Order key insert failure"
  kKeyLengthExceeded = 4800,    // "Order key length maximum exceeded"
  kSortOutOfMemory = 5800,      // "Order sort out of memory"
};

class IndexError : public std::runtime_error {
 public:
  // `detail` names the file and what was wrong; it fills the message's "%s"
  // where the number's text has one.
  IndexError(int32_t number, const std::string& detail);
  int32_t number() const noexcept { return number_; }
  const std::string& detail() const noexcept { return detail_; }

 private:
  int32_t number_;
  std::string detail_;
};

// The report of a write the system refused: 2500 with `detail` and, for a
// `systemError` other than 0, the system's words for it, by which the host
// tells a full disk or a used-up quota from other failures. Every refused
// write of the index layer, of a page or of room set aside, reports so.
IndexError fileWriteError(const std::string& detail, int systemError);

}  // namespace mxe::index
