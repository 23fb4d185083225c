#include "config/cp1252_fit.h"

#include <algorithm>

#include "os/code_page.h"

namespace surva {

size_t charactersCp1252Lacks(std::string_view utf8) { return charactersCp1252Lacks(utf8, os::utf8ToAnsi(utf8)); }

size_t charactersCp1252Lacks(std::string_view utf8, std::string_view ansi) {
  // Every '?' of the cp1252 form that the text does not have itself stands
  // for a character cp1252 lacks.
  auto questionMarks = [](std::string_view text) { return size_t(std::count(text.begin(), text.end(), '?')); };
  const size_t own = questionMarks(utf8), all = questionMarks(ansi);
  return all > own ? all - own : 0;
}

}  // namespace surva
