// The table component over real FoxPro tables with CDX tags, used as a
// program uses a dataset: open, move both ways, seek and locate, insert,
// cancel, post, edit, delete; every change checked through the engine.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/mxe_engine.h"
#include "fake_connection.h"
#include "table_fixture.h"
#include "vcl/format_settings.h"

namespace vantor_test {
namespace {

using namespace vantor;
using vcl::TLocateOption;
using vcl::Variant;


// Every test starts from people.dbf with the tags NAME on UPPER(NAME) and AGE on AGE. Going by the
// expectations below, the records in natural order are Dora 41, anton 7, Carol 33, Bert 60 and
// Emil 25.
class TableScenarios : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    createTable("people.dbf", kPeople, kPeopleRows, {{"NAME", "UPPER(NAME)"}, {"AGE", "AGE"}});
  }

  // The engine's own record count and a field of a record, through a second work area.
  int32_t engineRecCount(const std::string& file) {
    // A separate shared area counts what the engine has stored, apart from the component's buffer;
    // closing it gives that area back.
    const int16_t area = zr::zr_Use(path(file).c_str(), "CHECK", ZR_OPEN_SHARED, ZR_TABLE_FOX);
    EXPECT_GT(area, 0);
    const int32_t count = zr::zr_RecCount();
    zr::zr_Close();
    return count;
  }

  // The walk stops on Bof or Eof and leaves the table at that end.
  std::vector<std::string> names(TVantorTable& table, bool backwards = false) {
    std::vector<std::string> seen;
    if (backwards) {
      for (table.Last(); !table.Bof(); table.Prior()) seen.push_back(table.FieldByName("NAME").AsString());
    } else {
      for (table.First(); !table.Eof(); table.Next()) seen.push_back(table.FieldByName("NAME").AsString());
    }
    return seen;
  }
};

TEST_F(TableScenarios, OpensWithTypedFieldsAndMovesBothWays) {
  TVantorTable& table = openTable("people.dbf");
  ASSERT_TRUE(table.Active());
  EXPECT_GT(table.WorkArea(), 0);
  EXPECT_EQ(table.DataPath(), folder());
  ASSERT_EQ(table.FieldCount(), 5);
  EXPECT_EQ(table.FieldByName("NAME").DataType(), vcl::TFieldType::ftString);
  // N(3,0) maps to ftSmallint, while PRICE, a number with decimals, maps to ftFloat with a
  // two-decimal display format.
  EXPECT_EQ(table.FieldByName("AGE").DataType(), vcl::TFieldType::ftSmallint) << "N(3,0) is a small integer";
  EXPECT_EQ(table.FieldByName("PRICE").DataType(), vcl::TFieldType::ftFloat);
  EXPECT_EQ(static_cast<vcl::TFloatField&>(table.FieldByName("PRICE")).DisplayFormat, "0.00");
  EXPECT_EQ(table.RecordCount(), 5);

  // Without an index the order is record order, so the backward walk is its exact reverse.
  EXPECT_EQ(names(table), (std::vector<std::string>{"Dora", "anton", "Carol", "Bert", "Emil"}));
  EXPECT_EQ(names(table, true), (std::vector<std::string>{"Emil", "Bert", "Carol", "anton", "Dora"}));
  table.First();
  // The price prints as 12.5 without padding, and the date prints month first under the settings
  // SetUp reset.
  EXPECT_EQ(recordText(table), "Dora|41|12.5|04/12/1985|True");

  table.SetIndexName("NAME");
  // UPPER(NAME) sorts anton first despite its lower-case letter.
  EXPECT_EQ(names(table), (std::vector<std::string>{"anton", "Bert", "Carol", "Dora", "Emil"}));
  vcl::TStringList tags;
  table.GetIndexNames(tags);
  // Tag names come back in the order the tags were created.
  EXPECT_EQ(tags.Items(), (std::vector<std::string>{"NAME", "AGE"}));
  const vcl::TIndexDef* nameDef = table.IndexDefs().Find("NAME");
  ASSERT_NE(nameDef, nullptr);
  // The UPPER() around the field makes the tag both case-insensitive and an expression tag.
  EXPECT_TRUE(nameDef->Options.contains(vcl::TIndexOption::ixCaseInsensitive));
  EXPECT_TRUE(nameDef->Options.contains(vcl::TIndexOption::ixExpression));
  EXPECT_EQ(nameDef->Expression, "UPPER(NAME)");

  table.Close();
  EXPECT_EQ(table.WorkArea(), 0);
  EXPECT_EQ(zr::zr_WorkArea("PEOPLE"), 0) << "closing gives the work area back";
}

