/*
 * Checks IniFile against the reading rules of the Windows GetPrivateProfileString call, and checks
 * that edits rewrite only the lines they touch. IniFile::parse turns text into an object.
 * readString, sectionNames and keyNames query it. writeString, deleteKey and deleteSection edit
 * it, and bytes() gives back the resulting text. The free profile functions wrap the same logic
 * around files given by absolute path. readSystemProfileString answers the intl separators from
 * the settings that setIntlSettings installs.
 */
#include "os/ini_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "child_process.h"
#include "os/file.h"

namespace os {
namespace {

using testing::TempFolder;

// Uses CRLF line ends throughout. Holds blanks around a header, key and value, quoted and
// half-quoted values, a line with no '=', a commented key, and a second header that differs from
// the first only in case.
const char* kProfile =
    "; user functions\r\n"
    "  [UDF01]  \r\n"
    "DLLName = /opt/udf/libudf.so  \r\n"
    "xBaseFuncName=\"  MyFunc \"\r\n"
    "Quoted='single'\r\n"
    "Unmatched=\"open\r\n"
    "Empty=\r\n"
    "NoValue\r\n"
    ";Commented=yes\r\n"
    "\r\n"
    "[long field names]\r\n"
    "CUSTOMERNU=CUSTOMERNUMBER1\r\n"
    "\xC4NDERUNG=\xC4nderungsdatum\r\n"
    "[udf01]\r\n"
    "DLLName=second section is never read\r\n"
    "Extra=also not\r\n";

TEST(OsIniFile, ReadsLikeGetPrivateProfileString) {
  IniFile ini = IniFile::parse(kProfile);
  // size behaves like a buffer size: at most size - 1 characters come back, so 5 gives four
  // characters of "  MyFunc " and 0 gives an empty string.
  struct Case {
    const char* section;
    const char* key;
    const char* defaultValue;
    size_t size;
    const char* expected;
  } cases[] = {
      {"UDF01", "DLLName", "Z", 256, "/opt/udf/libudf.so"},   // blanks around key and value go
      {" udf01 ", "dllname", "Z", 256, "/opt/udf/libudf.so"}, // names match without regard to case
      {"UDF01", "xBaseFuncName", "NIL", 16, "  MyFunc "},     // quotes go, what they enclose stays
      {"UDF01", "xBaseFuncName", "NIL", 5, "  My"},           // cut to size - 1
      {"UDF01", "Quoted", "", 64, "single"},
      {"UDF01", "Unmatched", "", 64, "\"open"},
      {"UDF01", "Empty", "Z", 64, ""},                        // present but empty: not the default
      {"UDF01", "NoValue", "Z", 64, "Z"},                     // a line without '=' is no key
      {"UDF01", "Commented", "Z", 64, "Z"},
      {"UDF01", ";Commented", "Z", 64, "Z"},
      {"UDF01", "Extra", "none", 64, "none"},                 // only the first of two sections counts
      {"UDF02", "DLLName", "Z  ", 256, "Z"},                  // the default loses trailing blanks
      {"UDF02", "DLLName", "ZILCH", 3, "ZI"},
      {"UDF02", "DLLName", "ZILCH", 0, ""},
      {"Long Field Names", "customernu", "", 129, "CUSTOMERNUMBER1"},
      {"LONG FIELD NAMES", "\xE4nderung", "", 129, "\xC4nderungsdatum"},  // cp1252 letters fold too
  };
  // The streamed text names the failing case, because EXPECT_EQ alone would not show which row of
  // the table failed.
  for (const Case& c : cases) {
    EXPECT_EQ(ini.readString(c.section, c.key, c.defaultValue, c.size), c.expected)
        << "[" << c.section << "] " << c.key << " size " << c.size;
  }
  // Section names come back trimmed, in file order and with their own spelling, so the ignored
  // duplicate "udf01" is still listed.
  EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"UDF01", "long field names", "udf01"}));
  // Only lines with '=' from the first matching section are keys. "NoValue" and the commented line
  // are missing, and so is "Extra" from the later duplicate section.
  EXPECT_EQ(ini.keyNames("UDF01"),
            (std::vector<std::string>{"DLLName", "xBaseFuncName", "Quoted", "Unmatched", "Empty"}));
}

TEST(OsIniFile, WritesChangeOnlyTheLinesTheyMust) {
  const std::string original =
      "; keep me\n"
      "[A]\n"
      "One = 1\n"
      "\n"
      "[B]\n"
      "Two=2";  // last line without a line break
  // The last line has no line break, which checks that an appended key still starts on a line of
  // its own.
  IniFile ini = IniFile::parse(original);
  ini.writeString("a", "ONE", "uno");
  ini.writeString("A", "Three", "3");
  ini.writeString("b", "Four", "4");
  ini.writeString("New Section", "Key", "v a l");
  // A replaced value keeps the key's spelling from the file but drops the blanks around '='. A new
  // key goes after the section's last key, before the blank line. A new section is appended after
  // one blank line.
  EXPECT_EQ(ini.bytes(),
            "; keep me\n"
            "[A]\n"
            "One=uno\n"
            "Three=3\n"
            "\n"
            "[B]\n"
            "Two=2\n"
            "Four=4\n"
            "\n"
            "[New Section]\n"
            "Key=v a l\n");
  EXPECT_TRUE(ini.deleteKey("A", "three"));
  // A second delete of the same key reports false because nothing matched.
  EXPECT_FALSE(ini.deleteKey("A", "three"));
  EXPECT_TRUE(ini.deleteSection("new section"));
  // Deleting a section removes its header and keys but keeps the blank line written before it,
  // hence the trailing "\n\n".
  EXPECT_EQ(ini.bytes(), "; keep me\n[A]\nOne=uno\n\n[B]\nTwo=2\nFour=4\n\n");
  EXPECT_EQ(IniFile::parse(original).bytes(), original);  // parsing alone changes no byte
}

