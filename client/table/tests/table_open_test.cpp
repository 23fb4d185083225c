// Opening: engine aliases, the environment component's settings copied at
// the open (its epoch governs two-digit years both ways), the table's
// folder, and the search for components on data modules, forms and frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/mxe_engine.h"
#include "table/component_search.h"
#include "table_fixture.h"
#include "vcl/format_settings.h"

namespace vantor_test {
namespace {

using namespace vantor;

// An environment component whose settings a test fills in directly, and which applies only to
// amLocal access.
class FixedEnvironment : public TVantorEnvBase {
 public:
  using TVantorEnvBase::TVantorEnvBase;
  TVantorTableSettings settings;
  bool AppliesTo(TAccessMethod method) const override { return method == TAccessMethod::amLocal; }
  TVantorTableSettings TableSettings() const override { return settings; }
};

// A database component with a fixed alias and data path; tables reach it by that alias through the
// component search.
class FixedDatabase : public TVantorDatabaseBase {
 public:
  FixedDatabase(vcl::TComponent* owner, std::string alias, std::string path)
      : TVantorDatabaseBase(owner), alias_(std::move(alias)), path_(std::move(path)) {}
  const std::string& DataPathAlias() const override { return alias_; }
  const std::string& DataPath() const override { return path_; }

 private:
  std::string alias_, path_;
};

class TableOpen : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // Every test gets surva.osb, a table with a non-dbf extension and one record dated 20260403.
    createTable("surva.osb", {{"NAME", "C", 8, 0}, {"DAY", "D", 8, 0}}, {{"one", "20260403"}});
  }
};

TEST_F(TableOpen, AliasesComeFromTheFileNameAndStayUnique) {
  createTable("my-data.dbf", {{"X", "C", 1, 0}}, {});
  TVantorTable& first = openTable("surva.osb");
  TVantorTable& second = openTable("surva.osb");
  TVantorTable& third = openTable("my-data.dbf");
  // The alias is the upper-cased base name: a second open of the same file gets a number appended,
  // and the hyphen of my-data becomes an underscore.
  EXPECT_STREQ(zr::zr_Alias(first.WorkArea()), "SURVA");
  EXPECT_STREQ(zr::zr_Alias(second.WorkArea()), "SURVA1");
  EXPECT_STREQ(zr::zr_Alias(third.WorkArea()), "MY_DATA");
}

TEST_F(TableOpen, FieldDefinitionsOfAClosedTableLeaveNoWorkAreaOpen) {
  TVantorTable table;
  table.SetDatabaseName(folder());
  table.SetTableName("surva.osb");
  // Update reads the field definitions from the file while the component stays closed.
  table.FieldDefs().Update();
  ASSERT_EQ(table.FieldDefs().Count(), 2);
  EXPECT_EQ(table.FieldDefs()[1].Name, "DAY");
  EXPECT_EQ(table.FieldDefs()[1].DataType, vcl::TFieldType::ftDate);
  // Neither the component nor the engine keeps a SURVA work area after the definitions are read.
  EXPECT_EQ(table.WorkArea(), 0);
  EXPECT_EQ(zr::zr_WorkArea("SURVA"), 0);
}

TEST_F(TableOpen, TheEnvironmentsEpochWindowsTwoDigitYearsReadAndWritten) {
  vcl::TDataModule module;
  // The environment sits on a data module and has to exist before openTable, because the table
  // takes the settings when it opens.
  FixedEnvironment env(&module);
  // With epoch 1930, 04/03/29 reads as 2029 and a date built with year 30 is stored as 1930.
  env.settings.Epoch = 1930;
  // American order reads 04/03/29 as month 4, day 3.
  env.settings.DateFormat = TVantorDateFrmt::dfAmerican;
  TVantorTable& table = openTable("surva.osb");
  EXPECT_EQ(vcl::FormatSettings().TwoDigitYearEpoch, 1930) << "texts typed by the user";
  table.Edit();
  table.FieldByName("DAY").SetAsString("04/03/29");
  EXPECT_EQ(vcl::DateToYyyymmdd(table.FieldByName("DAY").AsDateTime()), "20290403");
  // EncodeDate(30, 4, 3) carries the year 30 itself; the record then holds 19300403, so the epoch
  // also applies when the date is written.
  table.FieldByName("DAY").SetAsDateTime(vcl::EncodeDate(30, 4, 3));  // a year of two digits reaching the record
  table.Post();
  EXPECT_STREQ(zr::zr_GetString("DAY"), "19300403");
}

