// Restructuring a table through the component alone, as the questionnaire
// program does when questions are added: the structure table, new fields,
// a table made from it, the old records appended, then an exclusive
// reindex and pack. Independent readers check the result: python3-dbfread
// the records and memos, Perl's XBase::Index the tag's keys. AddIndex and
// CreateTable build tags of every key kind.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/mxe_engine.h"
#include "table_fixture.h"

namespace vantor_test {
namespace {

using namespace vantor;
using vcl::TIndexOption;

class SchemaRoundTrip : public TableTest {};

// Restructures a table the way the questionnaire program does. The result must hold the three live
// records in their old physical order, with their memos and blank new fields. The ID tag must
// point at the renumbered records.
TEST_F(SchemaRoundTrip, NewFieldsKeepEveryRecordMemoAndTheKeptTag) {
  createTable("survey.dbf", {{"ID", "C", 6, 0}, {"ANSWER", "N", 3, 0}, {"NOTE", "M", 10, 0}},
              {{"K00003", "3", "third"}, {"K00001", "1", "first, with \"quotes\""}, {"K00009", "9", ""},
               {"K00002", "2", "second"}},
              {{"ID", "ID"}});
  // One record deleted: the pack must drop it and renumber the others.
  zr::zr_Use(path("survey.dbf").c_str(), "PREP", ZR_OPEN_SHARED, ZR_TABLE_FOX);
  // Physical record 3 is K00009. The area is shared, so the record is locked before Delete, and
  // Commit writes the change before Close.
  zr::zr_Go(3);
  zr::zr_Rlock(3);
  zr::zr_Delete();
  zr::zr_Commit();
  zr::zr_Close();

  TVantorTable& table = openTable("survey.dbf", "ID");
  const std::string structure = path("tmpStruc.dbf").string();
  // The structure table has one row per field, hence three rows for ID, ANSWER and NOTE.
  ASSERT_TRUE(table.CopyStructureExtended(structure));
  {
    TVantorTable fields;
    fields.SetDatabaseName(folder());
    fields.SetTableName(structure);
    fields.Open();
    EXPECT_EQ(fields.RecordCount(), 3);
    // The appended rows become fields placed after the old ones. They are read back as SCORE None
    // and REMARK '' because no record fills them.
    for (const auto& [name, type, length, decimals] :
         std::vector<std::tuple<const char*, const char*, int, int>>{{"SCORE", "N", 5, 1}, {"REMARK", "C", 20, 0}}) {
      fields.Append();
      fields.FieldByName("Field_name").SetAsString(name);
      fields.FieldByName("Field_type").SetAsString(type);
      fields.FieldByName("Field_len").SetAsInteger(length);
      fields.FieldByName("Field_dec").SetAsInteger(decimals);
      fields.Post();
    }
    fields.Close();
  }
  // The table is closed before its files are renamed away.
  table.Close();
  std::filesystem::rename(path("survey.dbf"), path("backup.dbf"));
  // The memo file moves with the table, so the copied records still find their memos.
  std::filesystem::rename(path("survey.fpt"), path("backup.fpt"));

  table.CreateFrom(path("survey.dbf").string(), structure, 2);
  // No tag is named for the open that receives the appended records.
  table.SetIndexName("");
  table.Open();
  table.AppendFrom(path("backup.dbf").string(), 2, "");
  table.Close();
  // Reindex and Pack run on an exclusive open, which drops the deleted record.
  table.SetExclusive(true);
  table.Open();
  table.Reindex();
  table.Pack();
  table.Close();
  table.SetExclusive(false);
  table.SetIndexName("ID");
  table.Open();
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(table.FieldByName("ID").AsString(), "K00001") << "the kept tag orders the reopened table";
  table.Close();

  EXPECT_EQ(runPython("import sys, dbfread\n"
                      "t = dbfread.DBF(sys.argv[1])\n"
                      "print(t.field_names)\n"
                      "for r in t:\n"
                      "    print(r['ID'], r['ANSWER'], repr(r['NOTE']), r['SCORE'], repr(r['REMARK']))\n",
                      path("survey.dbf").string()),
            "['ID', 'ANSWER', 'NOTE', 'SCORE', 'REMARK']\n"
            "K00003 3 'third' None ''\n"
            "K00001 1 'first, with \"quotes\"' None ''\n"
            "K00002 2 'second' None ''\n");
  // Each line is a key and its record number. K00002 was physical record 4 before the pack and is
  // record 3 after it.
  EXPECT_EQ(listTag("survey.cdx", "survey.dbf", "ID"), "K00001\t2\nK00002\t3\nK00003\t1\n");
}

TEST_F(SchemaRoundTrip, AddIndexBuildsTagsOfEveryKeyKind) {
  createTable("people.dbf", {{"NAME", "C", 8, 0}, {"AGE", "N", 3, 0}, {"BORN", "D", 8, 0}},
              {{"Dora", "41", "19850412"}, {"anton", "7", "20190101"}, {"Carol", "33", "19930230"},
               {"Bert", "60", "19660615"}, {"Anton", "7", "19990101"}});
  TVantorTable& table = *new TVantorTable;
  // The unique_ptr deletes the table at the end of the test.
  std::unique_ptr<TVantorTable> owner(&table);
  table.SetDatabaseName(folder());
  table.SetTableName("people.dbf");
  table.SetExclusive(true);  // tags are made only in a table nobody else has open
  table.Open();
  table.AddIndex("BYNAME", "NAME;AGE", {TIndexOption::ixDescending});
  table.AddIndex("AGE", "AGE", {});
  // Case-insensitive gives the key UPPER(NAME). "anton" (record 2) and "Anton" (record 5) share
  // the key ANTON, and only record 2 keeps it.
  table.AddIndex("UNAME", "NAME", {TIndexOption::ixCaseInsensitive, TIndexOption::ixUnique});
  table.AddIndex("BYBORN", "BORN;NAME", {});
  table.SetIndexName("BYNAME");
  EXPECT_EQ(table.IndexKey(), "NAME+STR(AGE,3,0)");
  // Entries follow creation order: 0 is BYNAME, the active tag, and 2 is UNAME.
  const TTagStructure* tags = table.TagInfo();
  ASSERT_NE(tags, nullptr);
  ASSERT_EQ(tags->_TagCount, 4);
  EXPECT_TRUE(tags->entries[0].bDesc);
  EXPECT_TRUE(tags->entries[0].bActive);
  EXPECT_TRUE(tags->entries[2].bUnique);
  EXPECT_EQ(tags->entries[2].cpKeyExpr, "UPPER(NAME)");
  EXPECT_EQ(table.IndexFieldCount(), 1);
  std::vector<std::string> names;
  for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByName("NAME").AsString());
  EXPECT_EQ(names, (std::vector<std::string>{"anton", "Dora", "Carol", "Bert", "Anton"}));
  table.Close();

