// Values written into xBase expressions that the engine compiles: texts as
// literals that no value can end early, numbers with '.' whatever the
// program's decimal separator.
#pragma once

#include <string>
#include <string_view>

namespace vantor::xbase_text {

// An expression whose value is exactly `value`: runs of it between the
// delimiter (" or ') that the run does not contain, joined with '+'. A
// value cannot close its literal and so cannot add functions or operators.
std::string literal(std::string_view value);

// A number in fixed notation with '.' and no exponent, as short as reads back exactly.
std::string number(double value);

}  // namespace vantor::xbase_text
