// The separators and date formats that number and date texts of the SQL engine
// are written and read with. They are passed explicitly, never taken from the
// process locale; the defaults are the ones the engine uses unless told otherwise.
#pragma once

#include <string>

namespace mxesql {

struct FormatSettings {
  char decimalSeparator = '.';
  char thousandSeparator = ',';
  std::string shortDateFormat = "m/d/yyyy";
  char dateSeparator = '/';
  std::string longTimeFormat = "hh:nn:ss";
  // The [intl] sShortDate value the date-pattern routine reads.
  std::string intlShortDate = "MM/DD/YY";
  // The [intl] sLanguage value that picks the message file.
  std::string language = "ENU";

  bool operator==(const FormatSettings&) const = default;
};

// A copy of `base` whose short date format is `format` and whose date separator
// is the first character of it that is not a date letter.
FormatSettings withShortDateFormat(const FormatSettings& base, const std::string& format);

}  // namespace mxesql
