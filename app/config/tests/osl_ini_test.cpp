/*
 * Tests TOSLini as it reads, writes and saves configuration text in plain and enciphered form.
 * Each test builds its input either as a file in the fixture's temporary folder or as text through
 * CreateFromTEXT, then checks the values read, the text SaveText gives and the bytes on disk. The
 * enciphered checks compare file bytes with CipherEncryptText under kLegacyConfigPassword while
 * the ini calls pass an empty password. That ties an empty password to the legacy one and the file
 * form to the cipher.
 */
#include "config/osl_ini.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/cipher.h"
#include "config/config_password.h"
#include "config/utf16_text.h"
#include "os/file.h"
#include "testing/temp_folder.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

// write only forwards to the base fixture's file helper, and the path it returns is what each load
// is given.
class OslIniTest : public TempFolderTest {
 protected:
  fs::path write(const std::string& name, const std::string& bytes) { return file(name, bytes); }
};

// The text covers several parser edge cases: a comment and a key line before any section, padding
// around key and value, an empty line, value lines without '=', the cp1252 byte 0xFC, and a second
// key that differs only in case.
const char kPlain[] =
    "; comment before everything\r\n"
    "orphan=ignored\r\n"
    "[PROGRAMM]\r\n"
    "  ZV = 1  \r\n"
    "\r\n"
    "[FRAGEN]\r\n"
    "T01\r\n"
    "F010101\r\n"
    "[F010101]\r\n"
    "TITEL=1.1.1 Wie \xFC" "berzeugt Sie die Beratung?\r\n"
    "Typ=MEMO\r\n"
    "typ=second one is never read\r\n";

TEST_F(OslIniTest, PlainTextReadsAsTheInMemoryIniKeepsIt) {
  // A file with sections read under an empty password loads as plain text.
  TOSLini ini = TOSLini::CreateFromFile(write("surva.conf", kPlain), "");
  EXPECT_FALSE(ini.IsEncrypted());
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"PROGRAMM", "FRAGEN", "F010101"}));
  // Section and key lookups ignore case, and the padded line "  ZV = 1  " reads as "1".
  EXPECT_EQ(ini.ReadString("programm", "zv", "x"), "1");
  EXPECT_EQ(ini.ReadSectionValues("FRAGEN"), (std::vector<std::string>{"T01", "F010101"}));
  // Of the two keys Typ and typ, the read gets the first, yet the save below still writes both
  // lines.
  EXPECT_EQ(ini.ReadString("F010101", "TYP", ""), "MEMO");
  EXPECT_EQ(ini.ReadString("F010101", "TITEL", ""), "1.1.1 Wie \xFC" "berzeugt Sie die Beratung?");
  EXPECT_EQ(ini.ReadString("nowhere", "TITEL", "default"), "default");
  // The file form that a save writes: sections, their lines, one empty line each.
  EXPECT_EQ(utf16ToAnsi(ini.SaveText(false, "")),
            "[PROGRAMM]\r\nZV=1\r\n\r\n[FRAGEN]\r\nT01\r\nF010101\r\n\r\n[F010101]\r\n"
            "TITEL=1.1.1 Wie \xFC" "berzeugt Sie die Beratung?\r\nTyp=MEMO\r\ntyp=second one is never read\r\n\r\n");
}

TEST_F(OslIniTest, IntegersAndTruthValues) {
  TOSLini ini = TOSLini::CreateFromTEXT(
      u"[S]\r\ndec=42\r\nneg=-7\r\nhex=$1F\r\nhex0x=0x10\r\nall=$FFFFFFFF\r\nabc=abc\r\n"
      u"over=2147483648\r\nempty=\r\nplus=+3\r\ntail=12a\r\nzero=0\r\n",
      "");
  struct Case {
    const char* key;
    int32_t expected;
  };
  // $FFFFFFFF wraps to -1, so values are held in 32 bits. 2147483648, one past the largest int32,
  // gives the default. So do a trailing letter, an empty value and a missing key, while a leading
  // '+' is accepted.
  const Case cases[] = {{"dec", 42},       {"neg", -7},  {"hex", 31},   {"hex0x", 16}, {"all", -1},
                        {"abc", 99},       {"over", 99}, {"empty", 99}, {"plus", 3},   {"tail", 99},
                        {"missing", 99}};
  for (const Case& c : cases) EXPECT_EQ(ini.ReadInteger("S", c.key, 99), c.expected) << c.key;
  EXPECT_TRUE(ini.ReadBool("S", "dec", false));
  EXPECT_FALSE(ini.ReadBool("S", "zero", true));
  // A value that is not a number gives ReadBool's default, so "abc" with default true reads true.
  EXPECT_TRUE(ini.ReadBool("S", "abc", true));
  EXPECT_EQ(ini.ReadString("S", "empty", "default"), "") << "a key that is there reads as it stands";
}

