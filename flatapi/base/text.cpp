/*
 * Trims spaces only, not tabs, from both ends.
 */
#include "base/text.h"

namespace flatapi {

std::string trimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  // Empty or all-blank text comes back empty.
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace flatapi
