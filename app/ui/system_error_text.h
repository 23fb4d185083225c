// The German words the user is told for a failure of the operating system,
// by its error number: the system's own text is English and is for the log.
#pragma once

#include <string>

namespace surva {

// What failed, in a sentence (cp1252); a number without words of its own
// is told as a number.
std::string systemErrorText(int code);

}  // namespace surva