// An enciphered file is the BOM FF FE, then the cipher units of the saved text with its trailing
// CRLFs cut, then one CRLF in UTF-16LE. For 100 plain units that is 2 + 200 + 4 = 206 bytes.
TEST_F(OslIniTest, EncipheredFileRoundTripsByteForByte) {
  TOSLini plain = TOSLini::CreateFromFile(write("plain.conf", kPlain), "");
  fs::path enciphered = dir_ / "survau.conf";
  plain.Save(stEncryptedText, "", enciphered);

  std::string bytes = os::readWholeFile(enciphered);
  std::u16string plainText = plain.SaveText(false, "");
  while (plainText.ends_with(u"\r\n")) plainText.resize(plainText.size() - 2);
  ASSERT_TRUE(bytes.starts_with("\xFF\xFE"));
  ASSERT_TRUE(bytes.ends_with(std::string("\r\0\n\0", 4)));
  EXPECT_EQ(bytes.size(), 2 + 2 * plainText.size() + 4) << "one code unit per plain character";
  EXPECT_EQ(unitsFromLittleEndian(bytes.substr(2, bytes.size() - 6)),
            CipherEncryptText(plainText, ansiToUtf16(kLegacyConfigPassword)));

  // An empty password here finds the legacy password again, since the file was written with it.
  TOSLini loaded = TOSLini::CreateFromFile(enciphered, "");
  EXPECT_TRUE(loaded.IsEncrypted());
  EXPECT_EQ(loaded.SaveText(false, ""), plain.SaveText(false, ""));
  // stWithoutChange with no path writes back to the loaded file in its loaded form, and the cipher
  // gives the same bytes for the same text.
  loaded.Save(stWithoutChange, "");
  EXPECT_EQ(os::readWholeFile(enciphered), bytes) << "a save keeps the form and every byte";

  // Save never changes the form the object was loaded in.
  loaded.Save(stPlainText, "", dir_ / "copy.conf");
  EXPECT_TRUE(loaded.IsEncrypted());
  // The plain copy holds the cp1252 bytes of the saved text, with no BOM.
  EXPECT_EQ(os::readWholeFile(dir_ / "copy.conf"), utf16ToAnsi(plain.SaveText(false, "")));
}

// A missing file and a zero-byte file both load as an empty enciphered configuration. The save
// then creates or fills the file, and the reread proves it is enciphered.
TEST_F(OslIniTest, MissingOrEmptyFileIsAnEmptyEncipheredConfiguration) {
  for (const char* name : {"missing.conf", "empty.conf"}) {
    if (std::string(name) == "empty.conf") write(name, "");
    TOSLini ini = TOSLini::CreateFromFile(dir_ / name, "");
    EXPECT_TRUE(ini.IsEncrypted()) << name;
    EXPECT_TRUE(ini.ReadSections().empty()) << name;
    EXPECT_EQ(ini.ReadInteger("PROGRAMM", "VERSION", 0), 0);
    ini.WriteInteger("PROGRAMM", "VERSION", 20);
    ini.Save(stWithoutChange, "");
    TOSLini reread = TOSLini::CreateFromFile(dir_ / name, "");
    EXPECT_TRUE(reread.IsEncrypted());
    EXPECT_EQ(reread.ReadInteger("PROGRAMM", "VERSION", 0), 20);
  }
}

// A wrong password or a damaged file must not pass as an empty
// configuration: start-up would take every default and the migration would
// move stored answers a second time.
TEST_F(OslIniTest, TextWithoutSectionsIsRefused) {
  // SaveText(true, "") returns the enciphered text itself, which CreateFromTEXT accepts back.
  TOSLini plain = TOSLini::CreateFromTEXT(u"[PROGRAMM]\r\nVERSION=20\r\n", "");
  std::u16string enciphered = plain.SaveText(true, "");
  EXPECT_EQ(TOSLini::CreateFromTEXT(enciphered, "").ReadInteger("PROGRAMM", "VERSION", 0), 20);
  // A wrong password deciphers to text without sections, which must throw rather than load empty.
  EXPECT_THROW(TOSLini::CreateFromTEXT(enciphered, "another password"), EConfigFile);

  std::string fileBytes = "\xFF\xFE" + unitsToLittleEndian(enciphered);
  // Byte 10 is the low byte of ciphertext unit 4, counted after the two BOM bytes. Because of the
  // cipher's feedback, every unit from there on deciphers wrongly.
  fileBytes[10] = char(fileBytes[10] ^ 0x5A);  // a damaged unit garbles everything after it
  fs::path damaged = write("damaged.conf", fileBytes);
  EXPECT_THROW(TOSLini::CreateFromFile(damaged, ""), EConfigFile);
  // Key lines only: no section, no comment, no empty line, so it counts as
  // enciphered, and deciphers to garbage.
  EXPECT_THROW(TOSLini::CreateFromFile(write("keys.conf", "ZV=1\r\nVERSION=20\r\n"), ""), EConfigFile);
  // The refusal message must name the file and must not reveal the password.
  try {
    TOSLini::CreateFromFile(damaged, "");
  } catch (const EConfigFile& e) {
    EXPECT_NE(std::string(e.what()).find("damaged.conf"), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find(kLegacyConfigPassword), std::string::npos);
  }
}

