/*
 * Edits the single questionnaire of an exchange file through the CaptureRecord interface. begin
 * loads the file named by the caller's path, or makes a new packet. value and setValue convert
 * between form text and packet values. post writes the file and stores its path back through the
 * caller's reference. before_ holds the record as it was when editing began, which cancel puts
 * back; a new questionnaire has none and is dropped.
 */
#include "survey/exchange_capture_record.h"

#include <cstdio>

#include "exchange/exchange_file.h"
#include "os/clock.h"
#include "os/code_page.h"
#include "os/file.h"

namespace surva {
namespace {

// Zero-pads, so 3 February 2011 becomes "03.02.2011".
std::string formDate(const CalendarDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
  return text;
}

// dd.MM.yyyy (or d.M.yyyy) to the packet's YYYYMMDD; nothing for other text.
std::optional<std::string> packetDateOfFormText(std::string_view text) {
  // The scan must stop at exactly three numbers: a trailing character fills tail and makes the
  // count 4, which is refused. "3.2.2011" passes and becomes packetDate(2011, 2, 3), which is kept
  // only if parsePacketDate accepts it.
  int day = 0, month = 0, year = 0;
  char tail = 0;
  std::string copy(text);
  if (std::sscanf(copy.c_str(), "%2d.%2d.%4d%c", &day, &month, &year, &tail) != 3) return std::nullopt;
  std::string packet = packetDate(year, month, day);
  if (!parsePacketDate(packet)) return std::nullopt;
  return packet;
}

}  // namespace

// For example (2011, 2, 3, 14, 5, 9) gives "03.02.2011 - 14-05-09.sur".
std::string exchangeFileName(int year, int month, int day, int hour, int minute, int second) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d - %02d-%02d-%02d.sur", day, month, year, hour, minute, second);
  return text;
}

ExchangeCaptureRecord::ExchangeCaptureRecord(const Questionnaire& questionnaire, std::filesystem::path rootFolder,
                                             std::filesystem::path& exchangeFile)
    : questionnaire_(questionnaire), rootFolder_(std::move(rootFolder)), exchangeFile_(exchangeFile) {}

// newRecord is not consulted. A loaded packet that is not being edited is reopened for a change.
// Otherwise an existing file is loaded and must hold exactly one questionnaire. Only when neither
// applies is a new packet made, with id in field 0 and today's date in field 1.
CaptureRecord::Begun ExchangeCaptureRecord::begin(bool, int32_t id) {
  if (packet_ && !packet_->records.empty() && !editing_) {
    before_ = packet_->records.front();
    editing_ = true;
    return Begun::Change;
  }
  if (!exchangeFile_.empty() && os::fileExists(exchangeFile_)) {
    DataPacket loaded = loadExchangeFile(exchangeFile_);
    if (loaded.records.size() != 1) {
      throw EDataPacket(exchangeFile_.filename().string() + " enth\xE4lt nicht genau einen Fragebogen.");
    }
    packet_ = std::move(loaded);
    before_ = packet_->records.front();
    editing_ = true;
    return Begun::Change;
  }
  packet_ = newQuestionnairePacket(questionnaire_);
  packet_->records.emplace_back();
  before_.reset();
  editing_ = true;
  os::LocalDateTime now = os::now();
  record().set(0, std::to_string(id));
  record().set(1, packetDate(now.year, now.month, now.day));
  return Begun::New;
}

PacketRecord& ExchangeCaptureRecord::record() {
  if (!packet_ || packet_->records.empty()) throw EDataPacket("Es ist kein Fragebogen ge\xF6" "ffnet.");
  return packet_->records.front();
}

// Writes the field's position through index and throws for an unknown name or no packet.
const PacketField& ExchangeCaptureRecord::field(std::string_view name, int* index) const {
  *index = packet_ ? packet_->fieldIndex(name) : -1;
  if (*index < 0) throw EDataPacket("Feld " + std::string(name) + " nicht gefunden");
  return packet_->fields()[size_t(*index)];
}

// An unknown field or a missing value gives empty text instead of throwing. A stored date that
// does not parse also shows as empty.
std::string ExchangeCaptureRecord::value(std::string_view name) const {
  if (!packet_ || packet_->records.empty() || packet_->fieldIndex(name) < 0) return {};
  int index = 0;
  const PacketField& f = field(name, &index);
  const PacketValue stored = packet_->records.front().value(size_t(index));
  if (!stored) return {};
  if (f.fieldType == "date") {
    std::optional<CalendarDate> date = parsePacketDate(*stored);
    return date ? formDate(*date) : std::string();
  }
  return *stored;
}

// Empty text stores no value, an invalid date throws, and a sized string is cut to its width, so
// 300 characters into a width-250 field keep the first 250.
void ExchangeCaptureRecord::setValue(std::string_view name, std::string_view text) {
  int index = 0;
  const PacketField& f = field(name, &index);
  PacketValue value = std::string(text);
  if (text.empty()) {
    value.reset();
  } else if (f.fieldType == "date") {
    value = packetDateOfFormText(text);
    if (!value) throw EDataPacket("\"" + std::string(text) + "\" ist kein g\xFCltiges Datum.");
  } else if (f.fieldType == "string" && f.width > 0 && text.size() > size_t(f.width)) {
    value = std::string(text.substr(0, size_t(f.width)));
  }
  record().set(size_t(index), std::move(value));
}

std::string ExchangeCaptureRecord::typedText(std::string_view name) const {
  if (!packet_ || packet_->records.empty()) return {};
  const int index = packet_->fieldIndex(name);
  return index < 0 ? std::string() : packet_->records.front().typedText(size_t(index));
}

void ExchangeCaptureRecord::setTypedText(std::string_view name, std::string_view utf8) {
  int index = 0;
  const PacketField& f = field(name, &index);
  // Dates and sized strings go through cp1252 and setValue so that they are checked and cut; other
  // fields keep the UTF-8 text as typed.
  if (f.fieldType == "date" || (f.fieldType == "string" && f.width > 0)) {
    setValue(name, os::utf8ToAnsi(utf8));  // checked and cut as any value of such a field
  } else if (utf8.empty()) {
    record().set(size_t(index), std::nullopt);
  } else {
    record().setTypedText(size_t(index), utf8);
  }
}

// Field 0 is reset to "0" before saving. A record without a file gets a name from the current time
// in the root folder. State changes only after saveExchangeFile returns, so a failed save leaves
// the record editing.
int32_t ExchangeCaptureRecord::post() {
  record().set(0, "0");  // not imported yet: the central import gives the identifier
  std::filesystem::path file = exchangeFile_;
  if (file.empty()) {
    os::LocalDateTime now = os::now();
    file = rootFolder_ / exchangeFileName(now.year, now.month, now.day, now.hour, now.minute, now.second);
  }
  saveExchangeFile(file, *packet_);
  exchangeFile_ = file;
  editing_ = false;
  before_ = packet_->records.front();
  return 0;
}

// After post, before_ holds the saved record, so a later cancel restores it, not the state from
// before the first edit.
void ExchangeCaptureRecord::cancel() {
  if (!editing_) return;
  editing_ = false;
  if (before_) {
    record() = *before_;
  } else {
    packet_.reset();  // a discarded new questionnaire leaves nothing behind
  }
}

}  // namespace surva
