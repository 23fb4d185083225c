#include "forms/guarded.h"

#include <exception>
#include <new>

namespace surva {

bool runGuarded(Prompter& prompter, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::bad_alloc&) {
    prompter.inform(MessageKind::Error, "", "Zu wenig Arbeitsspeicher.");
  } catch (const std::exception& e) {
    prompter.inform(MessageKind::Error, "", e.what());
  }
  return false;
}

}  // namespace surva
