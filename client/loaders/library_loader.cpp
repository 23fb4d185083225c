/*
 * Shared failure path: a failed load shows the text, requests quitting and returns false.
 */
#include "loaders/library_loader.h"

#include "os/ui.h"

namespace vantor {

bool loadOnceOrAskToQuit(LibraryBinding& binding, const char* missingText) {
  if (binding.load()) return true;
  os::ui::showMessage("Error", missingText);
  os::ui::requestQuit();
  return false;
}

}  // namespace vantor
