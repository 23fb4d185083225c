#include "exchange/packet_xml.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <map>

#include "os/code_page.h"

namespace surva {
namespace {

// RowState bits of a row in a data packet with a change log.
constexpr int kRowDeleted = 2;
constexpr int kRowModified = 8;

std::string ansi(QStringView text) { return os::utf8ToAnsi(text.toUtf8().toStdString()); }
QString fromAnsi(std::string_view text) { return QString::fromStdString(os::ansiToUtf8(text)); }

[[noreturn]] void refuse(const std::string& reason) { throw EDataPacket(reason); }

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

QString decodeDocument(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string encoding = declaredEncoding(bytes);
  QByteArray raw(bytes.data(), qsizetype(bytes.size()));
  bool utf8 = os::equalsIgnoringCase(encoding, "UTF-8");
  if (encoding.empty()) {
    // Older packets carry no declaration and hold cp1252 bytes as they are.
    QString decoded = QString::fromUtf8(raw);
    utf8 = !decoded.contains(QChar::ReplacementCharacter) || raw.contains("\xEF\xBF\xBD");
  }
  return utf8 ? QString::fromUtf8(raw) : fromAnsi(bytes);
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
  std::vector<PacketValue> values;
  int rowState = 0;
};

struct LogEntry {
  int original = 0;
  int kind = 0;
};

void readFields(QXmlStreamReader& xml, DataPacket& packet) {
  while (xml.readNextStartElement()) {
    if (xml.name() != u"FIELD") {
      xml.skipCurrentElement();
      continue;
    }
    PacketField field;
    for (const QXmlStreamAttribute& attribute : xml.attributes()) {
      QString name = attribute.name().toString().toLower();
      if (name == u"attrname") field.name = ansi(attribute.value());
      if (name == u"fieldtype") field.fieldType = ansi(attribute.value());
      if (name == u"subtype") field.subType = ansi(attribute.value());
      if (name == u"width") {
        std::optional<int64_t> width = parseInteger(ansi(attribute.value()));
        if (!width || *width < 0 || *width > 1 << 20) refuse("Die Breite eines Felds ist ung\xFCltig.");
        field.width = int(*width);
      }
    }
    if (field.fieldType.empty()) refuse("Das Feld " + field.name + " hat keinen Typ.");
    packet.addField(std::move(field));
    xml.skipCurrentElement();
  }
}

std::map<int, LogEntry> readChangeLog(QXmlStreamReader& xml) {
  std::map<int, LogEntry> log;
  std::string text = ansi(xml.attributes().value(QStringLiteral("CHANGE_LOG")));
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
  for (size_t i = 0; i < numbers.size(); i += 3) log[int(numbers[i])] = {int(numbers[i + 1]), int(numbers[i + 2])};
  xml.skipCurrentElement();
  return log;
}

void readRows(QXmlStreamReader& xml, const DataPacket& packet, std::vector<RawRow>& rows) {
  while (xml.readNextStartElement()) {
    if (xml.name() != u"ROW") {
      xml.skipCurrentElement();
      continue;
    }
    RawRow row;
    row.values.resize(packet.fields.size());
    for (const QXmlStreamAttribute& attribute : xml.attributes()) {
      std::string name = ansi(attribute.name());
      if (name == "RowState") {
        std::optional<int64_t> state = parseInteger(ansi(attribute.value()));
        if (!state || *state < 0 || *state > 255) refuse("Der Zeilenstatus ist ung\xFCltig.");
        row.rowState = int(*state);
        continue;
      }
      int index = packet.fieldIndex(name);
      if (index < 0) continue;  // a value of no field has no place to go
      std::string value = ansi(attribute.value());
      checkValue(packet.fields[size_t(index)], value);
      row.values[size_t(index)] = std::move(value);
    }
    rows.push_back(std::move(row));
    xml.skipCurrentElement();
  }
}

// Rows are numbered from 1 in file order. A logged modification carries only
// the values it changed and names the row it changes; a logged deletion
// removes the row it names; every other row is a record of its own.
std::vector<PacketRecord> currentRecords(const std::vector<RawRow>& rows, const std::map<int, LogEntry>& log) {
  std::vector<std::optional<PacketRecord>> view;
  std::map<int, size_t> placeOfRow;
  for (size_t i = 0; i < rows.size(); ++i) {
    int number = int(i) + 1;
    auto logged = log.find(number);
    LogEntry entry = logged == log.end() ? LogEntry{0, rows[i].rowState} : logged->second;
    auto original = placeOfRow.find(entry.original);
    if (entry.original != 0 && (entry.original >= number || original == placeOfRow.end())) {
      refuse("Das \xC4nderungsprotokoll nennt eine Zeile, die es nicht gibt.");
    }
    if (entry.kind & kRowDeleted) {
      if (entry.original != 0) view[original->second].reset();
      continue;
    }
    if ((entry.kind & kRowModified) && entry.original != 0) {
      if (!view[original->second]) refuse("Das \xC4nderungsprotokoll \xE4ndert eine gel\xF6schte Zeile.");
      for (size_t f = 0; f < rows[i].values.size(); ++f) {
        if (rows[i].values[f]) view[original->second]->values[f] = rows[i].values[f];
      }
      placeOfRow[number] = original->second;
      continue;
    }
    placeOfRow[number] = view.size();
    view.push_back(PacketRecord{rows[i].values});
  }
  std::vector<PacketRecord> records;
  for (auto& record : view) {
    if (record) records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace

DataPacket readDataPacket(std::string_view bytes) {
  QXmlStreamReader xml(decodeDocument(bytes));
  DataPacket packet;
  std::vector<RawRow> rows;
  std::map<int, LogEntry> log;
  bool inPacket = false, sawFields = false;
  while (!xml.atEnd()) {
    QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
      refuse("Die Datei enth\xE4lt eine Dokumenttypdefinition oder Entit\xE4ten.");
    }
    if (token != QXmlStreamReader::StartElement) continue;
    QStringView name = xml.name();
    if (!inPacket) {
      if (name != u"DATAPACKET") refuse("Die Datei ist kein Datenpaket.");
      inPacket = true;
    } else if (name == u"METADATA") {
      continue;  // its FIELDS and PARAMS come next
    } else if (name == u"FIELDS" && !sawFields) {
      readFields(xml, packet);
      sawFields = true;
    } else if (name == u"PARAMS") {
      log = readChangeLog(xml);
    } else if (name == u"ROWDATA") {
      if (!sawFields) refuse("Die Datei nennt vor ihren Zeilen keine Felder.");
      readRows(xml, packet, rows);
    } else {
      xml.skipCurrentElement();
    }
  }
  if (xml.hasError()) refuse("Die Datei ist kein g\xFCltiges XML: " + ansi(xml.errorString()));
  if (!sawFields) refuse("Die Datei ist kein Datenpaket.");
  packet.records = currentRecords(rows, log);
  return packet;
}

std::string writeDataPacket(const DataPacket& packet) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.writeStartDocument(QStringLiteral("1.0"), true);
  xml.writeStartElement(QStringLiteral("DATAPACKET"));
  xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
  xml.writeStartElement(QStringLiteral("METADATA"));
  xml.writeStartElement(QStringLiteral("FIELDS"));
  for (const PacketField& field : packet.fields) {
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
    for (size_t f = 0; f < packet.fields.size() && f < record.values.size(); ++f) {
      if (record.values[f]) xml.writeAttribute(fromAnsi(packet.fields[f].name), fromAnsi(*record.values[f]));
    }
  }
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  return out.toStdString();
}

}  // namespace surva
