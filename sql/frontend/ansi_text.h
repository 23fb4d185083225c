// Case mapping and case-blind comparison of code page 1252 text, as Windows
// does it for the ANSI code page. No locale is consulted.
#pragma once

#include <string>
#include <string_view>

namespace mxesql {

char ansiUpperChar(char c);
char ansiLowerChar(char c);
std::string ansiUpper(std::string_view text);
bool sameTextIgnoringCase(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, comparing upper-cased bytes.
int compareTextIgnoringCase(std::string_view a, std::string_view b);

}  // namespace mxesql
