/*
 * Builds the index layer's numbered errors, whose message reads "error N: detail".
 */
#include "core/index/index_error.h"

#include "os/os_error.h"

namespace mxe::index {

IndexError::IndexError(int32_t number, const std::string& detail)
    : std::runtime_error("error " + std::to_string(number) + ": " + detail), number_(number), detail_(detail) {}

IndexError fileWriteError(const std::string& detail, int systemError) {
  // A systemError of 0 adds nothing, so the detail is then the whole text.
  return IndexError(kFileWriteError, systemError == 0 ? detail : detail + ": " + os::systemMessage(systemError));
}

}  // namespace mxe::index