TEST_F(TableScenarios, SeekAndLocateFindTheSameRecordByIndexAndByQuery) {
  TVantorTable& indexed = openTable("people.dbf", "NAME");
  // Seek compares against the tag's key, so the search text is in upper case to match UPPER(NAME).
  EXPECT_TRUE(indexed.Seek("CAROL"));
  EXPECT_EQ(indexed.FieldByName("NAME").AsString(), "Carol");
  const int32_t carol = indexed.RecNo();
  EXPECT_EQ(carol, 3);
  EXPECT_FALSE(indexed.Seek("ZACK"));
  EXPECT_EQ(indexed.FieldByName("NAME").AsString(), "Emil") << "a failed seek ends on the last record";

  indexed.First();
  // Locate ignores case here and lands on the same record 3 that Seek found.
  ASSERT_TRUE(indexed.Locate("NAME", Variant("carol"), {TLocateOption::loCaseInsensitive}));
  EXPECT_EQ(indexed.RecNo(), carol);

  createTable("plain.dbf", kPeople, kPeopleRows);  // the same rows without any order
  TVantorTable& plain = openTable("plain.dbf");
  // plain.dbf has no tag, so Locate has to scan the records.
  ASSERT_TRUE(plain.Locate("NAME", Variant("carol"), {TLocateOption::loCaseInsensitive}));
  EXPECT_EQ(plain.RecNo(), carol);
  ASSERT_TRUE(plain.Locate("NAME", Variant("Car"), {TLocateOption::loPartialKey}));
  EXPECT_EQ(plain.RecNo(), carol);
  EXPECT_FALSE(plain.Locate("NAME", Variant("Car"), {})) << "without the partial option the whole value must match";
  EXPECT_EQ(plain.RecNo(), carol) << "a failed locate stays where it was";
  // Several fields are named with ';' and matched in that order against a variant array; Dora and
  // Emil both have price 12.5 and are active, and Dora comes first.
  ASSERT_TRUE(plain.Locate("PRICE;ACTIVE", Variant::FromArray({Variant(12.5), Variant(true)}), {}));
  EXPECT_EQ(plain.FieldByName("NAME").AsString(), "Dora");
  // Emil, born 2001-09-11, is the only record born in 2001.
  ASSERT_TRUE(plain.Locate("BORN", Variant(2001), {})) << "a year alone matches the first date of that year";
  EXPECT_EQ(plain.FieldByName("NAME").AsString(), "Emil");

  plain.First();
  // Lookup returns the AGE of the record whose NAME is Bert, which is 60.
  EXPECT_EQ(plain.Lookup("NAME", Variant("Bert"), "AGE"), Variant(60));
  EXPECT_EQ(plain.FieldByName("NAME").AsString(), "Bert") << "without an order Lookup moves by Locate";
  indexed.First();
  EXPECT_EQ(indexed.Lookup("NAME", Variant("EMIL"), "PRICE"), Variant(12.5));
  // indexed stays on anton, where First put it in NAME order, after its Lookup found Emil.
  EXPECT_EQ(indexed.FieldByName("NAME").AsString(), "anton") << "an indexed Lookup leaves the dataset alone";
  indexed.Next();
  EXPECT_EQ(indexed.FieldByName("NAME").AsString(), "Bert") << "and the next move starts from the dataset's record";
}

// A Locate the orders cannot serve searches through a query and then puts
// back the query the area had: none, where all the area reads is its
// order's FOR condition (which DBFilter reads as it reads a query). That
// condition used to stay in force as a query after the search, and another
// order then hid every record outside it.
TEST_F(TableScenarios, ALocateLeavesNoQueryBehindOnAnOrderWithACondition) {
  ASSERT_GT(zr::zr_Use(path("people.dbf").c_str(), "TAGGING", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX), 0);
  // The FOR condition AGE > 18 leaves out anton, aged 7, so the ADULT order holds four records.
  ASSERT_GT(zr::zr_IndexTag(nullptr, "ADULT", "UPPER(NAME)", 0, 0, "AGE > 18"), 0);
  zr::zr_Close();
  TVantorTable& t = openTable("people.dbf", "ADULT");
  EXPECT_EQ(names(t).size(), 4u);
  // Carol's price is 99.99; no tag serves PRICE, so the search has to go through a query.
  ASSERT_TRUE(t.Locate("PRICE", Variant(99.99), {}));
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "Carol");
  t.SetIndexName("");
  // With no order, all five records must come back.
  EXPECT_EQ(names(t).size(), 5u) << "the order's condition stayed in force as a query";
}