  // A descending tag keeps its keys in ascending order on disk (the header
  // says to read them backwards), which is how the independent reader lists them.
  EXPECT_EQ(listTag("people.cdx", "people.dbf", "BYNAME", "char"),
            "Anton     7\t5\nBert     60\t4\nCarol    33\t3\nDora     41\t1\nanton     7\t2\n");
  // Equal keys are listed in record order, so both ages of 7 show records 2 and then 5.
  EXPECT_EQ(listTag("people.cdx", "people.dbf", "AGE"), "7\t2\n7\t5\n33\t3\n41\t1\n60\t4\n");
  EXPECT_EQ(listTag("people.cdx", "people.dbf", "UNAME", "char"), "ANTON\t2\nBERT\t4\nCAROL\t3\nDORA\t1\n")
      << "a unique tag keeps the first record of each key";
  EXPECT_EQ(listTag("people.cdx", "people.dbf", "BYBORN", "char"),
            "        Carol\t3\n19660615Bert\t4\n19850412Dora\t1\n19990101Anton\t5\n20190101anton\t2\n");
}

TEST_F(SchemaRoundTrip, CreateTableMakesFieldsAndTagsAndLeavesTheTableClosed) {
  TVantorTable table;
  table.SetDatabaseName(folder());
  // No extension is given, and the files are made as made.DBF and made.CDX.
  table.SetTableName("made");
  table.FieldDefs().Add("CODE", vcl::TFieldType::ftString, 4);
  table.FieldDefs().Add("QTY", vcl::TFieldType::ftInteger);
  table.FieldDefs().Add("PAID", vcl::TFieldType::ftBoolean);
  table.FieldDefs().Add("WHEN", vcl::TFieldType::ftDate);
  table.FieldDefs().Add("NOTE", vcl::TFieldType::ftMemo);
  table.IndexDefs().Add("CODE", "CODE", {TIndexOption::ixUnique});
  // The key is the 11-character STR of QTY followed by CODE, so record 1 gives ten blanks, 5 and
  // b.
  table.IndexDefs().Add("BYQTY", "QTY;CODE", {TIndexOption::ixDescending});
  table.CreateTable();
  EXPECT_FALSE(table.Active());
  // CreateTable leaves no work area open.
  EXPECT_EQ(table.WorkArea(), 0);
  ASSERT_TRUE(std::filesystem::exists(path("made.DBF")));

  table.Open();
  for (const auto& [code, qty] : std::vector<std::pair<const char*, int>>{{"b", 5}, {"a", 12}, {"c", 5}}) {
    table.Append();
    table.FieldByName("CODE").SetAsString(code);
    table.FieldByName("QTY").SetAsInteger(qty);
    table.Post();
  }
  table.Close();
  EXPECT_EQ(runPython("import sys, dbfread\n"
                      "t = dbfread.DBF(sys.argv[1])\n"
                      "print([(f.name, f.type, f.length, f.decimal_count) for f in t.fields])\n",
                      path("made.DBF").string()),
            "[('CODE', 'C', 4, 0), ('QTY', 'N', 11, 0), ('PAID', 'L', 1, 0), ('WHEN', 'D', 8, 0), "
            "('NOTE', 'M', 10, 0)]\n");
  EXPECT_EQ(listTag("made.CDX", "made.DBF", "CODE"), "a\t2\nb\t1\nc\t3\n");
  EXPECT_EQ(listTag("made.CDX", "made.DBF", "BYQTY", "char"), "          5b\t1\n          5c\t3\n         12a\t2\n");
  table.SetIndexName("BYQTY");
  table.Open();
  // Reopened under BYQTY, the first record is the one with the largest quantity, 12.
  EXPECT_EQ(table.FieldByName("CODE").AsString(), "a") << "read backwards, the descending tag starts with the largest";
  table.Close();

  TVantorTable bad;
  bad.SetDatabaseName(folder());
  bad.SetTableName("bad.dbf");
  bad.FieldDefs().Add("RAW", vcl::TFieldType::ftBytes, 4);
  EXPECT_THROW(bad.CreateTable(), EVantorError);
  // The message carries the numeric value of the field type.
  EXPECT_EQ(bad.ErrorMsg(), "Invalid field type [" + std::to_string(int(vcl::TFieldType::ftBytes)) + "]");
  EXPECT_EQ(bad.WorkArea(), 0);
  // The alias is the table name in capitals, and it no longer names an open area.
  EXPECT_EQ(zr::zr_WorkArea("BAD"), 0) << "the half-made table is closed again";
}

}  // namespace
}  // namespace vantor_test
