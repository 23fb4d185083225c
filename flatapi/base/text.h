// Small text helpers of the flat interface.
#pragma once

#include <string>
#include <string_view>

namespace flatapi {

// Without leading and trailing blanks (spaces only, as the callers pad).
std::string trimBlanks(std::string_view text);

// A caller's text argument; a null pointer reads as the empty text.
inline std::string_view textArgument(const char* text) { return text != nullptr ? text : std::string_view(); }

}  // namespace flatapi
