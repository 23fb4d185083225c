// What the library sets up once before its first call: the message list in
// the language of the system profile (a message file beside the library, read
// as data, or the built-in texts).
#pragma once

namespace mxesql {

void EnsureLibraryState();

}  // namespace mxesql