// Ciphertext units can take any value: CR and LF units inside or at the end
// of the ciphertext must not cut it when the file is read back. Passwords are
// tried until the ciphertext has such units in both places.
TEST_F(OslIniTest, CiphertextWithLineBreakUnitsLoads) {
  // SaveText(true, ...) ends in a CRLF after the ciphertext, which is why the last two units are
  // cut before searching.
  const TOSLini ini = TOSLini::CreateFromTEXT(u"[S]\r\nK=Wert\r\n", "");
  bool sawInside = false, sawAtEnd = false;
  for (int n = 0; n < 200000 && !(sawInside && sawAtEnd); ++n) {
    std::string password = "pw" + std::to_string(n);
    std::u16string text = ini.SaveText(true, password);
    std::u16string_view ciphertext(text.data(), text.size() - 2);
    // Only the first CR or LF unit decides the case, so "at the end" means the sole break is the
    // last ciphertext unit.
    size_t brk = ciphertext.find_first_of(u"\r\n");
    if (brk == std::u16string_view::npos) continue;
    bool atEnd = brk == ciphertext.size() - 1;
    // Each place is saved and loaded only on its first occurrence, and the 200000 bound stops the
    // search. The check after the loop fails if either place never came up.
    if ((atEnd && sawAtEnd) || (!atEnd && sawInside)) continue;
    (atEnd ? sawAtEnd : sawInside) = true;
    fs::path path = dir_ / "breaks.conf";
    ini.Save(stEncryptedText, password, path);
    TOSLini loaded = TOSLini::CreateFromFile(path, password);
    EXPECT_TRUE(loaded.IsEncrypted()) << password;
    EXPECT_EQ(loaded.ReadString("S", "K", ""), "Wert") << (atEnd ? "at the end" : "inside");
  }
  EXPECT_TRUE(sawInside && sawAtEnd);
}

TEST_F(OslIniTest, WritesEraseAndImport) {
  TOSLini ini = TOSLini::CreateFromTEXT(u"[F020513]\r\nTITEL=2.5.13 alt\r\n[F020514]\r\nSICHTBAR=0\r\n", "");
  // Lookup ignores case, yet the written key takes the new spelling: "Titel" replaces "TITEL" in
  // the saved text.
  ini.WriteString("f020513", "Titel", "neu");
  // A section that does not exist yet is appended after the existing ones.
  ini.WriteString("NEU", "SICHTBAR", "1");
  ini.EraseSection("F020514");
  EXPECT_EQ(utf16ToAnsi(ini.SaveText(false, "")),
            "[F020513]\r\nTitel=neu\r\n\r\n[NEU]\r\nSICHTBAR=1\r\n\r\n");
  // A value with a line break is refused, and so is a key with '='. Either would read back as
  // different lines or keys.
  EXPECT_THROW(ini.WriteString("S", "K", "two\r\nlines"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("S", "K=", "v"), std::invalid_argument);

  TOSLini other = TOSLini::CreateFromTEXT(u"[FRAGEN]\r\nT01\r\n[F020513]\r\nTITEL=importiert\r\nX=1\r\n", "");
  // The import takes enciphered text and returns 3, one for each entry of the other file: the
  // value line T01 and the keys TITEL and X. Keys that already exist are overwritten and new ones
  // are added.
  EXPECT_EQ(ini.ImportFromTEXT(other.SaveText(true, ""), ""), 3);
  EXPECT_EQ(ini.ReadString("F020513", "TITEL", ""), "importiert");
  EXPECT_EQ(ini.ReadSectionValues("FRAGEN"), std::vector<std::string>{"T01"});
  EXPECT_EQ(ini.ReadString("F020513", "X", ""), "1");
}

}  // namespace
}  // namespace surva
