/*
 * Turns an operating-system error number into a German sentence for the user, and says whether a
 * number means a full disk. The number systemErrorOf takes from a caught failure can go straight
 * to both; its 0 gets the default sentence and is no full disk.
 */
#include "ui/system_error_text.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <new>

#include "os/os_error.h"

namespace surva {

// Numbers the user would act on alike share one sentence. Any number not listed, 0 included, is
// told by its digits, so 0 gives "(Nummer 0)".
std::string systemErrorText(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return "Die Datei oder der Ordner wurde nicht gefunden.";
    case EACCES:
    case EPERM:
      return "Der Zugriff wurde verweigert.";
    case ENOSPC:
    case EDQUOT:
      return "Auf dem Datentr\xE4ger ist nicht genug Platz.";
    case EROFS:
      return "Der Datentr\xE4ger ist schreibgesch\xFCtzt.";
    case EBUSY:
    case ETXTBSY:
      return "Die Datei wird gerade von einem anderen Programm oder Arbeitsplatz benutzt.";
    case EEXIST:
      return "Die Datei ist bereits vorhanden.";
    case EISDIR:
      return "Statt einer Datei wurde ein Ordner angegeben.";
    case ENOTEMPTY:
      return "Der Ordner ist nicht leer.";
    case ENAMETOOLONG:
      return "Der Dateiname ist zu lang.";
    case EFBIG:
      return "Die Datei ist zu gro\xDF.";
    case EMFILE:
    case ENFILE:
      return "Es sind zu viele Dateien ge\xF6" "ffnet.";
    case ENOMEM:
      return "Zu wenig Arbeitsspeicher.";
    case EIO:
      return "Beim Lesen oder Schreiben des Datentr\xE4gers ist ein Fehler aufgetreten.";
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ETIMEDOUT:
      return "Das Netzlaufwerk ist nicht erreichbar.";
    default:
      return "Das Betriebssystem meldet einen Fehler (Nummer " + std::to_string(code) + ").";
  }
}

// Reads the one list in the header: ENOSPC and EDQUOT give true, every other number false.
bool isDiskFull(int code) {
  return std::find(std::begin(kDiskFullErrors), std::end(kDiskFullErrors), code) != std::end(kDiskFullErrors);
}

// Tried in this order. The filesystem error's value() is taken whatever its category. bad_alloc
// carries no number, so it is given ENOMEM and gets the memory sentence.
int systemErrorOf(const std::exception& failure) {
  if (const auto* os = dynamic_cast<const os::OsError*>(&failure)) return os->code();
  if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) return fs->code().value();
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return ENOMEM;
  return 0;
}

}  // namespace surva
