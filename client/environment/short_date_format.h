// The program's short date format as the engine's date formats give it:
// one picture and separator per format, the system's default taken from the
// C library's locale data of the user's environment (never by switching the
// process locale), and the century switch that widens or narrows the year.
#pragma once

#include <string>

#include "table/table_types.h"

namespace vantor {

struct ShortDateFormat {
  std::string format;  // "dd.mm.yy": d day, m month, y year
  char separator;
};

// The picture of a date format (two-digit years).
ShortDateFormat ShortDateFormatOf(TVantorDateFrmt format);

// The short date format of the user's locale (LC_TIME from the environment),
// "m/d/yy" with "/" when the locale tells nothing usable.
ShortDateFormat SystemShortDateFormat();

// Century on: the first "yy" of a picture without "yyyy" becomes "yyyy".
// Century off: "yyyy" becomes "yy". Any other picture stays as it is.
std::string WithCentury(const std::string& format, bool century);

}  // namespace vantor
