/*
 * Tests the exchange file functions on real files in a temporary folder. Saving replaces the named
 * file and does not write through a symbolic link, and it leaves no temporary file behind. Loading
 * refuses a folder, an oversized file and malformed XML, and the message names the file. A
 * questionnaire packet has the three fixed fields followed by one field per visible question. An
 * outside XML parser, xmllint, reads the saved packets and finds each value.
 */
#include "exchange/exchange_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "exchange/packet_xml.h"
#include "os/file.h"
#include "testing/temp_folder.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

class ExchangeFileTest : public TempFolderTest {
 protected:
  // A packet with two fields and one record whose ID is 0 and whose one-character answer is the
  // rating given, so a test can tell one save from the next by reading that value back.
  static DataPacket onePacket(const char* rating) {
    DataPacket packet;
    packet.addField({"ID", "i4", "", 0});
    packet.addField({"F010101", "string", "", 1});
    packet.records.push_back(PacketRecord({"0", rating}));
    return packet;
  }

  // Runs a shell command line of fixed text on a path of ours.
  static std::string run(const std::string& command) {
    // Collects the command's standard output up to its end. If popen fails the result is an empty
    // string, and the xmllint expectations then fail as a mismatch instead of crashing.
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (pipe) ::pclose(pipe);
    return out;
  }

};

TEST_F(ExchangeFileTest, SaveReplacesTheFileAndNeverWritesThroughALink) {
  fs::path elsewhere = dir_ / "elsewhere.txt";
  std::ofstream(elsewhere) << "not ours";
  fs::path file = dir_ / "22.12.2011 - 14-18-00.sur";
  // The exchange file name is a link to a file outside the packet, so a save that opened the name
  // and followed the link would overwrite elsewhere.txt.
  fs::create_symlink(elsewhere, file);

  saveExchangeFile(file, onePacket("3"));
  EXPECT_FALSE(fs::is_symlink(file)) << "the link itself is replaced";
  EXPECT_EQ(os::readWholeFile(elsewhere), "not ours");
  saveExchangeFile(file, onePacket("4"));
  EXPECT_EQ(loadExchangeFile(file).records.at(0).value(1), "4");
  // Only elsewhere.txt and the saved file may remain in the folder, which makes two entries.
  size_t entries = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
  EXPECT_EQ(entries, 2u) << "no temporary file is left behind";
}

TEST_F(ExchangeFileTest, LoadRefusesWhatCannotBeAnExchangeFile) {
  // A folder is no exchange file, and the expected refusal is EDataPacket rather than a system
  // error.
  EXPECT_THROW(loadExchangeFile(dir_), EDataPacket);
  fs::path big = dir_ / "big.sur";
  {
    std::ofstream out(big, std::ios::binary);
    // Five blocks of 1 MiB of spaces make a 5 MiB file, which is expected to be refused.
    std::string block(1 << 20, ' ');
    for (int i = 0; i < 5; ++i) out << block;
  }
  EXPECT_THROW(loadExchangeFile(big), EDataPacket);
  fs::path broken = dir_ / "broken.sur";
  std::ofstream(broken) << "<DATAPACKET>";
  try {
    loadExchangeFile(broken);
    FAIL() << "a broken file loaded";
  } catch (const EDataPacket& e) {
    // The refusal is prefixed with the file's name and a colon, so the user sees which file
    // failed.
    EXPECT_TRUE(std::string(e.what()).starts_with("broken.sur: ")) << e.what();
  }
}

TEST_F(ExchangeFileTest, QuestionnairePacketHasTheVisibleQuestions) {
  TOSLini survaIni = TOSLini::CreateFromTEXT(
      u"[FRAGEN]\r\nT01\r\nF010101\r\nF010102\r\nF010103\r\nT02\r\n[F010102]\r\nTYP=MEMO\r\n", "");
  TOSLini userIni = TOSLini::CreateFromTEXT(u"[F010103]\r\nSICHTBAR=0\r\n", "");
  DataPacket packet = newQuestionnairePacket(Questionnaire(survaIni, userIni));
  std::vector<std::string> names;
  for (const PacketField& field : packet.fields()) names.push_back(field.name);
  // T01 and T02 give no fields, and F010103 is left out because the user's settings set SICHTBAR=0
  // for it; ID, EDatum and ADatum come first.
  EXPECT_EQ(names, (std::vector<std::string>{"ID", "EDatum", "ADatum", "F010101", "F010102"}));
  EXPECT_EQ(packet.fields()[3].fieldType, "string");
  EXPECT_EQ(packet.fields()[3].width, 1);
  EXPECT_TRUE(packet.fields()[4].isMemo());
  // A MEMO question becomes a memo field 150 wide, and a plain question becomes a string one
  // character wide.
  EXPECT_EQ(packet.fields()[4].width, 150);
}

// xmllint, an independent XML parser, reads our packets as well-formed and
// finds every value where the format puts it.
TEST_F(ExchangeFileTest, XmllintReadsOurPackets) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  DataPacket packet = onePacket("5");
  packet.addField({"F010102", "bin.hex", "Text", 150});
  // Field 2 is the memo just added. Its value holds XML's special characters, a CR LF and a cp1252
  // byte, which the file must carry as UTF-8.
  packet.records[0].set(2, "a;b & <c> \"d\"\r\nZeile \xE4");
  fs::path file = dir_ / "packet.sur";
  saveExchangeFile(file, packet);
  // Single quotes keep the path one shell word whatever the temporary folder's name holds.
  std::string quoted = "'" + file.string() + "'";
  EXPECT_EQ(run("xmllint --noout " + quoted + " 2>&1"), "");
  // xmllint prints the XPath string value followed by a newline.
  EXPECT_EQ(run("xmllint --xpath 'string(/DATAPACKET/METADATA/FIELDS/FIELD[3]/@attrname)' " + quoted), "F010102\n");
  EXPECT_EQ(run("xmllint --xpath 'string(/DATAPACKET/ROWDATA/ROW/@F010101)' " + quoted), "5\n");
  EXPECT_EQ(run("xmllint --xpath 'string(/DATAPACKET/ROWDATA/ROW/@F010102)' " + quoted),
            "a;b & <c> \"d\"\r\nZeile \xC3\xA4\n");
}

}  // namespace
}  // namespace surva
