/*
 * Tests the XML data packet reader and writer on strings in memory. A written packet reads back
 * with the same fields, values and nulls. Older cp1252 packets with a change log give their merged
 * records. Characters that cp1252 lacks are counted per value. Hostile or broken documents are
 * refused with EDataPacket, the parser's reasons come in German, and the packet date helpers
 * accept only valid eight-digit dates.
 */
#include "exchange/packet_xml.h"

#include <gtest/gtest.h>

#include "os/code_page.h"

namespace surva {
namespace {

// The fields of a questionnaire packet, with one record. ADatum is left null, and the memo holds
// XML's special characters, a CR LF, a tab and cp1252 bytes, all of which must survive a round
// trip.
DataPacket questionnairePacket() {
  DataPacket packet;
  packet.addField({"ID", "i4", "", 0});
  packet.addField({"EDatum", "date", "", 0});
  packet.addField({"ADatum", "date", "", 0});
  packet.addField({"F010101", "string", "", 1});
  packet.addField({"F010102", "bin.hex", "Text", 150});
  packet.records.push_back(PacketRecord({"0", "20111222", std::nullopt, "4",
                             "Sehr zufrieden & \"gut\" <betreut>;\r\nzweite Zeile\tmit \xE4\xF6\xFC\xDF \x80"}));
  return packet;
}

TEST(PacketXml, RoundTripKeepsFieldsValuesAndNulls) {
  DataPacket packet = questionnairePacket();
  std::string xml = writeDataPacket(packet);
  // The second argument of writeStartDocument yields standalone="yes", and the writer always names
  // UTF-8.
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
  // Subtype and width are written in upper case, and readField matches attribute names ignoring
  // case, so they read back.
  EXPECT_NE(xml.find("<FIELD attrname=\"F010102\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\" WIDTH=\"150\"/>"),
            std::string::npos);
  DataPacket read = readDataPacket(xml);
  ASSERT_EQ(read.fields().size(), packet.fields().size());
  for (size_t i = 0; i < read.fields().size(); ++i) {
    EXPECT_EQ(read.fields()[i].name, packet.fields()[i].name);
    EXPECT_EQ(read.fields()[i].fieldType, packet.fields()[i].fieldType);
    EXPECT_EQ(read.fields()[i].subType, packet.fields()[i].subType);
    EXPECT_EQ(read.fields()[i].width, packet.fields()[i].width);
  }
  ASSERT_EQ(read.records.size(), 1u);
  // ADatum is absent from both sets of present values, so a null stays a null and does not become
  // an empty string.
  EXPECT_EQ(read.records[0].present(), packet.records[0].present());
  EXPECT_TRUE(read.fields()[4].isMemo());
  // Field lookup ignores case.
  EXPECT_EQ(read.fieldIndex("edatum"), 1);
}

// As the platform's client dataset saves a packet with unmerged changes:
// no encoding named, cp1252 bytes, a change log of an insert and a later
// modification that carries only the value it changed.
TEST(PacketXml, ReadsOlderPacketsWithTheirChangeLog) {
  // Without a named encoding, the cp1252 bytes are not valid UTF-8 and get converted. A declared
  // windows-1252 is not UTF-8, so it is converted too.
  for (const char* declaration :
       {"<?xml version=\"1.0\" standalone=\"yes\"?>", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"}) {
    std::string xml = std::string(declaration) +
        "  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"i4\"/><FIELD attrname=\"EDatum\" fieldtype=\"date\"/>"
        "<FIELD attrname=\"F010101\" fieldtype=\"string\" WIDTH=\"1\"/>"
        "<FIELD attrname=\"F010102\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\" WIDTH=\"150\"/></FIELDS>"
        "<PARAMS CHANGE_LOG=\"1 0 4 2 1 8 3 0 4 4 3 2\"/></METADATA><ROWDATA>"
        "<ROW RowState=\"4\" ID=\"0\" EDatum=\"20111222\" F010101=\"2\" F010102=\"Gr\xFC\xDF" "e\"/>"
        "<ROW RowState=\"8\" F010101=\"1\"/>"
        "<ROW RowState=\"4\" ID=\"9\"/><ROW RowState=\"2\" ID=\"9\"/>"
        "</ROWDATA></DATAPACKET>";
    // The log's triples are row, original and kind. Row 1 is inserted, and row 2 modifies row 1
    // while carrying only F010101=1. Row 3 is inserted and row 4 deletes it. currentRecords
    // therefore keeps one record: row 1 with the new answer.
    DataPacket packet = readDataPacket(xml);
    ASSERT_EQ(packet.records.size(), 1u) << "the third row was inserted and deleted again";
    EXPECT_EQ(packet.records[0].present(), PacketRecord({"0", "20111222", "1", "Gr\xFC\xDF" "e"}).present());
  }
}

// A character the file holds that cp1252 has no byte for stands as '?' in
// the value, and the record says how many there are, also for a value a
// logged modification brings; a question mark of the file's own is none.
TEST(PacketXml, CharactersCp1252LacksAreCounted) {
  auto packet = [](const std::string& changeLog, const std::string& rows) {
    return readDataPacket(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
        "<FIELD attrname=\"F010102\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\" WIDTH=\"150\"/></FIELDS>"
        "<PARAMS CHANGE_LOG=\"" + changeLog + "\"/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>");
  };
  // Two of the value's characters have no cp1252 byte and become '?', which makes unkept 2. The
  // last '?' is the file's own and is not counted, though the stored value then shows three.
  DataPacket read = packet("", "<ROW ID=\"0\" F010102=\"\xC5\x81\xC3\xB3" "d\xC5\xBA?\"/>");
  EXPECT_EQ(read.records[0].value(1), "?\xF3" "d??");
  EXPECT_EQ(read.records[0].unkept(1), 2u);
  EXPECT_EQ(read.records[0].unkept(0), 0u);
  // Written again (an import that keeps the file writes the identifier
  // back), the file still holds every letter it held.
  EXPECT_NE(writeDataPacket(read).find("F010102=\"\xC5\x81\xC3\xB3" "d\xC5\xBA?\""), std::string::npos);

  // Row 2 modifies row 1's memo. The one character without a cp1252 byte in the value it brings is
  // counted on the merged record.
  read = packet("1 0 4 2 1 8", "<ROW RowState=\"4\" ID=\"0\" F010102=\"gut\"/>"
                               "<ROW RowState=\"8\" F010102=\"Dvo\xC5\x99\xC3\xA1k\"/>");
  EXPECT_EQ(read.records[0].value(1), "Dvo?\xE1k");
  EXPECT_EQ(read.records[0].unkept(1), 1u);

  read.records[0].set(1, std::string("Dvorak"));
  EXPECT_EQ(read.records[0].unkept(1), 0u) << "a value set anew keeps no count";
}

TEST(PacketXml, HostileOrBrokenInputIsRefused) {
  const std::string fields =
      "<METADATA><FIELDS><FIELD attrname=\"ID\" fieldtype=\"i4\"/><FIELD attrname=\"D\" fieldtype=\"date\"/>"
      "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"1\"/></FIELDS>";
  auto packet = [&](const std::string& params, const std::string& rows) {
    return "<DATAPACKET Version=\"2.0\">" + fields + params + "</METADATA><ROWDATA>" + rows +
           "</ROWDATA></DATAPACKET>";
  };
  struct Case {
    const char* what;
    std::string xml;
  };
  // Each case trips its own check. The doctype handler stops any DTD before an entity is read or
  // expanded. '1 0' is not a whole triple, '1 2 8' names a later row and '2 7 8' a row that does
  // not exist. 2147483648 is one above the i4 limit. '12' is longer than S's width of 1. 999 is
  // outside the row state's range of 0 to 255, and 20110231 is no date.
  const Case cases[] = {
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
           packet("", "<ROW S=\"&x;\"/>")},
      {"entity expansion",
       "<?xml version=\"1.0\"?><!DOCTYPE DATAPACKET [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>" +
           packet("", "<ROW S=\"&b;\"/>")},
      {"undeclared entity", packet("", "<ROW S=\"&x;\"/>")},
      {"not XML", "ID;EDatum\r\n1;22.12.2011\r\n"},
      {"truncated", packet("", "<ROW ID=\"1\"/>").substr(0, 120)},
      {"other root", "<PACKET>" + fields + "</METADATA></PACKET>"},
      {"other empty root", "<?xml version=\"1.0\"?><PACKET/>"},
      {"rows before fields", "<DATAPACKET><ROWDATA><ROW ID=\"1\"/></ROWDATA>" + fields + "</METADATA></DATAPACKET>"},
      {"no fields", "<DATAPACKET><ROWDATA/></DATAPACKET>"},
      {"field without type", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"X\"/></FIELDS></METADATA></DATAPACKET>"},
      {"field twice",
       "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"X\" fieldtype=\"i4\"/><FIELD attrname=\"x\" "
       "fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>"},
      {"negative width",
       "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"X\" fieldtype=\"string\" WIDTH=\"-1\"/></FIELDS>"
       "</METADATA></DATAPACKET>"},
      {"integer", packet("", "<ROW ID=\"abc\"/>")},
      {"integer range", packet("", "<ROW ID=\"2147483648\"/>")},
      {"date", packet("", "<ROW D=\"20110231\"/>")},
      {"string width", packet("", "<ROW S=\"12\"/>")},
      {"change log length", packet("<PARAMS CHANGE_LOG=\"1 0\"/>", "<ROW ID=\"1\"/>")},
      {"change log number", packet("<PARAMS CHANGE_LOG=\"1 x 4\"/>", "<ROW ID=\"1\"/>")},
      {"change log forward", packet("<PARAMS CHANGE_LOG=\"1 2 8\"/>", "<ROW ID=\"1\"/><ROW ID=\"2\"/>")},
      {"change log missing row", packet("<PARAMS CHANGE_LOG=\"2 7 8\"/>", "<ROW ID=\"1\"/><ROW ID=\"2\"/>")},
      {"row state", packet("", "<ROW RowState=\"999\" ID=\"1\"/>")},
  };
  for (const Case& c : cases) {
    // Only EDataPacket passes; any other exception, or a normal return, fails the case.
    EXPECT_THROW(readDataPacket(c.xml), EDataPacket) << c.what;
  }
}

// The import shows the parser's reason to the user: in German, like every
// other text of the program.
TEST(PacketXml, TheParsersReasonIsGerman) {
  struct Case {
    std::string xml;
    std::string reason;  // code page 1252
  };
  // Each document fails inside expat itself, so the message is built from xmlErrorText and the
  // current line number.
  const Case cases[] = {
      {"ID;EDatum\r\n1;22.12.2011\r\n", "ung\xFCltiges Zeichen"},
      {"<DATAPACKET><METADATA></DATAPACKET>", "End-Tag passt nicht zum Start-Tag"},
      {"<DATAPACKET><METADATA>", "kein Element gefunden"},
      {"<DATAPACKET a=\"1\" a=\"2\"/>", "doppeltes Attribut"},
  };
  for (const Case& c : cases) {
    try {
      readDataPacket(c.xml);
      ADD_FAILURE() << c.xml << " was read";
    } catch (const EDataPacket& e) {
      const std::string message = e.what();
      // An rfind at position 0 tests for a prefix only, leaving the line number unchecked. The
      // message is converted to UTF-8 only for gtest's report.
      EXPECT_EQ(message.rfind("Die Datei ist kein g\xFCltiges XML: " + c.reason + " (Zeile ", 0), 0u)
          << os::ansiToUtf8(message);
    }
  }
}

TEST(PacketXml, DatesOfThePacket) {
  EXPECT_EQ(packetDate(2011, 12, 22), "20111222");
  // 2000 is a leap year and 1900 is not; seven digits, dashes and month 13 are all refused.
  EXPECT_TRUE(parsePacketDate("20000229"));
  EXPECT_FALSE(parsePacketDate("19000229"));
  EXPECT_FALSE(parsePacketDate("2011122"));
  EXPECT_FALSE(parsePacketDate("2011-2-1"));
  EXPECT_FALSE(parsePacketDate("20111300"));
}

}  // namespace
}  // namespace surva
