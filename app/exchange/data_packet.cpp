/*
 * Stores packet records sparsely and keeps the field list with an upper-case name index. A record
 * holds its cp1252 values and, only where cp1252 lost characters, the UTF-8 text as typed. set and
 * setTypedText keep those two maps consistent. Also turns dates into and out of the packet's
 * eight-digit text.
 */
#include "exchange/data_packet.h"

#include <charconv>
#include <cstdio>

#include "config/cp1252_fit.h"
#include "os/code_page.h"

namespace surva {

PacketRecord::PacketRecord(const std::vector<PacketValue>& values) {
  // Null values are skipped by set, so a record built from values keeps only the fields that have
  // one.
  for (size_t field = 0; field < values.size(); ++field) set(field, values[field]);
}

PacketValue PacketRecord::value(size_t field) const {
  auto found = values_.find(field);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void PacketRecord::set(size_t field, PacketValue value) {
  // Every set drops the typed UTF-8 form first, so an old typed text never outlives a new value.
  typed_.erase(field);
  if (value) {
    values_.insert_or_assign(field, std::move(*value));
  } else {
    values_.erase(field);
  }
}

std::string PacketRecord::typedText(size_t field) const {
  // The typed form wins. Otherwise the cp1252 value is converted to UTF-8, and a null field gives
  // an empty text.
  if (auto typed = typed_.find(field); typed != typed_.end()) return typed->second;
  auto found = values_.find(field);
  return found == values_.end() ? std::string() : os::ansiToUtf8(found->second);
}

void PacketRecord::setTypedText(size_t field, std::string_view utf8) {
  std::string ansi = os::utf8ToAnsi(utf8);
  const bool lacks = charactersCp1252Lacks(utf8, ansi) > 0;
  set(field, std::move(ansi));
  // This has to follow set, because set erases the typed entry it would otherwise store.
  if (lacks) typed_.insert_or_assign(field, std::string(utf8));
}

size_t PacketRecord::unkept(size_t field) const {
  auto typed = typed_.find(field);
  return typed == typed_.end() ? 0 : charactersCp1252Lacks(typed->second);
}

int DataPacket::fieldIndex(std::string_view name) const {
  // Names are matched by their upper-case form, so "edatum" finds "EDatum".
  auto found = positionOfUpperName_.find(os::toUpper(name));
  return found == positionOfUpperName_.end() ? -1 : int(found->second);
}

void DataPacket::addField(PacketField field) {
  if (field.name.empty()) throw EDataPacket("Ein Feld hat keinen Namen.");
  // The index is filled before the push, with fields_.size() as the new position, so a refused
  // duplicate leaves both containers unchanged.
  if (!positionOfUpperName_.emplace(os::toUpper(field.name), fields_.size()).second) {
    throw EDataPacket("Das Feld " + field.name + " steht doppelt in der Datei.");
  }
  fields_.push_back(std::move(field));
}

std::string packetDate(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

std::optional<CalendarDate> parsePacketDate(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  int parts[3];
  const size_t offsets[] = {0, 4, 6}, lengths[] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    std::string_view digits = text.substr(offsets[i], lengths[i]);
    // Each part must be digits only, and a sign that from_chars accepts still fails the range
    // checks below.
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parts[i]);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  }
  CalendarDate date{parts[0], parts[1], parts[2]};
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) return std::nullopt;
  // Gregorian rule: a year divisible by 100 leaps only when divisible by 400, so 29 February
  // passes in 2000 but not in 1900.
  bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  int days = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
  if (date.day > days) return std::nullopt;
  return date;
}

}  // namespace surva
