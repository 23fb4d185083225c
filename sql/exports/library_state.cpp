/*
 * Loads the message list once per process, in the system profile's language; concurrent first
 * calls share that one load.
 */
#include "library_state.h"

#include <mutex>

#include "errors.h"
#include "os/ini_file.h"

namespace mxesql {

void EnsureLibraryState() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string language = os::readSystemProfileString("intl", "sLanguage", "ENU", 4);
    TErrList::instance().LoadForLanguage(language);
  });
}

}  // namespace mxesql
