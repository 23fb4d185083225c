#include "transfer/exchange_import.h"

#include <cerrno>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "exchange/exchange_file.h"
#include "exchange/held_exchange_file.h"
#include "os/code_page.h"
#include "os/file.h"
#include "os/os_error.h"
#include "survey/answers_not_kept.h"
#include "survey/new_questionnaire.h"
#include "survey/table_messages.h"
#include "transfer/evaluation.h"
#include "transfer/import_messages.h"
#include "transfer/imported_files.h"
#include "ui/system_error_text.h"
#include "ui/user_error.h"

namespace surva {

namespace {

const char kCaption[] = "Fragebogen Import";
const char kFileUnchanged[] = "Die Datei bleibt unver\xE4ndert.";
const char kImportListNotRead[] =
    "Der Fragebogen kann nicht importiert werden: Die Liste der importierten Frageb\xF6gen (surva.imp) im "
    "Programmordner kann nicht gelesen werden.\r\nPr\xFC" "fen Sie, ob der Programmordner erreichbar ist und Sie dort "
    "lesen und schreiben d\xFCrfen, und importieren Sie die Datei dann noch einmal. Die Datei bleibt unver\xE4ndert.";

// The table's text form of a packet value: dates as dd.MM.yyyy.
std::string tableText(const PacketField& field, const std::string& value) {
  if (field.fieldType != "date") return value;
  std::optional<CalendarDate> date = parsePacketDate(value);
  if (!date) throw EDataPacket("Ung\xFCltiges Datum im Feld " + field.name + ": " + value);
  return shortDate(*date);
}

// The identifier a file carries, read as a number (an imported file carries
// the one the import gave it; "00" is as new as "0"). Null reads as 0.
int64_t storedIdentifier(const PacketField& field, const PacketValue& value) {
  if (!value) return 0;
  int64_t id = 0;
  auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), id);
  if (value->empty() || error != std::errc() || end != value->data() + value->size()) {
    throw EDataPacket("Die ID der Datei ist keine Zahl: " + *value + " (Feld " + field.name + ").");
  }
  return id;
}

// The position of the table's field of that name, -1 when it has none.
int tableFieldIndex(const SurveyTable& table, std::string_view name) {
  for (int i = 0; i < table.FieldCount(); ++i) {
    if (os::equalsIgnoringCase(table.FieldName(i), name)) return i;
  }
  return -1;
}

bool tableHasField(const SurveyTable& table, std::string_view name) { return tableFieldIndex(table, name) >= 0; }

// One answer of the file into the table's field of that name. A file from a
// portable copy with another question list names a field this table lacks.
void copyField(SurveyTable& table, const PacketField& field, const std::string& value) {
  const std::string text = tableText(field, value);
  auto message = [&]() -> std::string {
    const std::string cannot = "Der Fragebogen kann nicht importiert werden: ";
    if (tableHasField(table, field.name)) {
      return cannot + "Die Antwort \"" + value + "\" auf die Frage " + field.name +
             " passt nicht in die Fragebogentabelle.\r\nDie Datei stammt wohl nicht aus einer USB-Version dieser "
             "Installation. " + kFileUnchanged;
    }
    return cannot + "Er enth\xE4lt die Frage " + field.name +
           ", die diese Installation nicht kennt.\r\nDie USB-Version hat eine andere Fragenliste als diese "
           "Installation. Bringen Sie die Installation auf den Stand der USB-Version und importieren Sie die Datei "
           "danach noch einmal. " + kFileUnchanged;
  };
  explainFailure(message, [&] { table.SetFieldText(field.name, text); });
}

// Every rating of the file is one of "0" to "5": a rating the settings here
// no longer offer (not applicable, switched off since the portable copy
// was made) is stored as it is, as a change keeps it, and the capture form
// shows it greyed. Anything else would be stored as a number no question
// has and counted by the evaluation. A free-text answer and one never
// given (blank) pass; a field this table lacks is refused as it is copied.
void checkRatings(const DataPacket& packet, const PacketRecord& record, const Questionnaire& questionnaire,
                  const SurveyTable& table, const std::filesystem::path& fileName) {
  for (const auto& [position, value] : record.present()) {
    const std::string& id = packet.fields()[position].name;
    if (!Questionnaire::isQuestion(id) || questionnaire.isMemo(id) || !tableHasField(table, id)) continue;
    if (value.empty() || (value.size() == 1 && value[0] >= '0' && value[0] <= '0' + Questionnaire::kNotApplicable)) {
      continue;
    }
    throw UserError("Der Fragebogen aus der Datei \"" + os::utf8ToAnsi(fileName.filename().string()) +
                    "\" kann nicht importiert werden: Die Frage " + id + " (" + questionnaire.shownTitle(id) +
                    ") hat die Bewertung \"" + value + "\", die es nicht gibt (m\xF6glich sind 0 bis " +
                    std::to_string(Questionnaire::kNotApplicable) + ").\r\n" + kFileUnchanged);
  }
}

