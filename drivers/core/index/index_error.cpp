#include "core/index/index_error.h"

namespace mxe::index {

IndexError::IndexError(int32_t number, const std::string& detail)
    : std::runtime_error("error " + std::to_string(number) + ": " + detail), number_(number), detail_(detail) {}

}  // namespace mxe::index
