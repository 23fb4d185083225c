// Expressions on the current record through zr_EvalTest, zr_EvalString,
// zr_EvalNumeric and zr_EvalLogical.
#include <string>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

// Each test starts with one FoxPro-type table open and current, holding a single committed record
// with known values in its four fields, and with the report list empty.
class EngineEvaluate : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Skips the test before any file is made when the FOX driver is not built; the later steps
    // then never run.
    requireDriver(ZR_TABLE_FOX);
    const std::string file = path("eval.dbf").string();
    ASSERT_GT(zr_CreateNew(file.c_str(), "EVAL", ZR_TABLE_FOX, 4), 0);
    zr_CreateField("NAME", "C", 12, 0);
    zr_CreateField("PRICE", "N", 8, 2);
    zr_CreateField("SOLD", "D", 8, 0);
    zr_CreateField("PAID", "L", 1, 0);
    ASSERT_NE(zr_CreateExec(), 0);
    // The date format is set before the date is put, since zr_PutDateString reads its text under
    // the format in force.
    zr_SetDateFormat(ZR_DATE_STORED);
    ASSERT_GT(zr_AppendBlank(), 0);
    zr_PutString("NAME", "M\xFCller");  // cp1252, as table data is
    zr_PutDouble("PRICE", 19.5);
    zr_PutDateString("SOLD", "20240229");
    zr_PutLogical("PAID", -1);
    zr_Commit();
    // Reports from creating and filling the table are dropped here, so each test's codes() holds
    // only what the test itself caused.
    clearReports();
  }
  void TearDown() override {
    zr_CloseAll();
    EngineTest::TearDown();
  }
};

// A date expression such as SOLD gives kind 1, as text does; numeric is 2, logical 3, and the
// unbalanced "UPPER(NAME" gives 0.
TEST_F(EngineEvaluate, TestReportsTheResultKindOrInvalid) {
  struct Case {
    const char* expression;
    int16_t kind;
  } cases[] = {
      {"UPPER(NAME)", 1}, {"PRICE * 2", 2}, {"PAID .AND. PRICE > 10", 3}, {"SOLD", 1}, {"UPPER(NAME", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(zr_EvalTest(c.expression), c.kind) << c.expression;
}

TEST_F(EngineEvaluate, ValuesComeFromTheCurrentRecord) {
  // UPPER maps the cp1252 \xFC to \xDC, and TRIM drops the padding of the 12-character field
  // before the '!' is added.
  EXPECT_STREQ(zr_EvalString("TRIM(UPPER(NAME)) + '!'"), "M\xDCLLER!");
  // 2024 is a leap year, so one day after 20240229 is 20240301, not a day of February.
  EXPECT_STREQ(zr_EvalString("DTOS(SOLD + 1)"), "20240301");
  // 19.5 * 2 gives 39, and YEAR(SOLD) adds 2024, for 2063.
  EXPECT_DOUBLE_EQ(zr_EvalNumeric("PRICE * 2 + YEAR(SOLD)"), 39.0 + 2024);
  // The evaluator's logical true is -1 and false is 0.
  EXPECT_EQ(zr_EvalLogical("PAID .AND. 'LL' $ UPPER(NAME)"), -1);
  EXPECT_EQ(zr_EvalLogical("PRICE > 20"), 0);
  EXPECT_TRUE(codes().empty());
}

// Each case reads the expression under the default, sets the new value, reads again, then restores
// the setting it replaced and checks the default result comes back. With width 4, STR(2.5) rounds
// to 3 and pads to 4 characters; with 2 decimals, -1.125 becomes -1.13.
TEST_F(EngineEvaluate, ExpressionSettingsChangeWhatExpressionsGive) {
  struct Case {
    int16_t setItem, getItem;
    intptr_t value;
    const char* expression;
    const char* before;  // with the default setting
    const char* after;   // with `value`
  };
  const Case cases[] = {
      {ZR_SYSPROP_SET_STR_WIDTH, ZR_SYSPROP_GET_STR_WIDTH, 4, "STR(2.5)", "         3", "   3"},
      {ZR_SYSPROP_SET_STR_DECIMALS, ZR_SYSPROP_GET_STR_DECIMALS, 2, "STR(-1.125)", "        -1", "     -1.13"},
      {ZR_SYSPROP_SET_LIKE_TRIM, ZR_SYSPROP_GET_LIKE_TRIM, 1, "IIF('AB  ' LIKE 'AB', 'yes', 'no')", "no", "yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_STREQ(zr_EvalString(c.expression), c.before);
    // A set item returns the setting it replaces; that return value is used to put the setting
    // back.
    const int32_t previous = zr_SysProp(c.setItem, reinterpret_cast<void*>(c.value));
    EXPECT_EQ(zr_SysProp(c.getItem, nullptr), int32_t(c.value));
    EXPECT_STREQ(zr_EvalString(c.expression), c.after);
    EXPECT_EQ(zr_SysProp(c.setItem, reinterpret_cast<void*>(intptr_t(previous))), int32_t(c.value));
    EXPECT_STREQ(zr_EvalString(c.expression), c.before);
  }
  // The set returns 0, the setting before; passing nullptr then sets 0 again and returns the 1 set
  // just before.
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_SET_ASCII_CASE, reinterpret_cast<void*>(1)), 0);
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_SET_ASCII_CASE, nullptr), 1);
  EXPECT_TRUE(codes().empty());
  // A width no STR can have is refused and the setting stays.
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_SET_STR_WIDTH, nullptr), 10);
  EXPECT_EQ(zr_SysProp(ZR_SYSPROP_GET_STR_WIDTH, nullptr), 10);
  // The list was empty just before, so 950, the refused width, is its only report.
  EXPECT_EQ(codes(), (std::vector<int32_t>{950}));
}