TEST_F(TableScenarios, LocateValuesStayValuesWhateverQuotesTheyHold) {
  createTable("quotes.dbf", {{"NAME", "C", 30, 0}},
              {{"plain"}, {"it's \"quoted\""}, {"x\") .or. .T. .or. (\""}});
  TVantorTable& table = openTable("quotes.dbf");
  table.Last();
  // Built between quotes as they stand, this value would match every record.
  EXPECT_FALSE(table.Locate("NAME", Variant("\") .or. .T. .or. (\""), {TLocateOption::loPartialKey}));
  // The failed locate leaves the table on record 3, where Last put it.
  EXPECT_EQ(table.RecNo(), 3);
  ASSERT_TRUE(table.Locate("NAME", Variant("it's \"quoted\""), {}));
  EXPECT_EQ(table.RecNo(), 2);
  ASSERT_TRUE(table.Locate("NAME", Variant("x\") .or. .T. .or. (\""), {}));
  EXPECT_EQ(table.RecNo(), 3);
}

TEST_F(TableScenarios, FloatValuesReachTheEngineWithAPointUnderACommaLocale) {
  // The comma separator set here lasts only for this test, because SetUp resets the settings.
  vcl::FormatSettings().DecimalSeparator = ',';
  createTable("plain.dbf", kPeople, kPeopleRows);
  TVantorTable& table = openTable("plain.dbf");
  ASSERT_TRUE(table.Locate("PRICE", Variant(99.99), {}));
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "Carol");
  table.Edit();
  // The text is parsed with the comma as separator; the engine then gets 7.50 with a point,
  // right-aligned in the field's ten characters.
  table.FieldByName("PRICE").SetAsString("7,5");
  table.Post();
  EXPECT_EQ(std::string(zr::zr_GetString("PRICE")), "      7.50");
}

TEST_F(TableScenarios, InsertAppendsOnlyWhenPostedAndOnlyWhatFits) {
  TVantorTable& table = openTable("people.dbf");
  // MoveBy(1) puts the table on anton, record 2.
  table.MoveBy(1);
  table.Insert();
  table.FieldByName("NAME").SetAsString("Nobody");
  table.Cancel();
  EXPECT_EQ(engineRecCount("people.dbf"), 5) << "a cancelled insert appends nothing";
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "anton") << "and returns to the record of before";

  table.Insert();
  table.FieldByName("NAME").SetAsString("Too Old");
  // AGE is N(3,0), so 1234 needs one digit more than the field holds.
  table.FieldByName("AGE").SetAsInteger(1234);  // four digits in N(3,0)
  try {
    table.Post();
    FAIL() << "an age of four digits must not fit";
  } catch (const EVantorError& error) {
    EXPECT_EQ(std::string(error.what()), "Translate error. Value out of bounds");
    EXPECT_EQ(table.ErrorMsg(), "Translate error. Value out of bounds");
  }
  // The failed post leaves the insert open with its values, so the next lines fix AGE and post the
  // same record.
  EXPECT_EQ(engineRecCount("people.dbf"), 5) << "a failed conversion leaves no blank record";
  table.FieldByName("AGE").SetAsInteger(123);
  table.FieldByName("BORN").SetAsString("04/03/26");  // a two-digit year lands in the epoch's hundred years
  table.FieldByName("ACTIVE").SetAsBoolean(true);
  table.Post();
  EXPECT_EQ(engineRecCount("people.dbf"), 6);
  EXPECT_EQ(table.RecNo(), 6);
  // PRICE was never set, so it reads as null.
  EXPECT_EQ(recordText(table), "Too Old|123|<null>|04/03/2026|True");

  table.Append();
  table.FieldByName("NAME").SetAsString("Last");
  // EncodeDate(85, 1, 2) builds year 85, and the stored date comes out as 1985-01-02.
  table.FieldByName("BORN").SetAsDateTime(vcl::EncodeDate(85, 1, 2));
  table.Post();
  EXPECT_EQ(table.RecNo(), 7);
  table.Close();
  const std::string read = runPython(
      "import sys, dbfread\n"
      "for r in dbfread.DBF(sys.argv[1]):\n"
      "    print(r['NAME'], r['AGE'], r['PRICE'], r['BORN'], r['ACTIVE'])\n",
      path("people.dbf").string());
  // dbfread prints None for fields left blank, such as the age, price and active value of Last.
  EXPECT_EQ(read,
            "Dora 41 12.5 1985-04-12 True\nanton 7 3.25 2019-01-01 False\nCarol 33 99.99 None True\n"
            "Bert 60 0.0 1966-06-15 False\nEmil 25 12.5 2001-09-11 True\nToo Old 123 None 2026-04-03 True\n"
            "Last None None 1985-01-02 None\n");
}

