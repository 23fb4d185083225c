// The number and date conventions of the program: decimal and thousand
// separators, the short date format and the base year of two-digit years.
// One object per module, set by the program; nothing here reads the process
// locale. The separators start from the system profile's [intl] values.
#pragma once

#include <string>

namespace vcl {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  // Order and width of day, month and year: "dd.MM.yyyy", "MM/dd/yyyy" ...
  std::string ShortDateFormat = "MM/dd/yyyy";
  // A two-digit year y is read as the year in the hundred years that begin
  // here (1980: 80..99 are 1980..1999, 00..79 are 2000..2079).
  int TwoDigitYearEpoch = 1980;
};

// The program's settings (a reference that stays valid; change it in place).
TFormatSettings& FormatSettings();

}  // namespace vcl
