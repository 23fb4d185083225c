// Fast reading of the two record texts that filters meet on every record: a
// date of eight digits and a plain number. Each gives exactly what the value
// conversions (convDateToJulian, convStrToDouble) give, and declines any text
// outside its plain form, which the caller then hands to those conversions.
#pragma once

#include <cstdint>

#include "values/dates.h"

namespace mxe::driver::expr {

// A valid YYYYMMDD of eight digits as a julian day number; false otherwise.
bool plainDateToJulian(const uint8_t* text, const DateSettings& settings, double& out);

// Blanks, an optional sign, at most 15 digits with at most one '.', then the
// end of the text; false for anything else.
bool plainNumberToDouble(const uint8_t* text, int length, double& out);

}  // namespace mxe::driver::expr
