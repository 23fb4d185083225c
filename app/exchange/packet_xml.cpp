#include "exchange/packet_xml.h"

#include <expat.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QXmlStreamWriter>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

#include "exchange/xml_error_text.h"
#include "os/code_page.h"

namespace surva {
namespace {

// RowState bits of a row in a data packet with a change log.
constexpr int kRowDeleted = 2;
constexpr int kRowModified = 8;

// The row attribute that carries the row's state rather than a field's value.
constexpr std::string_view kRowStateAttribute = "RowState";

QString fromAnsi(std::string_view text) { return QString::fromStdString(os::ansiToUtf8(text)); }

[[noreturn]] void refuse(const std::string& reason) { throw EDataPacket(reason); }

using ExpatParser = std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)>;

ExpatParser newParser() {
  // The document is always handed over as UTF-8, whatever its declaration says.
  ExpatParser parser(XML_ParserCreate("UTF-8"), &XML_ParserFree);
  if (!parser) throw std::bad_alloc();
  return parser;
}

// Whether a field name (UTF-8) can stand as a row's attribute name and comes
// back the same: the writer writes only such names, and the reader refuses
// a field it could not write again.
bool isRowAttributeName(const std::string& name) {
  if (name.empty() || name == kRowStateAttribute) return false;
  struct Seen {
    int count = 0;
    bool same = false;
    const std::string* name = nullptr;
  } seen;
  seen.name = &name;
  ExpatParser parser = newParser();
  XML_SetUserData(parser.get(), &seen);
  XML_SetStartElementHandler(parser.get(), [](void* data, const XML_Char*, const XML_Char** attributes) {
    auto* seen = static_cast<Seen*>(data);
    for (; attributes[0]; attributes += 2, ++seen->count) seen->same = *seen->name == attributes[0];
  });
  const std::string probe = "<R " + name + "=\"\"/>";
  return XML_Parse(parser.get(), probe.data(), int(probe.size()), XML_TRUE) == XML_STATUS_OK && seen.count == 1 &&
         seen.same;
}

// XML 1.0 has no form at all for the control characters other than tab,
// line feed and carriage return, not even a character reference, and the
// stream writer leaves them out without a word: a value holding one would
// read back otherwise than it was written. The first such byte, or 0x20
// when there is none.
unsigned char controlCharacterIn(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return byte;
  }
  return 0x20;
}

void refuseControlCharacters(std::string_view text, const std::string& where) {
  const unsigned char byte = controlCharacterIn(text);
  if (byte == 0x20) return;
  static constexpr char kHex[] = "0123456789ABCDEF";
  refuse(where + " enth\xE4lt das Steuerzeichen 0x" + kHex[byte >> 4] + kHex[byte & 0xF] +
         ", das eine Austauschdatei nicht aufnehmen kann.");
}

// The declared encoding, empty when the document has no declaration of one.
std::string declaredEncoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml")) return {};
  std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t quote = declaration.find_first_of("\"'", at);
  if (quote == std::string_view::npos) return {};
  size_t close = declaration.find(declaration[quote], quote + 1);
  if (close == std::string_view::npos) return {};
  return std::string(declaration.substr(quote + 1, close - quote - 1));
}

// The document as UTF-8. Older packets carry no declaration and hold cp1252
// bytes as they are; a document declared as UTF-8 must be UTF-8.
std::string utf8Document(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string encoding = declaredEncoding(bytes);
  bool utf8 = os::equalsIgnoringCase(encoding, "UTF-8") ||
              (encoding.empty() && QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8());
  return utf8 ? std::string(bytes) : os::ansiToUtf8(bytes);
}

