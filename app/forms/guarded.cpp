#include "forms/guarded.h"

#include <QDebug>

#include <exception>
#include <filesystem>
#include <new>

#include "config/osl_ini.h"
#include "exchange/data_packet.h"
#include "files/portable_copy.h"
#include "os/os_error.h"
#include "schema/osl_db.h"
#include "schema/schema_update.h"
#include "ui/system_error_text.h"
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
  } catch (const os::OsError& e) {
    // The system's text is English and names what we were doing in our
    // words, not the user's: it goes to the log, the user is told in German.
    qWarning().noquote() << QString::fromUtf8(e.what());
    prompter.inform(MessageKind::Error, "", systemErrorText(e.code()));
  } catch (const std::filesystem::filesystem_error& e) {
    qWarning().noquote() << QString::fromUtf8(e.what());
    prompter.inform(MessageKind::Error, "", systemErrorText(e.code().value()));
  } catch (const EDataPacket& e) {
    prompter.inform(MessageKind::Error, "", e.what());
  } catch (const EPortableCopy& e) {
    prompter.inform(MessageKind::Error, "", e.what());
  } catch (const EConfigFile& e) {
    prompter.inform(MessageKind::Error, "", e.what());
  } catch (const EUpdateFailed& e) {
    prompter.inform(MessageKind::Error, "", e.what());
  } catch (const ESchemaChange& e) {
    prompter.inform(MessageKind::Error, "", e.what());
  } catch (const std::exception& e) {
    // Any other text comes from the engine or the components, in English
    // ("Field 'F010101' not found"): it is for the log, the user is told
    // in German what to do.
    qWarning().noquote() << qt(e.what());
    prompter.inform(MessageKind::Error, "", kStepFailed);
  }
  return false;
}

}  // namespace surva
