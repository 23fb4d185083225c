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

// The picture of a date format (two-digit years). The system's default is
// the locale's picture where the engine writes date texts laid out alike
// (EngineFormatFor), else the picture of the engine's format for the
// locale's order, so that the program and the engine read each other's
// date texts.
ShortDateFormat ShortDateFormatOf(TVantorDateFrmt format);

// The engine's date format (dfAmerican to dfSpanish) whose date texts name
// day, month and year in the order `picture` does, with its separator; when
// none has that separator, the one of that order.
TVantorDateFrmt EngineFormatFor(const ShortDateFormat& picture);

// The short date format of the user's locale (LC_TIME from the environment),
// "m/d/yy" with "/" when the locale tells nothing usable.
ShortDateFormat SystemShortDateFormat();

// Century on: the first "yy" of a picture without "yyyy" becomes "yyyy".
// Century off: "yyyy" becomes "yy". Any other picture stays as it is.
std::string WithCentury(const std::string& format, bool century);

}  // namespace vantor
