#include "transfer/exchange_import.h"

#include <stdexcept>

#include "exchange/exchange_file.h"
#include "os/file.h"
#include "transfer/evaluation.h"

namespace surva {

namespace {

const char kCaption[] = "Fragebogen Import";

// The table's text form of a packet value: dates as dd.MM.yyyy.
std::string tableText(const PacketField& field, const std::string& value) {
  if (field.fieldType != "date") return value;
  std::optional<CalendarDate> date = parsePacketDate(value);
  if (!date) throw EDataPacket("Ung\xFCltiges Datum im Feld " + field.name + ": " + value);
  return shortDate(*date);
}

}  // namespace

bool ExchangeImport::ImportVorbereitung(const std::filesystem::path& fileName) {
  DataPacket packet = loadExchangeFile(fileName);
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
  const std::string storedId = record.values[size_t(idField)].value_or("0");
  if (storedId != "0" &&
      !prompter_.ask(MessageKind::Question, kCaption,
                     "Die Surva Importdatei wurde bereits eingelesen. Wollen Sie die Datei trotzdem importieren?")) {
    return false;
  }

  // Importieren.
  table_.GoBottom();
  const int32_t id = table_.GetInteger("ID") + 1;
  record.values[size_t(idField)] = std::to_string(id);
  table_.Insert();
  try {
    for (size_t i = 0; i < packet.fields.size(); ++i) {
      const PacketValue& value = record.values[i];
      if (!value) continue;
      table_.SetFieldText(packet.fields[i].name, tableText(packet.fields[i], *value));
    }
    table_.Post();
  } catch (...) {
    table_.Cancel();
    throw;
  }

  if (prompter_.ask(MessageKind::Question, "L\xF6schen", "Soll die importierte Datei gel\xF6scht werden?")) {
    os::removeFile(fileName);
  } else {
    saveExchangeFile(fileName, packet);
  }
  return true;
}

}  // namespace surva
