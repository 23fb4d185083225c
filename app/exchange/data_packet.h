// The exchange file's content as data: the field list and the current
// records of a client-dataset data packet, values in the packet's own text
// forms (i4 as decimal digits, date as YYYYMMDD, texts as cp1252 bytes, in
// which the characters cp1252 lacks stand as '?'; a text with such
// characters keeps its full UTF-8 form beside, as the file is UTF-8 and can
// carry every letter).
// Knows nothing of XML; the questionnaire's dataset is built on it.
//
// A packet costs memory in proportion to its text: a record keeps only the
// values it has, and fields are found by name through an index, so neither
// many fields nor many empty rows make it grow or slow down faster than that.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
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

// One record: the values of the fields that have one, by field position.
class PacketRecord {
 public:
  PacketRecord() = default;
  // One value per field, in field order.
  explicit PacketRecord(const std::vector<PacketValue>& values);

  // The field's value; nothing when it is null.
  PacketValue value(size_t field) const;
  // Sets the field's value; nothing makes it null.
  void set(size_t field, PacketValue value);
  // The fields that have a value, in field order.
  const std::map<size_t, std::string>& present() const { return values_; }

  // The field's value as typed or read (UTF-8), every letter kept; the
  // cp1252 value in UTF-8 when it lost none. Empty for null.
  std::string typedText(size_t field) const;
  // Sets the field's value from UTF-8: value() gets its cp1252 form, and
  // typedText() keeps the letters that form lacks.
  void setTypedText(size_t field, std::string_view utf8);
  // How many characters of the typed text have no cp1252 byte and stand as
  // '?' in the value; 0 for a value set in cp1252.
  size_t unkept(size_t field) const;

  bool operator==(const PacketRecord&) const = default;

 private:
  std::map<size_t, std::string> values_;
  std::map<size_t, std::string> typed_;  // UTF-8, only where cp1252 lacks a letter
};

class DataPacket {
 public:
  const std::vector<PacketField>& fields() const { return fields_; }
  // The field's position, names compared without regard to case; -1 when absent.
  int fieldIndex(std::string_view name) const;
  // Adds a field; refuses an empty name and one the packet has already (EDataPacket).
  void addField(PacketField field);

  std::vector<PacketRecord> records;

 private:
  std::vector<PacketField> fields_;
  std::unordered_map<std::string, size_t> positionOfUpperName_;
};

// The packet's date text (YYYYMMDD) of a calendar date, and back; nothing
// for a text that is no valid date.
std::string packetDate(int year, int month, int day);
struct CalendarDate {
  int year, month, day;
};
std::optional<CalendarDate> parsePacketDate(std::string_view text);

}  // namespace surva
