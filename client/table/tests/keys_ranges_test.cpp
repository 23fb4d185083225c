// Seeks, keys and ranges on ascending and descending tags, and Locate and
// Lookup answering alike by index and by query, whatever the value holds.
#include <gtest/gtest.h>

#include "engine/mxe_engine.h"
#include "table_fixture.h"
#include "vcl/format_settings.h"

namespace vantor_test {
namespace {

using namespace vantor;
using vcl::Variant;

// Rows give their values as text in field order. All three NAME-based tags order by UPPER(NAME),
// so the lower-case "anton" sorts first.
const std::vector<FieldSpec> kPeople = {{"NAME", "C", 12, 0}, {"AGE", "N", 3, 0}, {"PRICE", "N", 10, 2}};
// Record numbers follow this order, 1 to 5. By UPPER(NAME) the order is ANTON, BERT, CAROL, DORA,
// EMIL. By AGE it is 7, 25, 33, 41, 60.
const std::vector<std::vector<std::string>> kRows = {{"Dora", "41", "12.5"}, {"anton", "7", "3.25"},
                                                     {"Carol", "33", "99.99"}, {"Bert", "60", "0"},
                                                     {"Emil", "25", "12.75"}};

class KeysAndRanges : public TableTest {
 protected:
  // Creates the table with four tags, then reopens it exclusively to add AGEDOWN directly through
  // the engine. The tests read AGEDOWN as descending. zr_Close releases the exclusive open before
  // any test opens the table.
  void SetUp() override {
    TableTest::SetUp();
    createTable("people.dbf", kPeople, kRows,
                {{"NAME", "UPPER(NAME)"}, {"AGE", "AGE"}, {"PRICE", "PRICE"}, {"NAMEDOWN", "UPPER(NAME)"}});
    zr::zr_Use(path("people.dbf").c_str(), "DOWN", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX);
    zr::zr_IndexTag(nullptr, "AGEDOWN", "AGE", 0, -1, nullptr);
    zr::zr_Close();
  }

  static std::string name(TVantorTable& table) { return table.FieldByName("NAME").AsString(); }

