// Wildcard matching of entry names: "?" one character, "*" any run, "<...>" a
// set of characters and ranges ("<!...>" or "<^...>" negated). Letters A-Z are
// folded to lower case on both sides; other bytes compare exactly.
#pragma once

#include <string_view>

namespace mxezip {

// True when `pattern` matches the whole of `text`. A set without its closing
// ">" is a bad pattern and matches nothing. A "*" directly followed by a set
// stands only for characters that set accepts.
bool WildcardMatch(std::string_view pattern, std::string_view text);

// Folds the letters A-Z to lower case and leaves every other byte alone.
inline char foldAsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

}  // namespace mxezip
