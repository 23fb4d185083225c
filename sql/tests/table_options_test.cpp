// Per-table options: inline definitions in statement text, the caller's
// table-list string, and where the file of a named table is looked for.
#include <gtest/gtest.h>

#include <fstream>

#include "dbf_fixture.h"
#include "table_definitions.h"
#include "sql_utils.h"
#include "table_files.h"

namespace mxesql {
namespace {

std::string padded(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }

std::string tableListEntry(const std::string& name, const std::string& alias, char type, const std::string& password,
                           char translate, const std::string& extra) {
  char length[9];
  std::snprintf(length, sizeof length, "%08X", static_cast<unsigned>(extra.size()));
  return padded(name, 64) + padded(alias, 64) + type + padded(password, 8) + translate + length + extra;
}

TEST(SqlTableOptions, InlineDefinitions) {
  TVantorInLineDef defs;
  ParseInlineTables(
      "SELECT * FROM C [* TABLENAME: data/cust.dbf, ALIAS: C, TABLETYPE: foxpro, OEMTRANSLATE: true | "
      "TABLENAME: orders.dbf, ALIAS: O, EXTRAINDEXES: o1.cdx;o2.cdx, COMMITLEVEL: CLNONE *] WHERE 1 = 1 [* ALIAS: X *]",
      defs);
  ASSERT_EQ(defs.size(), 3u);
  EXPECT_EQ(defs[0].TableName, "data/cust.dbf");
  EXPECT_EQ(defs[0].Alias, "C");
  EXPECT_EQ(defs[0].TableType, 2);           // upper-cased before it is read
  EXPECT_EQ(defs[0].OEMTranslate, -1);       // only TRUE in upper case counts
  EXPECT_EQ(defs[1].ExtraIndexes, "o1.cdx\no2.cdx");
  EXPECT_EQ(defs[1].CommitLevel, "CLNONE");
  EXPECT_EQ(defs[2].TableName, "");
  EXPECT_EQ(FindDefByAlias("o", defs), 1);
  EXPECT_EQ(FindDefByAlias("Z", defs), -1);
  // A key is found anywhere, also inside another value.
  EXPECT_EQ(GetInlineValue("ALIAS", "TABLENAME: ALIASDATA.DBF, ALIAS: A"), "DATA.DBF");
}

TEST(SqlTableOptions, TableListString) {
  const std::string entries = tableListEntry("cust.dbf", "c", '2', "pw", 'Y', "") +
                              tableListEntry("orders", "O", '3', "", 'N', "o1.cdx\r\no2.cdx");
  const std::string list = "00000000" + std::string("00000002") + entries;
  TVantorInLineDef defs;
  ParseTableList(list, defs);
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(defs[0].TableName, "CUST.DBF");
  EXPECT_EQ(defs[0].Alias, "C");
  EXPECT_EQ(defs[0].TableType, 2);
  EXPECT_EQ(defs[0].Password, "pw");
  EXPECT_EQ(defs[0].OEMTranslate, 1);
  EXPECT_EQ(defs[1].TableType, 3);
  EXPECT_EQ(defs[1].ExtraIndexes, "o1.cdx\no2.cdx");
  EXPECT_EQ(defs[1].CommitLevel, "clNormal");

  TVantorInLineDef none;
  ParseTableList("0000000000000000", none);
  EXPECT_TRUE(none.empty());
  // A list that claims more entries than it holds is read as far as it goes.
  TVantorInLineDef cut;
  ParseTableList("0000000000000005" + entries.substr(0, 200), cut);
  EXPECT_EQ(cut.size(), 1u);
}

TEST(SqlTableOptions, SecretsOfAStatement) {
  const auto secrets = StatementSecrets(
      "CREATE DATABASE 'x' PASSWORD 'geheim' CYPHER 'c' [* TABLENAME: t.dbf, ALIAS: T, PASSWORD: pw2 *]");
  EXPECT_NE(std::find(secrets.begin(), secrets.end(), "geheim"), secrets.end());
  EXPECT_NE(std::find(secrets.begin(), secrets.end(), "pw2"), secrets.end());
}

TEST(SqlTableOptions, NamesResolveInTheDatabaseFolder) {
  testing::TempFolder folder;
  std::filesystem::create_directory(folder.file("sub"));
  std::ofstream(folder.file("Customer.DBF")) << "x";
  std::ofstream(folder.file("sub/Inner.dbf")) << "x";
  const std::string db = folder.path() + "/";
  // A name matches its file whatever the case; .dbf is added when there is no extension.
  EXPECT_EQ(ResolveTableFile(db, "CUSTOMER", TableNameKind::Identifier, true), folder.file("Customer.DBF"));
  EXPECT_TRUE(TableFileExists(ResolveTableFile(db, "customer.dbf", TableNameKind::Identifier, true)));
  // A name written as an identifier never leaves the folder.
  EXPECT_EQ(ResolveTableFile(db, "sub/Inner", TableNameKind::Identifier, true), "");
  EXPECT_EQ(ResolveTableFile(db, "..", TableNameKind::Identifier, false), "");
  // A quoted path may name a subfolder, relative to the database folder, not to the working directory.
  EXPECT_EQ(ResolveTableFile(db, "sub/inner.dbf", TableNameKind::Path, false), folder.file("sub/Inner.dbf"));
  EXPECT_FALSE(TableFileExists(ResolveTableFile(db, "nosuch", TableNameKind::Identifier, true)));
  EXPECT_EQ(FileTitle("/a/b/cust.dbf"), "cust");
}

}  // namespace
}  // namespace mxesql