  // Walks from First to Eof, so any range in force limits the result, and the cursor is left at
  // Eof.
  static std::vector<std::string> names(TVantorTable& table) {
    std::vector<std::string> seen;
    for (table.First(); !table.Eof(); table.Next()) seen.push_back(name(table));
    return seen;
  }
};

TEST_F(KeysAndRanges, FindKeyTakesTextNumbersAndFloatsWithAPoint) {
  // A comma here would show up as "12,75" if KeyValueToText used the current decimal separator.
  vcl::FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(TVantorTable::KeyValueToText(Variant(12.75)), "12.75");
  // Of an array only the first element is used, and the rest is ignored.
  EXPECT_EQ(TVantorTable::KeyValueToText(Variant::FromArray({Variant(42), Variant("ignored")})), "42");
  // A logical order's key is T or F, read by its first letter: ".T." would
  // be sought as false and find the first record that is not.
  EXPECT_EQ(TVantorTable::KeyValueToText(Variant(true)), "T");

  TVantorTable& table = openTable("people.dbf");
  // With no index order FindKey throws, and ErrorMsg keeps the message afterwards.
  EXPECT_THROW(table.FindKey(Variant("CAROL")), EVantorError);
  EXPECT_EQ(table.ErrorMsg(), "This operation requires an active index order");

  table.SetIndexName("NAME");
  table.First();
  ASSERT_TRUE(table.FindKey(Variant("CAROL")));
  EXPECT_EQ(name(table), "Carol");
  EXPECT_FALSE(table.FindKey(Variant("ZACK")));
  EXPECT_EQ(name(table), "Carol") << "a key not found leaves the dataset where it was";
  // Next moving from Carol to Dora shows that the failed seek also left the engine on Carol.
  table.Next();
  EXPECT_EQ(name(table), "Dora") << "and the engine on the same record";

  table.SetIndexName("AGE");
  ASSERT_TRUE(table.FindKey(Variant(60)));
  EXPECT_EQ(name(table), "Bert");
  table.SetIndexName("PRICE");
  ASSERT_TRUE(table.FindKey(Variant(12.75))) << "sought as 12.75, not 12,75";
  EXPECT_EQ(name(table), "Emil");
}

TEST_F(KeysAndRanges, FindNearestLandsOnTheNextKeyInTheOrdersDirection) {
  TVantorTable& table = openTable("people.dbf", "NAME");
  // Lands on the first key at or after "C", which is CAROL.
  table.FindNearest(Variant("C"));
  EXPECT_EQ(name(table), "Carol");
  EXPECT_EQ(zr::zr_SysProp(ZR_SYSPROP_SOFTSEEK, nullptr), 0) << "soft seek only for the search";
  table.FindNearest(Variant("BERT"));
  EXPECT_EQ(name(table), "Bert") << "an equal key is the nearest";
  table.SetIndexName("AGE");
  // Ascending, the first age at or above 34 is 41 (Dora). On AGEDOWN the next key in reading order
  // is 33 (Carol).
  table.FindNearest(Variant(34));
  EXPECT_EQ(name(table), "Dora");
  table.SetIndexName("AGEDOWN");
  table.FindNearest(Variant(34));
  EXPECT_EQ(name(table), "Carol") << "descending, 33 follows 34";
}

TEST_F(KeysAndRanges, GotoKeySeeksTheTypedKeyOrStaysWhereItWas) {
  TVantorTable& table = openTable("people.dbf", "NAME");
  table.First();
  table.Next();
  ASSERT_EQ(name(table), "Bert");
  table.SetKey();
  EXPECT_EQ(table.State(), vcl::TDataSetState::dsSetKey);
  table.FieldByName("NAME").SetAsString("DORA");
  EXPECT_TRUE(table.GotoKey());
  EXPECT_EQ(table.State(), vcl::TDataSetState::dsBrowse);
  EXPECT_EQ(name(table), "Dora");
  table.SetKey();
  table.FieldByName("NAME").SetAsString("NOBODY");
  EXPECT_FALSE(table.GotoKey());
  EXPECT_EQ(name(table), "Dora");
  table.SetKey();
  table.FieldByName("NAME").SetAsString("CA");
  // The partial key "CA" has no exact match, so GotoNearest takes the next key, CAROL.
  table.GotoNearest();
  EXPECT_EQ(name(table), "Carol");
}

TEST_F(KeysAndRanges, RangesAndScopesLimitAscendingAndDescendingOrders) {
  TVantorTable& table = openTable("people.dbf", "NAME");
  table.SetRangeStart();
  table.FieldByName("NAME").SetAsString("B");
  table.SetRangeEnd();
  table.FieldByName("NAME").SetAsString("C");
  // The end bound "C" still admits CAROL, so the bound is matched as a key prefix. ANTON falls
  // before "B".
  table.ApplyRange();
  EXPECT_EQ(table.State(), vcl::TDataSetState::dsBrowse);
  EXPECT_TRUE(table.Scoped());
  EXPECT_EQ(names(table), (std::vector<std::string>{"Bert", "Carol"}));
  table.CancelRange();
  EXPECT_FALSE(table.Scoped());
  EXPECT_EQ(names(table).size(), 5u);

  table.SetIndexName("AGE");
  // Both ends are inclusive: 25 (Emil), 33 (Carol) and 41 (Dora). GetScope(0) hands the low bound
  // back as text.
  table.SetRange(Variant(25), Variant(41));
  EXPECT_EQ(names(table), (std::vector<std::string>{"Emil", "Carol", "Dora"}));
  EXPECT_EQ(table.GetScope(0), "25");
  table.SetIndexName("AGEDOWN");
  // The bounds are key values, low before high, in whatever direction the tag is read.
  table.SetRange(Variant(25), Variant(41));
  EXPECT_EQ(names(table), (std::vector<std::string>{"Dora", "Carol", "Emil"}));
  table.CancelRange();
  // With no range the full descending order is 60, 41, 33, 25, 7.
  EXPECT_EQ(names(table), (std::vector<std::string>{"Bert", "Dora", "Carol", "Emil", "anton"}));
}

TEST_F(KeysAndRanges, LocateAndLookupAgreeByIndexAndByQueryForAnyValue) {
  const std::vector<std::string> values = {"it's \"both\"", "a->b", "x & y", "(paren)", "\") .or. (\"", "plain"};
  std::vector<std::vector<std::string>> rows;
  // AGE is i + 1, so each row's AGE equals its record number and Lookup can be checked against the
  // expected RecNo.
  for (size_t i = 0; i < values.size(); ++i) rows.push_back({values[i], std::to_string(i + 1), "0"});
  createTable("odd.dbf", kPeople, rows, {{"NAME", "NAME"}});
  TVantorTable& indexed = openTable("odd.dbf", "NAME");
  createTable("plain.dbf", kPeople, rows);
  TVantorTable& plain = openTable("plain.dbf");
  for (size_t i = 0; i < values.size(); ++i) {
    const int32_t expected = int32_t(i + 1);
    // Each search starts from the last record, so a Locate that only searched forward from the
    // cursor would miss every earlier row.
    indexed.Last();
    plain.Last();
    ASSERT_TRUE(indexed.Locate("NAME", Variant(values[i]), {})) << values[i];
    ASSERT_TRUE(plain.Locate("NAME", Variant(values[i]), {})) << values[i];
    EXPECT_EQ(indexed.RecNo(), expected) << values[i];
    EXPECT_EQ(plain.RecNo(), expected) << values[i];
    EXPECT_EQ(indexed.Lookup("NAME", Variant(values[i]), "AGE"), Variant(int(expected))) << values[i];
    EXPECT_EQ(plain.Lookup("NAME", Variant(values[i]), "AGE"), Variant(int(expected))) << values[i];
  }
  // This value would close the string and add .or. .T. if it were pasted into a query unescaped.
  // No row holds it, so Locate must find nothing.
  EXPECT_FALSE(plain.Locate("NAME", Variant("\") .or. .T. .or. (\""), {}));
}

}  // namespace
}  // namespace vantor_test
