// Numbers to text and back against the program's format settings, never the
// process locale. Reading trims blanks on both sides.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vcl/format_settings.h"

namespace vcl {

// Up to 15 significant digits, the settings' decimal separator, no
// thousand separators ("0.1", "42", "1.5E20").
std::string FloatToStr(double value, const TFormatSettings& settings = FormatSettings());
// Fixed-point text with `decimals` digits after a '.'; the form numbers take
// in records and engine texts, whatever the program's separator.
std::string FloatToFixedText(double value, int decimals);
// Formats by a picture of '0', '#', ',' and one decimal separator ("0.00",
// "#,##0.0"): the digits after the separator set the decimals, a ',' before
// it asks for thousand separators.
std::string FormatFloat(std::string_view format, double value,
                        const TFormatSettings& settings = FormatSettings());

// False when the text (blanks around it allowed) is not a whole number.
bool TryStrToInt(std::string_view text, int64_t& result);
// False when the text (blanks around it allowed) is not a number with the
// settings' decimal separator.
bool TryStrToFloat(std::string_view text, double& result,
                   const TFormatSettings& settings = FormatSettings());

std::string_view TrimBlanks(std::string_view text);

}  // namespace vcl
