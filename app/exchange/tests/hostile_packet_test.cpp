// Packets made to hurt the reader: field names a row cannot carry, and
// many fields over many empty rows, which must cost no more than their text.
#include "exchange/packet_xml.h"

#include <gtest/gtest.h>

namespace surva {
namespace {

// Field names become the rows' attribute names. A name the writer could not
// write as one (or not read back the same) is refused by the reader of a
// field list and by the writer, so a packet once read is always written
// readable, and nothing unreadable is ever written.
TEST(HostilePacket, WhatTheWriterWritesTheReaderReads) {
  auto withField = [](const std::string& declaration, const std::string& name) {
    return declaration + "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"" + name +
           "\" fieldtype=\"string\"/></FIELDS></METADATA><ROWDATA><ROW " + name + "=\"1\"/></ROWDATA></DATAPACKET>";
  };
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  struct Case {
    const char* what;
    std::string xml;
  };
  const Case refused[] = {
      {"an invalid UTF-8 byte", withField(utf8, "a\xFF")},
      {"a letter without a cp1252 byte", withField(utf8, "a\xD0\x96")},
      {"no name character (cp1252, undeclared)", withField("", "a\xD7")},
      {"the row state's name", withField("", "RowState")},
  };
  for (const Case& c : refused) EXPECT_THROW(readDataPacket(c.xml), EDataPacket) << c.what;

  // Names with letters of the code page go both ways, from either encoding.
  for (const std::string& xml : {withField(utf8, "Fr\xC3\xA4ge"), withField("", "Fr\xE4ge")}) {
    DataPacket read = readDataPacket(xml);
    ASSERT_EQ(read.fields().at(0).name, "Fr\xE4ge");
    DataPacket again = readDataPacket(writeDataPacket(read));
    EXPECT_EQ(again.fields().at(0).name, "Fr\xE4ge");
    EXPECT_EQ(again.records.at(0).value(0), "1");
  }

  for (const char* name : {"a b", "1x", "a=\"\" b", "a?", "RowState"}) {
    DataPacket packet;
    packet.addField({name, "string", "", 0});
    packet.records.push_back(PacketRecord({"1"}));
    EXPECT_THROW(writeDataPacket(packet), EDataPacket) << name;
  }
}

// XML has no form for most control characters (a vertical tab pasted into
// a free-text answer, a zero byte): the stream writer once left them out
// without a word, so the file read back otherwise than it was written. Such
// a value is refused, naming its field; tab, line feed and carriage return
// go both ways.
TEST(HostilePacket, AValueXmlCannotCarryIsRefusedNotChanged) {
  auto packetWith = [](const std::string& value) {
    DataPacket packet;
    packet.addField({"ID", "i4", "", 0});
    packet.addField({"F010102", "bin.hex", "Text", 150});
    packet.records.push_back(PacketRecord({"0", value}));
    return packet;
  };
  for (int c = 0; c < 0x20; ++c) {
    const std::string value = std::string("erste Zeile") + char(c) + "zweite";
    if (c == '\t' || c == '\n' || c == '\r') {
      EXPECT_EQ(readDataPacket(writeDataPacket(packetWith(value))).records.at(0).value(1), value) << c;
      continue;
    }
    try {
      writeDataPacket(packetWith(value));
      ADD_FAILURE() << "control character " << c << " written";
    } catch (const EDataPacket& e) {
      EXPECT_NE(std::string(e.what()).find("F010102"), std::string::npos) << e.what();
    }
  }
}

// A packet costs memory in proportion to its text: empty rows cost no slot
// per declared field (this one took some 8 GB when each row had one).
TEST(HostilePacket, ManyFieldsAndEmptyRowsStayInProportion) {
  std::string xml = "<DATAPACKET><METADATA><FIELDS>";
  for (int i = 0; i < 1000; ++i) xml += "<FIELD attrname=\"F" + std::to_string(i) + "\" fieldtype=\"i4\"/>";
  xml += "</FIELDS></METADATA><ROWDATA>";
  for (int i = 0; i < 200'000; ++i) xml += "<ROW/>";
  xml += "<ROW F999=\"7\"/></ROWDATA></DATAPACKET>";
  DataPacket packet = readDataPacket(xml);
  ASSERT_EQ(packet.records.size(), 200'001u);
  EXPECT_TRUE(packet.records.front().present().empty());
  EXPECT_EQ(packet.records.back().value(999), "7");
  EXPECT_EQ(packet.fieldIndex("f999"), 999);
}

}  // namespace
}  // namespace surva
