#include "exchange/data_packet.h"

#include <charconv>
#include <cstdio>

#include "os/code_page.h"

namespace surva {

int DataPacket::fieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (os::equalsIgnoringCase(fields[i].name, name)) return int(i);
  }
  return -1;
}

void DataPacket::addField(PacketField field) {
  if (field.name.empty()) throw EDataPacket("Ein Feld hat keinen Namen.");
  if (fieldIndex(field.name) >= 0) throw EDataPacket("Das Feld " + field.name + " steht doppelt in der Datei.");
  fields.push_back(std::move(field));
  for (PacketRecord& record : records) record.values.emplace_back();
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
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parts[i]);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  }
  CalendarDate date{parts[0], parts[1], parts[2]};
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) return std::nullopt;
  bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  int days = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
  if (date.day > days) return std::nullopt;
  return date;
}

}  // namespace surva