TEST_F(TableScenarios, EditStartsFromTheStoredRecordAndHoldsItsLock) {
  TVantorTable& table = openTable("people.dbf");
  table.MoveBy(1);
  ASSERT_EQ(table.FieldByName("NAME").AsString(), "anton");
  // Another user changes the record after the dataset read it.
  const int16_t other = zr::zr_Use(path("people.dbf").c_str(), "OTHER", ZR_OPEN_SHARED, ZR_TABLE_FOX);
  ASSERT_GT(other, 0);
  zr::zr_Go(2);
  ASSERT_NE(zr::zr_Rlock(2), 0);
  zr::zr_PutString("NAME", "Anton B.");
  zr::zr_Commit();
  zr::zr_Unlock(0);

  // Edit re-reads record 2 and locks it.
  table.Edit();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "Anton B.") << "the edit re-reads the record";
  // The lock is checked from the other area, where it must show as held.
  zr::zr_Select(other);
  EXPECT_NE(zr::zr_Locked(2), 0) << "the record is locked while it is edited";
  table.FieldByName("AGE").SetAsInteger(8);
  table.Post();
  EXPECT_EQ(engineRecCount("people.dbf"), 5) << "posting an edit appends nothing";
  // The other area is made current again before the checks, after the component's post.
  zr::zr_Select(other);
  EXPECT_EQ(zr::zr_Locked(2), 0) << "the post released the lock";
  zr::zr_Go(2);
  EXPECT_EQ(std::string(zr::zr_GetTrimString("NAME")), "Anton B.");
  EXPECT_EQ(zr::zr_GetLong("AGE"), 8);
  zr::zr_Close();
}

TEST_F(TableScenarios, DeleteMovesToTheNeighbourWhenDeletedRecordsAreHidden) {
  // Hiding deleted records is an engine-wide switch; it is set back at the end of the test and
  // again in the next SetUp.
  zr::zr_SetDeleted(-1);
  TVantorTable& table = openTable("people.dbf", "NAME");
  ASSERT_TRUE(table.Seek("CAROL"));
  table.Delete();
  // Carol was followed by Dora in NAME order.
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "Dora") << "the record that followed in the order";
  table.Last();
  table.Delete();
  // Emil was last; after it is deleted, Dora is the new last record.
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "Dora") << "deleting the last leaves the new last";
  EXPECT_EQ(names(table), (std::vector<std::string>{"anton", "Bert", "Dora"}));
  zr::zr_SetDeleted(0);
  // Refresh re-reads the table after the switch is turned off, so the two deleted records show
  // again.
  table.Refresh();
  EXPECT_EQ(names(table).size(), 5u);
}

TEST_F(TableScenarios, UnknownFieldTypesKeepTheirPlaceAndTheirBytes) {
  createTable("mixed.dbf", {{"A", "C", 3, 0}, {"N", "I", 4, 0}, {"B", "C", 3, 0}}, {{"abc", "123456", "xyz"}});
  TVantorTable& table = openTable("mixed.dbf");
  ASSERT_EQ(table.FieldCount(), 3);
  EXPECT_EQ(table.Fields(2)->FieldName(), "B");
  EXPECT_EQ(table.Fields(2)->FieldNo(), 3);
  EXPECT_EQ(table.FieldByName("B").AsString(), "xyz");
  table.Edit();
  table.FieldByName("B").SetAsString("new");
  table.Post();
  // Only mixed.dbf and the fixture's people.dbf component are open, and zr_Go here reads the
  // posted record back from the engine.
  zr::zr_Go(1);
  EXPECT_EQ(zr::zr_GetLong("N"), 123456) << "the field the dataset does not understand is written back unchanged";
  EXPECT_EQ(std::string(zr::zr_GetString("B")), "new");
}

