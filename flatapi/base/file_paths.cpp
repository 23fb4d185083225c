/*
 * Splits a path at its last '/', '\' or ':' into folder and name, and cuts the name at its first
 * '.' for its title.
 */
#include "base/file_paths.h"

namespace flatapi {
namespace {

constexpr std::string_view kSeparators = "/\\:";

size_t afterLastSeparator(std::string_view path) {
  size_t last = path.find_last_of(kSeparators);
  return last == std::string_view::npos ? 0 : last + 1;
}

}  // namespace

std::string extractFilePath(std::string_view path) {
  return std::string(path.substr(0, afterLastSeparator(path)));
}

std::string extractFileName(std::string_view path) {
  return std::string(path.substr(afterLastSeparator(path)));
}

std::string extractFileTitle(std::string_view path) {
  std::string name = extractFileName(path);
  // For "C:\data\a.b.dbf" the title is "a"; a name without '.' comes back whole.
  return name.substr(0, name.find('.'));
}

}  // namespace flatapi
