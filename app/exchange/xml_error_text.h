// The German text of a failure of the XML parser, in code page 1252: a user
// who imports a damaged exchange file reads why in the program's language.
#pragma once

#include <expat.h>

#include <string>

namespace surva {

std::string xmlErrorText(XML_Error error);

}  // namespace surva
