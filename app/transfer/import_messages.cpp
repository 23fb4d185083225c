/*
 * Builds the two cp1252 texts the import shows the user: one names the number a stored
 * questionnaire got and why its file stayed, the other asks before a second import, naming the
 * earlier number only when it is known.
 */
#include "transfer/import_messages.h"

namespace surva {

std::string storedButFileKept(int32_t id, std::string_view fileName, FileKept kept, std::string_view reason) {
  std::string text = "Der Fragebogen wurde als Nummer " + std::to_string(id) + " gespeichert.\r\nDie Datei \"" +
                     std::string(fileName) + "\"";
  // Each FileKept value adds its own reason; ReadOnly ignores `reason`.
  switch (kept) {
    case FileKept::ReadOnly:
      text += " kann aber nicht gel\xF6scht oder ge\xE4ndert werden, weil sie schreibgesch\xFCtzt ist oder Sie in "
              "ihrem Ordner nicht schreiben d\xFCrfen.";
      break;
    case FileKept::NotDeleted:
      text += " konnte aber nicht gel\xF6scht werden: " + std::string(reason);
      break;
    case FileKept::NotMarked:
      text += " konnte aber nicht mit der neuen Nummer gespeichert werden: " + std::string(reason);
      break;
  }
  return text +
         "\r\nSurva erkennt die Datei trotzdem wieder: Wird sie noch einmal importiert, fragt Surva vorher nach. "
         "L\xF6schen Sie die Datei, sobald das m\xF6glich ist.";
}

std::string importAgainQuestion(int64_t id, const std::optional<StoredDates>& dates, bool numberOfTheFile) {
  std::string text = "Die Surva Importdatei wurde bereits eingelesen";
  // An id of 0 means the earlier number is unknown, so the text goes straight on to the
  // explanation.
  if (id != 0) {
    text += ": als Fragebogen Nummer " + std::to_string(id);
    // A number marked in the file may be another installation's, so no stored dates are shown for
    // it.
    if (numberOfTheFile) {
      text += " (so in der Datei vermerkt)";
    } else if (!dates) {
      text += ", der hier nicht mehr gespeichert ist";
    } else {
      // An empty date is left out: with no captured date and a filled-in date of 20.12.2011, only
      // the filled-in date is named.
      if (!dates->captured.empty()) text += ", erfasst am " + dates->captured;
      if (!dates->filledIn.empty()) text += ", ausgef\xFCllt am " + dates->filledIn;
    }
  }
  return text +
         ".\r\nSurva erkennt einen Fragebogen an seinen Daten und Antworten. Stammt die Datei von einem anderen "
         "Patienten, der am selben Tag genauso geantwortet hat, ist sie noch nicht eingelesen.\r\n"
         "Wollen Sie die Datei trotzdem importieren?";
}

}  // namespace surva
