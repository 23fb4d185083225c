// The case in which xBase expression texts are kept where case does not
// matter to them (a tag's key text): the text in capitals, but for its
// quoted literals, since NAME='abc' and NAME='ABC' pick other records.
#pragma once

#include <string>
#include <string_view>

namespace os {

// `text` upper-cased (cp1252) outside its quoted texts ('...' or "..."),
// which stay as written. A quote never closed runs to the end.
std::string upperOutsideQuotes(std::string_view text);

}  // namespace os