TEST_F(TableOpen, TheFolderComesFromTheDatabaseAliasOrTheName) {
  vcl::TForm form;
  vcl::TFrame frame(&form);
  // The database is owned by a frame placed on a form, so the table finds it only if frames on
  // forms are searched.
  FixedDatabase database(&frame, "Survey", folder());
  TVantorTable table;
  // The name differs in case from the alias Survey and still resolves to it.
  table.SetDatabaseName("SURVEY");
  table.SetTableName("surva.osb");
  EXPECT_EQ(table.Database(), &database);
  EXPECT_EQ(table.GetFullTableName(), folder() + "surva.osb");
  table.Open();
  EXPECT_EQ(table.DataPath(), folder());
  EXPECT_EQ(table.GetTableType(), TVantorTableType::ttZRNONE) << "a table without memos starts with 0x03";
  table.Close();
  // Close clears DataPath again.
  EXPECT_EQ(table.DataPath(), "");

  TVantorTable lost;
  lost.SetDatabaseName("NOSUCHALIAS");
  lost.SetTableName("surva.osb");
  EXPECT_THROW(lost.Open(), EVantorError);
  // A database name that matches no alias fails the open with this message.
  EXPECT_EQ(lost.ErrorMsg(), "Invalid DatabaseName value : NOSUCHALIAS");

  TVantorTable missing;
  missing.SetDatabaseName(folder());
  missing.SetTableName("absent");
  EXPECT_THROW(missing.Open(), EVantorError);
  // A table name without an extension gets .DBF appended in the path the error reports.
  EXPECT_EQ(missing.ErrorMsg(), "Table, file or directory does not exist.\rFile: " + folder() + "absent.DBF");
}

// CreateNew called before anything looked the database up creates the
// table in the folder its alias names, where the same component then opens it.
TEST_F(TableOpen, ATableIsCreatedWhereItsDatabaseAliasPointsAndOpensThere) {
  // The target folder has to exist before the table is created in it.
  std::filesystem::create_directory(path("sales"));
  vcl::TForm form;
  FixedDatabase database(&form, "Sales", folder() + "sales");
  TVantorTable table;
  table.SetDatabaseName("SALES");
  // No table name is set yet; CreateNew gets the file name, and the SALES alias resolves to the
  // sales folder.
  ASSERT_TRUE(table.CreateNew("fresh.dbf", ZR_TABLE_FOX, 1));
  table.CreateField("NAME", "C", 8, 0);
  ASSERT_TRUE(table.CreateExec());
  EXPECT_TRUE(std::filesystem::exists(path("sales/fresh.dbf")));
  table.SetTableName("fresh.dbf");
  table.Open();
  EXPECT_EQ(table.DataPath(), folder() + "sales/");
}

// A table with DBT memos starts with 0x83. Type 1 (NTX) has no driver here:
// GetTableType names the type whose driver reads the table, and the next
// open serves it.
TEST_F(TableOpen, GetTableTypeNamesATypeTheNextOpenServes) {
  // This table type writes its memo to a separate DBT file, and the header's first byte, checked
  // below, is 0x83.
  ASSERT_GT(zr::zr_CreateNew(path("notes.dbf").c_str(), "MAKING", ZR_TABLE_NZR_DBT, 2), 0);
  zr::zr_CreateField("NAME", "C", 8, 0);
  zr::zr_CreateField("NOTE", "M", 10, 0);
  ASSERT_NE(zr::zr_CreateExec(), 0);
  ASSERT_GT(zr::zr_AppendBlank(), 0);
  zr::zr_PutString("NAME", "one");
  zr::zr_PutMemo("NOTE", "a note in a DBT file");
  zr::zr_Commit();
  zr::zr_Close();
  std::ifstream file(path("notes.dbf"), std::ios::binary);
  ASSERT_EQ(file.get(), 0x83);

  TVantorTable table;
  table.SetDatabaseName(folder());
  table.SetTableName("notes.dbf");
  // The type is asked for before Open, from the files alone.
  EXPECT_EQ(table.GetTableType(), TVantorTableType::ttZRNZR_DBT);
  table.Open();
  EXPECT_EQ(table.FieldByName("NOTE").AsString(), "a note in a DBT file");
}

// The search covers data modules, forms and frames placed directly on a form; hidden sits on a
// frame inside a frame and is not found.
TEST(ComponentSearch, FindsEachComponentOnceAcrossModulesFormsAndOneFrameLevel) {
  vcl::TDataModule module;
  vcl::TForm form;
  vcl::TFrame frame(&form);
  vcl::TFrame inner(&frame);
  vcl::TDataSource a(&module), b(&form), c(&frame), hidden(&inner);
  // A plain TComponent on the form is passed over because the search asks only for TDataSource.
  vcl::TComponent other(&form);
  TVantorSearchObject search;
  std::vector<vcl::TDataSource*> found;
  for (auto* source = search.SearchFirst<vcl::TDataSource>(); source != nullptr;
       source = search.SearchNext<vcl::TDataSource>())
    found.push_back(source);
  // The frame stands on the form before `b`, so its component comes first.
  EXPECT_EQ(found, (std::vector<vcl::TDataSource*>{&a, &c, &b}));
  // Once the matches are used up, SearchNext keeps returning null.
  EXPECT_EQ(search.SearchNext<vcl::TDataSource>(), nullptr);
}

}  // namespace
}  // namespace vantor_test
