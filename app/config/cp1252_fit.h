// What cp1252, the code page of the questionnaire table and of the
// configuration files' lines, can hold of a text typed or read as UTF-8:
// each character it lacks becomes '?' in its cp1252 form.
#pragma once

#include <cstddef>
#include <string_view>

namespace surva {

// How many characters of `utf8` cp1252 has no byte for; malformed bytes
// count as such characters. A question mark of the text's own is none.
size_t charactersCp1252Lacks(std::string_view utf8);

// The same, for a text whose cp1252 form is at hand.
size_t charactersCp1252Lacks(std::string_view utf8, std::string_view ansi);

}  // namespace surva
