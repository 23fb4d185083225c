// The C program flat_client, which loads libmxex7.so with dlopen, on a table
// that python3-dbf wrote: what it reads must be what Python wrote, and what
// it writes must be what python3-dbfread and Perl's XBase::Index read back;
// the same through SQL queries and through the stand-in server program.
// Also the same program against a copy of the library whose engine is missing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run_command.h"
#include "server_process.h"

namespace {

using flat_test::runCommand;
using standin::ServerProcess;

// Writes the table: Clara, Anna and Bernd with their memos (cp1252), as a
// FoxPro ("fp") or Visual FoxPro ("vfp") table.
std::string peopleScript(const char* dbfType) {
  return std::string("import sys, dbf\n"
                     "t = dbf.Table(sys.argv[1], 'NAME C(20); AGE N(3,0); ACTIVE L; NOTES M', dbf_type='") +
         dbfType +
         "', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\n"
         "t.append(('Clara', 27, True, 'Claras Notiz'))\n"
         "t.append(('Anna', 34, True, ''))\n"
         "t.append(('Bernd', 51, False, 'Gr\\u00fc\\u00dfe aus K\\u00f6ln'))\n"
         "t.close()\n";
}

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

  std::string python(const std::string& script, const std::string& argument) {
    const std::filesystem::path file = folder_ / "script.py";
    std::ofstream(file) << script;
    return runCommand("/usr/bin/python3 '" + file.string() + "' '" + argument + "' 2>&1");
  }
  std::string client(const std::string& library, const char* command, const std::string& table,
                     const std::string& extra = "") {
    return runCommand("'" FLAT_CLIENT "' '" + library + "' " + command + " '" + table + "' " + extra + " 2>&1");
  }
  // A folder with the library and the libraries it loads, the SQL engine
  // being `sqlEngine`; returns the library's path there.
  std::string libraryWith(const std::string& sqlEngine) {
    const std::filesystem::path lib = folder_ / "lib";
    std::filesystem::create_directory(lib);
    for (const char* file : {MXEX7_LIBRARY, MXE7_LIBRARY, MXECDX7_LIBRARY, MXECRYPT7_LIBRARY, MXEPROCESS_LIBRARY}) {
      std::filesystem::copy_file(file, lib / std::filesystem::path(file).filename());
    }
    std::filesystem::copy_file(sqlEngine, lib / "libmxesql7.so");
    return (lib / "libmxex7.so").string();
  }

  std::filesystem::path folder_;
};

TEST_F(FlatClient, ReadsSeeksWritesAppendsAndDeletesOnATableOfPythonDbf) {
  const std::string table = (folder_ / "people.dbf").string();
  ASSERT_EQ(python(peopleScript("fp"), (folder_ / "people").string()), "");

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

// What the program prints for its SQL run, up to the words of a syntax
// error (the engines word it apart); they differ in the type of AGE.
std::string sqlRun(char ageType) {
  return std::string("opened=1\n"
                     "open.error=(null)\n"
                     "fields=4\n"
                     "field=NAME|C|20\n"
                     "field=AGE|") + ageType + "|0\n"
         "field=ACTIVE|L|0\n"
         "field=NOTES|M|0\n"
         "count=3\n"
         "row=1|Clara   |27|-1|27|12:Claras Notiz\n"
         "row=2|Anna    |34|-1|34|0:\n"
         "row=3|Bernd   |51|0|51|14:Gr\xFC\xDF" "e aus K\xF6ln\n"
         "closed.string=0\n"
         "closed.error=Cannot perform this operation on a closed table\n"
         "bad.sql=0\n"
         "bad.sql.error=VantorSQL Error. Code: 573. \n"
         "exec=0\n"
         "exec.error=(null)\n"
         "bad.handle=0\n"
         "bad.handle.error=No query has the handle 1\n";
}

// The output with the words of its syntax error left out.
std::string withoutSyntaxWords(std::string output) {
  const std::string line = "bad.sql.error=VantorSQL Error. Code: 573. ";
  const size_t at = output.find(line);
  if (at != std::string::npos) output.erase(at + line.size(), output.find('\n', at) - at - line.size());
  return output;
}

TEST_F(FlatClient, RunsSqlThroughTheQueryExportsOnATableOfPythonDbf) {
  const std::filesystem::path data = folder_ / "data";
  std::filesystem::create_directory(data);
  ASSERT_EQ(python(peopleScript("vfp"), (data / "people").string()), "");
  // The stand-in of the SQL engine beside a copy of the library.
  const std::string standin = client(libraryWith(STANDIN_SQL), "sql", data.string());
  EXPECT_EQ(withoutSyntaxWords(standin), sqlRun('N')) << standin;
  // The SQL engine itself, beside the library in the program's folder.
  const std::string real = client(MXEX7_LIBRARY, "sql", data.string());
  EXPECT_EQ(withoutSyntaxWords(real), sqlRun('I')) << real;
  EXPECT_NE(real.find("syntax error at line : 1, Column: 0, token: SELEC"), std::string::npos) << real;
}

// Columns the SQL engine computes, or reads from a subquery's rows, reach the
// program with types it reads.
TEST_F(FlatClient, CountsAndASubquerysRowsReachTheProgramFromTheSqlEngine) {
  const std::filesystem::path data = folder_ / "data";
  std::filesystem::create_directory(data);
  ASSERT_EQ(python(peopleScript("vfp"), (data / "people").string()), "");
  EXPECT_EQ(client(MXEX7_LIBRARY, "counts", data.string()),
            "opened=1\n"
            "type=I\n"
            "type=I\n"
            "row=3|51\n"
            "opened=1\n"
            "type=C\n"
            "type=I\n"
            "row=Anna |34\n"
            "row=Bernd|51\n");
}

TEST_F(FlatClient, WorksOnATableThroughTheStandInServerProcess) {
  const std::string table = (folder_ / "people.dbf").string();
  ASSERT_EQ(python(peopleScript("fp"), (folder_ / "people").string()), "");
  ServerProcess server(STANDIN_SERVER, {"--database", "DEMO=" + folder_.string(), "--user", "ANNA", "--password",
                                        "secret"});
  ASSERT_NE(server.port(), 0);
  EXPECT_EQ(client(MXEX7_LIBRARY, "server", table, std::to_string(server.port())),
            "connection=1\n"
            "refused.active=0\n"
            "refused.error=[VantorConnection.SetActive]Login not accepted\n"
            "active=-1 user=ANNA\n"
            "refused.area=0\n"
            "refused.area.error=Error in kr_UseVB: [VantorConnection.SetActive]Login not accepted\n"
            "opened=1 connected=-1\n"
            "type.NAME=C count=3\n"
            "row=Clara|27|-1|Claras Notiz\n"
            "row=Anna|34|-1|\n"
            "row=Bernd|51|0|Gr\xFC\xDF" "e aus K\xF6ln\n"
            "order=1\n"
            "seek=-1\n"
            "changed=Berta|52\n"
            "closed.eof=-1\n");
  EXPECT_EQ(python(kReadWithDbfread, table),
            "live Clara|27|True|Claras Notiz\n"
            "live Anna|34|True|\n"
            "live Berta|52|False|Gr\xFC\xDF" "e aus K\xF6ln\n");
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
  EXPECT_NE(output.find("sql=0\nsql.error=libmxesql7.so cannot be loaded: "), std::string::npos) << output;
  EXPECT_EQ(output.find("exit status"), std::string::npos) << output;
}

}  // namespace