// Each case would otherwise inject a line break, a header, a comment or a '=' into the file, or
// would name an empty or blank key or section.
TEST(OsIniFile, RefusesTextThatWouldBreakTheFile) {
  IniFile ini;
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"S", "K", "a\r\n[intl]\r\nsDecimal=,"},
      {"S", "K=x", "v"},
      {"S", "[K]", "v"},
      {"S", ";K", "v"},
      {"S", " ", "v"},
      {"S]x", "K", "v"},
      {"S\n", "K", "v"},
      {"", "K", "v"},
  };
  for (const Case& c : cases) {
    try {
      ini.writeString(c.section, c.key, c.value);
      ADD_FAILURE() << "accepted [" << c.section << "] " << c.key << "=" << c.value;
    } catch (const OsError& e) {
      EXPECT_EQ(e.code(), EINVAL);
    }
  }
  // A refused write must leave the object empty, not half written.
  EXPECT_EQ(ini.bytes(), "");
}

TEST(OsIniFile, ProfileFunctionsOnFiles) {
  TempFolder folder;
  auto path = folder / "TABLE.LFN";
  // A missing file reads as the default rather than failing.
  EXPECT_EQ(readProfileString(path, "LONG FIELD NAMES", "NAME", "dflt", 129), "dflt");  // no file yet
  writeProfileString(path, "LONG FIELD NAMES", "NAME", "CUSTOMERNAME");
  writeProfileString(path, "LONG FIELD NAMES", "CITY", "CUSTOMERCITY");
  // Files written from scratch use CRLF line ends, unlike edits in memory, which keep the text's
  // own line ends.
  EXPECT_EQ(readWholeFile(path), "[LONG FIELD NAMES]\r\nNAME=CUSTOMERNAME\r\nCITY=CUSTOMERCITY\r\n");
  EXPECT_EQ(readProfileString(path, "long field names", "city", "", 129), "CUSTOMERCITY");
  EXPECT_TRUE(deleteProfileKey(path, "LONG FIELD NAMES", "NAME"));
  EXPECT_FALSE(deleteProfileKey(path, "LONG FIELD NAMES", "NAME"));
  EXPECT_EQ(readWholeFile(path), "[LONG FIELD NAMES]\r\nCITY=CUSTOMERCITY\r\n");

  // A profile in use by someone who holds it exclusively is not replaced under them.
  {
    // While this handle exists the file is held exclusively; it is released at the closing brace
    // before the next check.
    File holder = File::open(path, Access::ReadWrite, Share::Exclusive);
    EXPECT_THROW(writeProfileString(path, "LONG FIELD NAMES", "X", "Y"), SharingViolation);
  }
  EXPECT_EQ(readWholeFile(path), "[LONG FIELD NAMES]\r\nCITY=CUSTOMERCITY\r\n");

  // Relative names would mean the working folder: never read or written.
  EXPECT_EQ(readProfileString("TABLE.LFN", "LONG FIELD NAMES", "CITY", "dflt", 129), "dflt");
  // Writing to a relative name throws, whereas reading one just yields the default.
  EXPECT_THROW(writeProfileString("TABLE.LFN", "S", "K", "V"), OsError);
}

TEST(OsIniFile, IntlSeparatorsComeFromTheSettings) {
  // The settings are saved so they can be restored at the end; other tests read the same
  // process-wide settings.
  const IntlSettings before = intlSettings();
  // A size of 2 leaves room for exactly one character, the separator.
  EXPECT_EQ(readSystemProfileString("intl", "sDecimal", "?", 2), ".");
  EXPECT_EQ(readSystemProfileString("INTL", "sthousand", "?", 2), ",");
  setIntlSettings({",", "."});
  EXPECT_EQ(readSystemProfileString("intl", "sDecimal", ".", 2), ",");
  EXPECT_EQ(readSystemProfileString("intl", "sThousand", ",", 2), ".");
  // Keys other than the separators fall back to the default, with its trailing blanks trimmed.
  EXPECT_EQ(readSystemProfileString("intl", "sCurrency", "EUR  ", 16), "EUR");
  EXPECT_EQ(readSystemProfileString("windows", "sDecimal", "x", 16), "x");
  setIntlSettings(before);
}

}  // namespace
}  // namespace os