TEST_F(TableScenarios, NumbersReadWithBlanksOnBothSidesAndPostBackRightAligned) {
  TVantorTable& table = openTable("people.dbf");
  // A number left-aligned by another program.
  std::vector<uint8_t> image(size_t(zr::zr_RecSize()));
  zr::zr_Go(1);
  zr::zr_GetRecord(image.data());
  const int offset = zr::zr_FieldOffset("AGE");
  std::memcpy(image.data() + offset, "42 ", 3);
  ASSERT_NE(zr::zr_Rlock(1), 0);
  zr::zr_PutRecord(image.data());
  zr::zr_Commit();
  zr::zr_Unlock(0);

  // Refresh drops the component's buffered copy so the raw change is read.
  table.Refresh();
  table.First();
  EXPECT_EQ(table.FieldByName("AGE").AsInteger(), 42);
  table.Edit();
  table.FieldByName("NAME").SetAsString("Dora Q.");
  table.Post();
  zr::zr_Go(1);
  // Posting an edit of NAME alone rewrites AGE right-aligned as " 42".
  EXPECT_EQ(std::string(zr::zr_GetString("AGE")), " 42");
}

TEST_F(TableScenarios, SwitchingSpeedModeOffFindsTheTablesOwnRecord) {
  TVantorTable& first = openTable("people.dbf");
  createTable("plain.dbf", kPeople, kPeopleRows);
  TVantorTable& second = openTable("plain.dbf");
  first.SetSpeedMode(true);
  // Skip(3) moves first from Dora to Bert, record 4.
  first.Skip(3);
  second.Next();  // the engine's current area is now the second table's
  // second.Next made the second table's area current, so leaving speed mode must go back to
  // first's own area and record.
  first.SetSpeedMode(false);
  EXPECT_EQ(first.FieldByName("NAME").AsString(), "Bert");
  EXPECT_EQ(second.FieldByName("NAME").AsString(), "anton");
}

TEST_F(TableScenarios, FilterHandlersHideRecordsInBothDirections) {
  TVantorTable& table = openTable("people.dbf");
  // The handler accepts records under 40: anton 7, Carol 33 and Emil 25.
  table.OnFilterRecord = [](vcl::TDataSet& ds, bool& accept) { accept = ds.FieldByName("AGE").AsInteger() < 40; };
  table.SetFiltered(true);
  // The first record is rejected: the read moves on instead of ending.
  EXPECT_EQ(names(table), (std::vector<std::string>{"anton", "Carol", "Emil"}));
  EXPECT_EQ(names(table, true), (std::vector<std::string>{"Emil", "Carol", "anton"}));
  table.OnFilterRecord = [](vcl::TDataSet&, bool& accept) { accept = false; };
  // When every record is rejected, First ends at Eof and the table counts as empty.
  table.First();
  EXPECT_TRUE(table.Eof());
  EXPECT_TRUE(table.IsEmpty());
  table.SetFiltered(false);
  EXPECT_EQ(names(table).size(), 5u);
}

