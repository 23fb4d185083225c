// What both optional-library loaders share: load once beside this module, and
// on failure tell the user which file is missing and ask the program to end.
#pragma once

#include "binding/library_binding.h"

namespace vantor {

// Binds `binding` unless it is bound; on failure shows `missingText` through
// the message hook and requests the end of the program. Returns whether bound.
bool loadOnceOrAskToQuit(LibraryBinding& binding, const char* missingText);

}  // namespace vantor