std::optional<int64_t> parseInteger(std::string_view text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void checkValue(const PacketField& field, const std::string& value) {
  auto bad = [&](const char* what) { refuse("Der Wert von " + field.name + " ist " + what + "."); };
  if (field.fieldType == "i4" || field.fieldType == "i2" || field.fieldType == "i8") {
    std::optional<int64_t> number = parseInteger(value);
    int64_t limit = field.fieldType == "i2" ? 32767 : field.fieldType == "i4" ? 2147483647 : INT64_MAX;
    if (!number || *number > limit || *number < -limit - 1) bad("keine ganze Zahl");
  } else if (field.fieldType == "date") {
    if (!parsePacketDate(value)) bad("kein Datum");
  } else if (field.fieldType == "string" && field.width > 0 && value.size() > size_t(field.width)) {
    bad("l\xE4nger als das Feld");
  }
}

struct RawRow {
  PacketRecord values;
  int rowState = 0;
};

struct LogEntry {
  int original = 0;
  int kind = 0;
};

using Attributes = const XML_Char**;

PacketField readField(Attributes attributes) {
  PacketField field;
  for (; attributes[0]; attributes += 2) {
    std::string_view name = attributes[0];
    std::string value = os::utf8ToAnsi(attributes[1]);
    if (os::equalsIgnoringCase(name, "attrname")) field.name = value;
    if (os::equalsIgnoringCase(name, "fieldtype")) field.fieldType = value;
    if (os::equalsIgnoringCase(name, "subtype")) field.subType = value;
    if (os::equalsIgnoringCase(name, "width")) {
      std::optional<int64_t> width = parseInteger(value);
      if (!width || *width < 0 || *width > 1 << 20) refuse("Die Breite eines Felds ist ung\xFCltig.");
      field.width = int(*width);
    }
  }
  if (field.fieldType.empty()) refuse("Das Feld " + field.name + " hat keinen Typ.");
  if (!field.name.empty() && !isRowAttributeName(os::ansiToUtf8(field.name))) {
    refuse("Der Feldname " + field.name + " ist als Name in einer Zeile nicht m\xF6glich.");
  }
  return field;
}

std::map<int, LogEntry> readChangeLog(Attributes attributes) {
  std::string text;
  for (; attributes[0]; attributes += 2) {
    if (std::string_view(attributes[0]) == "CHANGE_LOG") text = attributes[1];
  }
  std::vector<int64_t> numbers;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) {
      std::optional<int64_t> number = parseInteger(std::string_view(text).substr(at, end - at));
      if (!number || *number < 0 || *number > INT32_MAX) refuse("Das \xC4nderungsprotokoll ist besch\xE4" "digt.");
      numbers.push_back(*number);
    }
    at = end + 1;
  }
  if (numbers.size() % 3 != 0) refuse("Das \xC4nderungsprotokoll ist besch\xE4" "digt.");
  std::map<int, LogEntry> log;
  for (size_t i = 0; i < numbers.size(); i += 3) log[int(numbers[i])] = {int(numbers[i + 1]), int(numbers[i + 2])};
  return log;
}

RawRow readRow(const DataPacket& packet, Attributes attributes) {
  RawRow row;
  for (; attributes[0]; attributes += 2) {
    std::string name = os::utf8ToAnsi(attributes[0]);
    if (name == kRowStateAttribute) {
      std::optional<int64_t> state = parseInteger(attributes[1]);
      if (!state || *state < 0 || *state > 255) refuse("Der Zeilenstatus ist ung\xFCltig.");
      row.rowState = int(*state);
      continue;
    }
    int index = packet.fieldIndex(name);
    if (index < 0) continue;  // a value of no field has no place to go
    checkValue(packet.fields()[size_t(index)], os::utf8ToAnsi(attributes[1]));
    row.values.setTypedText(size_t(index), attributes[1]);
  }
  return row;
}

// Rows are numbered from 1 in file order. A logged modification carries only
// the values it changed and names the row it changes; a logged deletion
// removes the row it names; every other row is a record of its own.
std::vector<PacketRecord> currentRecords(std::vector<RawRow>& rows, const std::map<int, LogEntry>& log) {
  constexpr size_t kNoPlace = SIZE_MAX;
  std::vector<std::optional<PacketRecord>> view;
  view.reserve(rows.size());
  std::vector<size_t> placeOfRow(rows.size() + 1, kNoPlace);  // by row number
  for (size_t i = 0; i < rows.size(); ++i) {
    int number = int(i) + 1;
    auto logged = log.find(number);
    LogEntry entry = logged == log.end() ? LogEntry{0, rows[i].rowState} : logged->second;
    size_t original = entry.original > 0 && entry.original < number ? placeOfRow[size_t(entry.original)] : kNoPlace;
    if (entry.original != 0 && original == kNoPlace) {
      refuse("Das \xC4nderungsprotokoll nennt eine Zeile, die es nicht gibt.");
    }
    if (entry.kind & kRowDeleted) {
      if (entry.original != 0) view[original].reset();
      continue;
    }
    if ((entry.kind & kRowModified) && entry.original != 0) {
      if (!view[original]) refuse("Das \xC4nderungsprotokoll \xE4ndert eine gel\xF6schte Zeile.");
      for (const auto& present : rows[i].values.present()) {
        view[original]->setTypedText(present.first, rows[i].values.typedText(present.first));
      }
      placeOfRow[size_t(number)] = original;
      continue;
    }
    placeOfRow[size_t(number)] = view.size();
    view.push_back(std::move(rows[i].values));
  }
  rows.clear();
  std::vector<PacketRecord> records;
  records.reserve(view.size());
  for (auto& record : view) {
    if (record) records.push_back(std::move(*record));
  }
  return records;
}