// What the table would not keep as the file has it: a free-text answer
// longer than its character field, or with characters that the table's
// code page lacks (they would be stored as '?'). One line per answer, in
// the user's words; empty when everything fits.
std::string answersNotKeptWhole(const DataPacket& packet, const PacketRecord& record,
                                const Questionnaire& questionnaire, const SurveyTable& table) {
  std::string lines;
  for (const auto& [position, value] : record.present()) {
    const std::string& id = packet.fields()[position].name;
    const int field = tableFieldIndex(table, id);
    if (field < 0 || table.FieldType(field) != 'C') continue;
    if (const size_t unkept = record.unkept(position); unkept > 0) {
      lines += "\r\n- " + answerWithCharactersLacked(questionnaire, id, unkept);
    }
    if (const int room = table.FieldSize(field); room > 0 && value.size() > size_t(room)) {
      lines += "\r\n- " + answerTooLong(questionnaire, id, value.size(), size_t(room));
    }
  }
  return lines;
}

// The file, held until it is disposed of; nothing when it is being imported
// elsewhere or gone, which the user is told.
std::optional<HeldExchangeFile> takeForImport(const std::filesystem::path& fileName, Prompter& prompter) {
  const std::string name = "Die Datei \"" + os::utf8ToAnsi(fileName.filename().string()) + "\"";
  try {
    return HeldExchangeFile::take(fileName);
  } catch (const os::SharingViolation&) {
    prompter.inform(MessageKind::Information, kCaption,
                    name + " wird gerade an einem anderen Arbeitsplatz importiert. Sie wird hier nicht importiert.");
  } catch (const os::OsError& e) {
    if (e.code() != ENOENT) throw;
    prompter.inform(MessageKind::Information, kCaption,
                    name + " ist nicht mehr vorhanden: Sie wurde wohl an einem anderen Arbeitsplatz importiert und "
                           "gel\xF6scht.");
  }
  return std::nullopt;
}

// Why a file could not be changed, in the user's words.
std::string reasonOf(const std::exception& e) {
  if (const int code = systemErrorOf(e)) return systemErrorText(code);
  return e.what();  // the packet's own refusal, in German
}

// The fingerprint of the file's questionnaire as the table's current record holds it.
std::string fingerprintInTable(const SurveyTable& table, const DataPacket& packet, const PacketRecord& record) {
  return storedFingerprint(packet, record, [&](size_t field) { return table.FieldText(packet.fields()[field].name); });
}

// The dates of the questionnaire an earlier import stored, as the table
// shows them; nothing when it is no longer stored. Its number alone does
// not tell: once it is deleted, the number goes to the next questionnaire,
// another patient's. The record under it is that import's only where its
// fields hold what the import stored (a line of an earlier version noted
// nothing of it: what the file gives, as that import stored it).
std::optional<StoredDates> storedDates(SurveyTable& table, const ImportedFiles::Import& before,
                                       const DataPacket& packet, const PacketRecord& record) {
  if (before.id <= 0 || !table.Seek(std::to_string(before.id))) return std::nullopt;
  const std::string stored =
      !before.stored.empty()
          ? before.stored
          : storedFingerprint(packet, record,
                              [&](size_t field) { return tableText(packet.fields()[field], *record.value(field)); });
  if (fingerprintInTable(table, packet, record) != stored) return std::nullopt;
  return StoredDates{table.FieldText("EDATUM"), table.FieldText("ADATUM")};
}

// Deletes the imported file or writes it anew with the identifier `id`
// given, as the user chooses; where it cannot be, the user is told the
// questionnaire's number and what to do.
void disposeOf(HeldExchangeFile& held, const DataPacket& packet, int32_t id, Prompter& prompter) {
  const std::string name = os::utf8ToAnsi(held.path().filename().string());
  if (!held.changeable()) {
    prompter.inform(MessageKind::Warning, kCaption, storedButFileKept(id, name, FileKept::ReadOnly, ""));
    return;
  }
  // The file may be the only copy of the questionnaire: deleting it needs a deliberate Yes.
  const bool remove = prompter.ask(MessageKind::Question, "L\xF6schen",
                                   "Soll die importierte Datei gel\xF6scht werden?", DefaultButton::No);
  try {
    if (remove) {
      held.remove();
    } else {
      held.replace(packet);
    }
  } catch (const std::exception& e) {
    prompter.inform(MessageKind::Warning, kCaption,
                    storedButFileKept(id, name, remove ? FileKept::NotDeleted : FileKept::NotMarked, reasonOf(e)));
  }
}

}  // namespace

