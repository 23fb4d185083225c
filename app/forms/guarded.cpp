#include "forms/guarded.h"

#include <QDebug>

#include <exception>
#include <new>

#include "ui/user_error.h"
#include "widgets/qt_text.h"

namespace surva {

bool runGuarded(Prompter& prompter, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::bad_alloc&) {
    prompter.inform(MessageKind::Error, "", "Zu wenig Arbeitsspeicher.");
  } catch (const UserError& e) {
    // The report underneath goes to the program's log (Qt's message log, on
    // standard error and in the session's journal) for whoever looks into it.
    if (!e.detail().empty()) {
      qWarning().noquote() << qt(e.what()).section(QLatin1Char('\r'), 0, 0) << "--" << qt(e.detail());
    }
    prompter.inform(MessageKind::Error, "", e.what());
  } catch (const std::exception& e) {
    prompter.inform(MessageKind::Error, "", e.what());
  }
  return false;
}

}  // namespace surva
