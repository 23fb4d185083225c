/*
 * Loads, reads and saves exchange files, and builds the field list of a new questionnaire packet.
 * Loading checks the path, then hands the bytes to readExchangeBytes, which parses them with
 * readDataPacket. Saving writes writeDataPacket's output through os::writeFileReplacing.
 */
#include "exchange/exchange_file.h"

#include <cerrno>

#include "exchange/packet_xml.h"
#include "os/code_page.h"
#include "os/file.h"
#include "os/os_error.h"

namespace surva {

DataPacket loadExchangeFile(const std::filesystem::path& path) {
  std::string name = os::utf8ToAnsi(path.filename().string());
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  // A path that cannot be checked fails as an OS error, while one that is not a regular file is
  // refused as a packet error.
  if (error) throw os::OsError(error.value(), "open " + path.string());
  if (!std::filesystem::is_regular_file(status)) throw EDataPacket(name + " ist keine Datei.");
  // The size is checked before the whole file is read into memory.
  if (std::filesystem::file_size(path) > kMaxExchangeFileSize) {
    throw EDataPacket(name + " ist zu gro\xDF f\xFCr eine Surva-Austauschdatei.");
  }
  return readExchangeBytes(name, os::readWholeFile(path));
}

DataPacket readExchangeBytes(std::string_view fileName, std::string_view bytes) {
  const std::string name(fileName);
  // The same cap applies to bytes that did not come through loadExchangeFile. A parse refusal is
  // thrown again with the file name in front.
  if (bytes.size() > kMaxExchangeFileSize) throw EDataPacket(name + " ist zu gro\xDF f\xFCr eine Surva-Austauschdatei.");
  try {
    return readDataPacket(bytes);
  } catch (const EDataPacket& e) {
    throw EDataPacket(name + ": " + e.what());
  }
}

void saveExchangeFile(const std::filesystem::path& path, const DataPacket& packet) {
  os::writeFileReplacing(path, writeDataPacket(packet));
}

DataPacket newQuestionnairePacket(const Questionnaire& questionnaire) {
  DataPacket packet;
  packet.addField({"ID", "i4", "", 0});
  packet.addField({"EDatum", "date", "", 0});
  packet.addField({"ADatum", "date", "", 0});
  for (const std::string& id : questionnaire.entries()) {
    // Non-questions, hidden questions and identifiers already added are skipped. A repeated
    // identifier would otherwise make addField throw.
    if (!Questionnaire::isQuestion(id) || !questionnaire.visible(id) || packet.fieldIndex(id) >= 0) continue;
    if (questionnaire.isMemo(id)) {
      packet.addField({id, "bin.hex", "Text", 150});
    } else {
      packet.addField({id, "string", "", 1});
    }
  }
  return packet;
}

}  // namespace surva