TEST_F(TableScenarios, BookmarksCompareByKeyValueThenRecordNumber) {
  // The table is opened exclusively to add PRICE, ascending, and AGEDOWN on AGE with the
  // descending flag -1.
  zr::zr_Use(path("people.dbf").c_str(), "TAGGING", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX);
  ASSERT_GT(zr::zr_IndexTag(nullptr, "PRICE", "PRICE", 0, 0, nullptr), 0);
  ASSERT_GT(zr::zr_IndexTag(nullptr, "AGEDOWN", "AGE", 0, -1, nullptr), 0);
  zr::zr_Close();
  TVantorTable& table = openTable("people.dbf");
  std::vector<vcl::TBookmark> marks;  // by record number 1 to 5
  for (table.First(); !table.Eof(); table.Next()) marks.push_back(table.GetBookmark());
  ASSERT_EQ(marks.size(), 5u);
  // Record 2 against record 1 gives 1.
  EXPECT_EQ(table.CompareBookmarks(marks[1], marks[0]), 1) << "natural order compares record numbers";
  // Comparing with an empty bookmark gives 2.
  EXPECT_EQ(table.CompareBookmarks(marks[0], {}), 2);
  table.SetIndexName("AGE");
  // anton's 7 against Dora's 41 gives -1.
  EXPECT_EQ(table.CompareBookmarks(marks[1], marks[0]), -1) << "7 comes before 41 as a number, not as a text";
  table.SetIndexName("PRICE");
  // Dora and Emil share the price 12.5, so records 1 and 5 go by record number.
  EXPECT_EQ(table.CompareBookmarks(marks[0], marks[4]), -1) << "equal keys go by record number";
  EXPECT_EQ(table.CompareBookmarks(marks[4], marks[0]), 1);
  table.SetIndexName("AGEDOWN");
  EXPECT_EQ(table.CompareBookmarks(marks[1], marks[0]), 1) << "a descending order turns the comparison round";
  // The walk ended past Emil, and the comparisons in three orders did not move the table; in
  // AGEDOWN order anton, 7, follows Emil, 25.
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "Emil") << "comparing leaves the dataset where it was";
  table.Next();
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "anton");
}

TEST_F(TableScenarios, CalculatedFieldsAreComputedForEveryRecordRead) {
  TVantorTable table;
  table.SetDatabaseName(folder());
  table.SetTableName("people.dbf");
  // Only NAME, AGE and the calculated NEXTAGE are defined, so PRICE and BORN are not shown.
  table.AddField(std::make_unique<vcl::TStringField>("NAME", 12));
  table.AddField(std::make_unique<vcl::TSmallintField>("AGE"));
  vcl::TField* next = table.AddField(std::make_unique<vcl::TIntegerField>("NEXTAGE"));
  next->SetFieldKind(vcl::TFieldKind::fkCalculated);
  // The handler runs for each record read and again when AGE changes during the edit.
  table.OnCalcFields = [](vcl::TDataSet& ds) {
    ds.FieldByName("NEXTAGE").SetAsInteger(ds.FieldByName("AGE").AsInteger() + 1);
  };
  table.Open();
  std::vector<int64_t> ages;
  for (table.First(); !table.Eof(); table.Next()) ages.push_back(next->AsInteger());
  // Each value is the stored age plus one: 41, 7, 33, 60, 25.
  EXPECT_EQ(ages, (std::vector<int64_t>{42, 8, 34, 61, 26}));
  // The loop ended at Eof, so the edit works on the last record, Emil (record 5), which zr_Go(5)
  // reads back.
  table.Edit();
  table.FieldByName("AGE").SetAsInteger(99);
  EXPECT_EQ(next->AsInteger(), 100);
  table.Post();
  zr::zr_Go(5);
  EXPECT_EQ(zr::zr_GetLong("AGE"), 99);
  EXPECT_EQ(zr::zr_GetDouble("PRICE"), 12.5) << "fields the dataset does not show keep their stored text";
  EXPECT_STREQ(zr::zr_GetString("BORN"), "20010911");
}

TEST_F(TableScenarios, ALocalTableNeverCallsItsConnection) {
  FakeConnection connection;
  TVantorTable table;
  // The connection is attached at run time and stays unused, because the table is opened from a
  // folder.
  table.SetVantorConnection(&connection);
  EXPECT_EQ(table.AccessMethod(), TAccessMethod::amLocal) << "attaching a connection at run time keeps the table local";
  table.SetDatabaseName(folder());
  table.SetTableName("people.dbf");
  table.SetIndexName("NAME");
  table.Open();
  table.Last();
  table.Edit();
  table.FieldByName("AGE").SetAsInteger(26);
  table.Post();
  EXPECT_TRUE(table.Locate("NAME", Variant("Bert"), {}));
  table.Close();
  // The open, moves, edit, post, locate and close put no call on the connection's list.
  EXPECT_EQ(connection.calls, std::vector<std::string>{});
  EXPECT_EQ(connection.DataBaseName(), folder()) << "the connection still learns the database name";
}

}  // namespace
}  // namespace vantor_test
