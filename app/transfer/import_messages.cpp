#include "transfer/import_messages.h"

namespace surva {

std::string storedButFileKept(int32_t id, std::string_view fileName, FileKept kept, std::string_view reason,
                              bool listed) {
  std::string text = "Der Fragebogen wurde als Nummer " + std::to_string(id) + " gespeichert.\r\nDie Datei \"" +
                     std::string(fileName) + "\"";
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
  return text + "\r\n" +
         (listed ? "Surva erkennt die Datei trotzdem wieder: Wird sie noch einmal importiert, fragt Surva vorher "
                   "nach. L\xF6schen Sie die Datei, sobald das m\xF6glich ist."
                 : "L\xF6schen Sie die Datei, sobald das m\xF6glich ist, damit der Fragebogen nicht ein zweites Mal "
                   "importiert wird.");
}

}  // namespace surva
