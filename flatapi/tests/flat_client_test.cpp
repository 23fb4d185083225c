// The C program flat_client, which loads libmxex7.so with dlopen, on a table
// that python3-dbf wrote: what it reads must be what Python wrote, and what
// it writes must be what python3-dbfread and Perl's XBase::Index read back.
// Also the same program against a copy of the library whose engine is missing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run_command.h"

namespace {

using flat_test::runCommand;

// Writes the table: Clara, Anna and Bernd with their memos (cp1252).
const char* kWriteWithDbf =
    "import sys, dbf\n"
    "t = dbf.Table(sys.argv[1], 'NAME C(20); AGE N(3,0); ACTIVE L; NOTES M', dbf_type='fp', codepage='cp1252')\n"
    "t.open(dbf.READ_WRITE)\n"
    "t.append(('Clara', 27, True, 'Claras Notiz'))\n"
    "t.append(('Anna', 34, True, ''))\n"
    "t.append(('Bernd', 51, False, 'Gr\\u00fc\\u00dfe aus K\\u00f6ln'))\n"
    "t.close()\n";

// Prints every record, deleted ones marked, as cp1252 bytes.
const char* kReadWithDbfread =
    "import sys, dbfread\n"
    "t = dbfread.DBF(sys.argv[1], encoding='cp1252', load=True)\n"
    "out = ''\n"
    "for kind, rows in (('live', t.records), ('deleted', t.deleted)):\n"
    "    for r in rows:\n"
    "        out += '%s %s|%d|%s|%s\\n' % (kind, r['NAME'], r['AGE'], r['ACTIVE'], r['NOTES'] or '')\n"
    "sys.stdout.buffer.write(out.encode('cp1252'))\n";

class FlatClient : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "flatclient-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string python(const char* script, const std::string& argument) {
    const std::filesystem::path file = folder_ / "script.py";
    std::ofstream(file) << script;
    return runCommand("/usr/bin/python3 '" + file.string() + "' '" + argument + "' 2>&1");
  }
  std::string client(const std::string& library, const char* command, const std::string& table) {
    return runCommand("'" FLAT_CLIENT "' '" + library + "' " + command + " '" + table + "' 2>&1");
  }

  std::filesystem::path folder_;
};

TEST_F(FlatClient, ReadsSeeksWritesAppendsAndDeletesOnATableOfPythonDbf) {
  const std::string table = (folder_ / "people.dbf").string();
  ASSERT_EQ(python(kWriteWithDbf, (folder_ / "people").string()), "");

  const std::string expected =
      "opened=1\n"
      "field.NOTES=4\n"
      "type.NOTES=M\n"
      "row=Clara|27|-1|Claras Notiz\n"
      "row=Anna|34|-1|\n"
      "row=Bernd|51|0|Gr\xFC\xDF" "e aus K\xF6ln\n"
      "tag=1\n"
      "seek=-1\n"
      "found=Clara\n"
      "seek.bernd=-1\n"
      "deleted=-1\n"
      "count=4\n"
      "recno.dieter=4\n"
      "missing.field=[]\n"
      "missing.field.error=1500 Field not found : NOSUCH.\n"
      "bad.select=0\n"
      "bad.select.error=No open work area has the number 99\n"
      "closed.recno=0\n"
      "closed.error=No open work area is current\n"
      "closed.eof=-1\n";
  EXPECT_EQ(client(MXEX7_LIBRARY, "edit", table), expected);

  EXPECT_EQ(python(kReadWithDbfread, table),
            "live Zora|28|True|neu geschrieben\n"
            "live Anna|34|True|\n"
            "live Dieter|45|True|Dieters Notiz\n"
            "deleted Bernd|51|False|Gr\xFC\xDF" "e aus K\xF6ln\n");

  // The tag the program made followed every change: in key order Anna,
  // Bernd (deleted, still indexed), Dieter and Zora.
  std::string keys = runCommand("/usr/bin/perl '" CDX_LIST_SCRIPT "' '" + (folder_ / "people.cdx").string() + "' '" +
                         table + "' NAME C 2>&1");
  std::string records;
  for (size_t tab = keys.find('\t'); tab != std::string::npos; tab = keys.find('\t', tab + 1)) {
    records += keys.substr(tab + 1, keys.find('\n', tab) - tab - 1) + " ";
  }
  EXPECT_EQ(records, "2 3 4 1 ") << keys;
}

TEST_F(FlatClient, ALibraryWhoseEngineIsMissingFailsEveryCallCleanly) {
  // The library and the process state it needs, without libmxe7.so beside them.
  const std::filesystem::path lonely = folder_ / "lonely";
  std::filesystem::create_directory(lonely);
  std::filesystem::copy_file(MXEX7_LIBRARY, lonely / "libmxex7.so");
  std::filesystem::copy_file(MXEPROCESS_LIBRARY, lonely / std::filesystem::path(MXEPROCESS_LIBRARY).filename());

  const std::string output = client((lonely / "libmxex7.so").string(), "missing", (folder_ / "none.dbf").string());
  EXPECT_NE(output.find("area=0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("error=libmxe7.so is not loaded: zr_UseEx cannot be called ("), std::string::npos) << output;
  EXPECT_NE(output.find("eof=-1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("string=[]\n"), std::string::npos) << output;
  EXPECT_NE(output.find("version=7.0.14.0\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("exit status"), std::string::npos) << output;
}

}  // namespace