// Walks the document's elements as the parser meets them. Inside
// DATAPACKET (and its METADATA) only the first FIELDS, PARAMS and ROWDATA
// mean something; every other element is passed over with what it holds.
class PacketReader {
 public:
  DataPacket read(std::string_view bytes) {
    const std::string document = utf8Document(bytes);
    ExpatParser parser = newParser();
    parser_ = parser.get();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &PacketReader::onStart, &PacketReader::onEnd);
    // No document type definition, so no entity of any kind can be declared.
    XML_SetStartDoctypeDeclHandler(parser_, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
      static_cast<PacketReader*>(self)->stop(
          "Die Datei enth\xE4lt eine Dokumenttypdefinition oder Entit\xE4ten.");
    });
    if (document.size() > size_t(INT32_MAX)) refuse("Die Datei ist zu gro\xDF.");
    if (XML_Parse(parser_, document.data(), int(document.size()), XML_TRUE) != XML_STATUS_OK) {
      if (failure_) std::rethrow_exception(failure_);
      refuse("Die Datei ist kein g\xFCltiges XML: " + xmlErrorText(XML_GetErrorCode(parser_)) +
             " (Zeile " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ").");
    }
    if (!sawFields_) refuse("Die Datei ist kein Datenpaket.");
    packet_.records = currentRecords(rows_, log_);
    return std::move(packet_);
  }

 private:
  enum class Place { Packet, Metadata, Fields, RowData, Ignored };

  static void onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto* reader = static_cast<PacketReader*>(self);
    try {
      reader->start(name, attributes);
    } catch (...) {
      reader->failure_ = std::current_exception();
      XML_StopParser(reader->parser_, XML_FALSE);
    }
  }
  static void onEnd(void* self, const XML_Char*) {
    auto* reader = static_cast<PacketReader*>(self);
    // A stopped parser still ends the empty element whose start it refused.
    if (!reader->failure_) reader->places_.pop_back();
  }

  void stop(const std::string& reason) {
    failure_ = std::make_exception_ptr(EDataPacket(reason));
    XML_StopParser(parser_, XML_FALSE);
  }

  void start(std::string_view name, Attributes attributes) {
    if (places_.empty()) {
      if (name != "DATAPACKET") refuse("Die Datei ist kein Datenpaket.");
      places_.push_back(Place::Packet);
      return;
    }
    Place inside = places_.back();
    Place next = Place::Ignored;
    if (inside == Place::Packet || inside == Place::Metadata) {
      if (name == "METADATA") {
        next = Place::Metadata;
      } else if (name == "FIELDS" && !sawFields_) {
        next = Place::Fields;
        sawFields_ = true;
      } else if (name == "PARAMS") {
        log_ = readChangeLog(attributes);
      } else if (name == "ROWDATA") {
        if (!sawFields_) refuse("Die Datei nennt vor ihren Zeilen keine Felder.");
        next = Place::RowData;
      }
    } else if (inside == Place::Fields && name == "FIELD") {
      packet_.addField(readField(attributes));
    } else if (inside == Place::RowData && name == "ROW") {
      rows_.push_back(readRow(packet_, attributes));
    }
    places_.push_back(next);
  }

  XML_Parser parser_ = nullptr;
  std::exception_ptr failure_;
  std::vector<Place> places_;
  bool sawFields_ = false;
  DataPacket packet_;
  std::vector<RawRow> rows_;
  std::map<int, LogEntry> log_;
};

}  // namespace

DataPacket readDataPacket(std::string_view bytes) { return PacketReader().read(bytes); }

std::string writeDataPacket(const DataPacket& packet) {
  for (const PacketField& field : packet.fields()) {
    if (!isRowAttributeName(os::ansiToUtf8(field.name))) {
      refuse("Der Feldname " + field.name + " ist als Name in einer Zeile nicht m\xF6glich.");
    }
    refuseControlCharacters(field.fieldType, "Der Typ des Feldes " + field.name);
    refuseControlCharacters(field.subType, "Der Untertyp des Feldes " + field.name);
  }
  for (const PacketRecord& record : packet.records) {
    for (const auto& [field, value] : record.present()) {
      if (field < packet.fields().size())
        refuseControlCharacters(value, "Der Wert des Feldes " + packet.fields()[field].name);
    }
  }
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.writeStartDocument(QStringLiteral("1.0"), true);
  xml.writeStartElement(QStringLiteral("DATAPACKET"));
  xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
  xml.writeStartElement(QStringLiteral("METADATA"));
  xml.writeStartElement(QStringLiteral("FIELDS"));
  for (const PacketField& field : packet.fields()) {
    xml.writeEmptyElement(QStringLiteral("FIELD"));
    xml.writeAttribute(QStringLiteral("attrname"), fromAnsi(field.name));
    xml.writeAttribute(QStringLiteral("fieldtype"), fromAnsi(field.fieldType));
    if (!field.subType.empty()) xml.writeAttribute(QStringLiteral("SUBTYPE"), fromAnsi(field.subType));
    if (field.width > 0) xml.writeAttribute(QStringLiteral("WIDTH"), QString::number(field.width));
  }
  xml.writeEndElement();
  xml.writeEmptyElement(QStringLiteral("PARAMS"));
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("ROWDATA"));
  for (const PacketRecord& record : packet.records) {
    xml.writeEmptyElement(QStringLiteral("ROW"));
    for (const auto& present : record.present()) {
      const size_t field = present.first;
      // The typed text, not its cp1252 value: the file keeps every letter.
      if (field < packet.fields().size()) {
        xml.writeAttribute(fromAnsi(packet.fields()[field].name), QString::fromStdString(record.typedText(field)));
      }
    }
  }
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  return out.toStdString();
}

}  // namespace surva