// The file is held from its reading to its disposal: a second workstation
// importing it at the same time is refused, one that comes after finds it
// deleted or carrying the identifier given here. Where the file cannot be
// held against readers or changed (a write-protected medium, a read-only
// share), the list of imported questionnaires tells it instead.
bool ExchangeImport::ImportVorbereitung(const std::filesystem::path& fileName) {
  std::optional<HeldExchangeFile> held = takeForImport(fileName, prompter_);
  if (!held) return false;
  DataPacket packet = held->load();
  if (packet.fieldIndex("F020517") < 0) {
    prompter_.inform(MessageKind::Information, kCaption,
                     "Import nicht m\xF6glich. \n\r\n\rDer Fragebogen wurde mit einer \xE4lteren Surva-Version erstellt.");
    return false;
  }
  const int idField = packet.fieldIndex("ID");
  if (idField < 0 || packet.records.size() != 1) {
    throw EDataPacket("Die Datei enth\xE4lt keinen Fragebogen.");
  }
  PacketRecord& record = packet.records.front();
  checkRatings(packet, record, questionnaire_, table_, fileName);
  const std::string fingerprint = questionnaireFingerprint(packet, record);
  // The list is read under the identifier lock only: a workstation notes
  // its import there before it stores the questionnaire, and holds the
  // lock until the store is done or its note taken back.
  ImportedFiles imported(table_.GetFullTableName());
  auto importedAs = [&](const IdentifierLock&) {
    return explainFailure(kImportListNotRead, [&] { return imported.importedAs(fingerprint); });
  };
  // Named by the number it got and its dates, the questionnaire read before
  // is told from another patient's who answered alike. Enter must not
  // import a questionnaire a second time.
  auto importAgain = [&](const ImportedFiles::Import& listed) {
    return prompter_.ask(MessageKind::Question, kCaption,
                         importAgainQuestion(listed.id, storedDates(table_, listed, packet, record)),
                         DefaultButton::No);
  };
  // The list, where it knows the file, names this installation's number;
  // a file marked elsewhere names that of the installation that marked it,
  // which may be another installation's: the questionnaire stored here
  // under it is no reason to name.
  std::optional<ImportedFiles::Import> before = importedAs(lockIdentifiers(table_));
  bool agreed = before.has_value();
  if (before) {
    if (!importAgain(*before)) return false;
  } else if (const int64_t marked =
                 storedIdentifier(packet.fields()[size_t(idField)], record.value(size_t(idField)))) {
    agreed = true;
    if (!prompter_.ask(MessageKind::Question, kCaption, importAgainQuestion(marked, std::nullopt, true),
                       DefaultButton::No)) {
      return false;
    }
  }
  // An answer the table would cut or change is stored only when the user
  // says so, knowing which; otherwise nothing is stored and the file stays.
  if (const std::string notKept = answersNotKeptWhole(packet, record, questionnaire_, table_);
      !notKept.empty() &&
      !prompter_.ask(MessageKind::Question, kCaption,
                     "Der Fragebogen aus der Datei \"" + os::utf8ToAnsi(fileName.filename().string()) +
                         "\" kann nicht unver\xE4ndert gespeichert werden:" + notKept +
                         "\r\nWollen Sie ihn trotzdem so importieren?",
                     DefaultButton::No)) {
    return false;
  }

  // Importieren: the identifier is given as the record is appended. Another
  // workstation may have stored the same questionnaire since the list was
  // read: asked again under the identifier lock, the list is up to date.
  int32_t id = 0;
  for (;;) {
    {
      const IdentifierLock lock = lockIdentifiers(table_);
      if (!agreed) before = importedAs(lock);
      if (agreed || !before) {
        // Noted with the record, under the lock: the list knows every
        // questionnaire stored, and no other workstation stores this one
        // meanwhile. Declared after the lock, the note is taken back while
        // the lock is still held when the store fails.
        std::optional<ImportedFiles::Note> note;
        id = appendQuestionnaire(table_, lock, [&](int32_t given) {
          for (const auto& [field, value] : record.present()) {
            if (int(field) == idField) continue;
            copyField(table_, packet.fields()[field], value);
          }
          const std::string stored = fingerprintInTable(table_, packet, record);
          note.emplace(
              explainFailure(questionnaireNotStored, [&] { return imported.add(fingerprint, given, stored); }));
        });
        note->keep();
        break;
      }
    }
    // Stored at another workstation meanwhile: asked without the lock.
    if (!importAgain(*before)) return false;
    agreed = true;
  }
  record.set(size_t(idField), std::to_string(id));

  disposeOf(*held, packet, id, prompter_);
  return true;
}

}  // namespace surva
