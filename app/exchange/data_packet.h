// The exchange file's content as data: the field list and the current
// records of a client-dataset data packet, values in the packet's own text
// forms (i4 as decimal digits, date as YYYYMMDD, texts as cp1252 bytes).
// Knows nothing of XML; the questionnaire's dataset is built on it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace surva {

// A data packet that cannot be read; the text (cp1252) says why.
class EDataPacket : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PacketField {
  std::string name;       // attrname
  std::string fieldType;  // "i4", "date", "string", "bin.hex" ...
  std::string subType;    // "Text" for a memo
  int width = 0;          // characters of a string, 0 when not given

  bool isMemo() const { return fieldType == "bin.hex" && subType == "Text"; }
};

using PacketValue = std::optional<std::string>;  // nothing: the field is null

struct PacketRecord {
  std::vector<PacketValue> values;  // one per field, in field order
};

struct DataPacket {
  std::vector<PacketField> fields;
  std::vector<PacketRecord> records;

  // The field's position, names compared without regard to case; -1 when absent.
  int fieldIndex(std::string_view name) const;
  // Adds a field; refuses a name the packet has already (EDataPacket).
  void addField(PacketField field);
};

// The packet's date text (YYYYMMDD) of a calendar date, and back; nothing
// for a text that is no valid date.
std::string packetDate(int year, int month, int day);
struct CalendarDate {
  int year, month, day;
};
std::optional<CalendarDate> parsePacketDate(std::string_view text);

}  // namespace surva