TEST_F(EngineEvaluate, TheSystemsDateFormatReadsAsTheDefaultOne) {
  // The accepted 7 reads back unchanged, yet DTOC gives the month-first form with a two-digit
  // year.
  zr_SetDateFormat(7);  // what the SQL engine asks for
  EXPECT_TRUE(codes().empty());
  EXPECT_EQ(zr_GetDateFormat(), 7);
  EXPECT_STREQ(zr_EvalString("DTOC(STOD('20240131'))"), "01/31/24");
  // The stored format is put back as SetUp left it.
  zr_SetDateFormat(ZR_DATE_STORED);
}

TEST_F(EngineEvaluate, StrOfAFieldTakesTheFieldsWidthAndDecimals) {
  const std::string file = path("money.dbf").string();
  // The new table becomes the current one; TearDown's zr_CloseAll closes it together with the eval
  // table.
  ASSERT_GT(zr_CreateNew(file.c_str(), "MONEY", ZR_TABLE_FOX, 2), 0);
  zr_CreateField("AMOUNT", "N", 10, 2);
  zr_CreateField("QTY", "N", 5, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  ASSERT_GT(zr_AppendBlank(), 0);
  zr_PutDouble("AMOUNT", 1234.56);
  zr_PutDouble("QTY", 42);
  zr_Commit();
  // STR without a width takes N(10,2): "1234.56" right-aligned in 10. Width 6 cannot hold its 7
  // characters, so asterisks fill the width.
  EXPECT_STREQ(zr_EvalString("STR(AMOUNT)"), "   1234.56");
  EXPECT_STREQ(zr_EvalString("STR(AMOUNT, 8)"), " 1234.56");  // the field's decimals stay
  EXPECT_STREQ(zr_EvalString("STR(AMOUNT, 6)"), "******");
  EXPECT_STREQ(zr_EvalString("STR(QTY)"), "   42");
  EXPECT_TRUE(codes().empty());
}

// Each failure gives its type's empty value: 0.0, 0 or "". Only the presence of 6200 and 3050 is
// checked, not the whole list.
TEST_F(EngineEvaluate, WrongTypesAndBadTextAreReported) {
  EXPECT_EQ(zr_EvalNumeric("NAME"), 0.0);
  EXPECT_TRUE(reported(6200));
  EXPECT_EQ(zr_EvalLogical("PRICE"), 0);
  EXPECT_STREQ(zr_EvalString("NAME +"), "");
  EXPECT_EQ(zr_EvalTest(nullptr), 0);
  EXPECT_TRUE(reported(3050));
}

// A memo field reads like text in expressions: LEFT, UPPER and the $ substring test all take its
// contents.
TEST_F(EngineEvaluate, ExpressionsReadMemoFields) {
  const std::string file = path("notes.dbf").string();
  ASSERT_GT(zr_CreateNew(file.c_str(), "NOTES", ZR_TABLE_FOX, 1), 0);
  zr_CreateField("TEXT", "M", 10, 0);
  ASSERT_NE(zr_CreateExec(), 0);
  ASSERT_GT(zr_AppendBlank(), 0);
  ASSERT_NE(zr_PutMemo("TEXT", "first line of a note"), 0);
  zr_Commit();
  EXPECT_STREQ(zr_EvalString("UPPER(LEFT(TEXT, 10))"), "FIRST LINE");
  EXPECT_EQ(zr_EvalLogical("'note' $ TEXT"), -1);
}

}  // namespace
}  // namespace mxe7_test
