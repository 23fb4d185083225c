// The expression model read through compiled texts: value, type and error of
// the operators, functions, conditionals and predicates, nulls and empty
// texts included.
#include <gtest/gtest.h>

#include "expr_helper.h"
#include "os/code_page.h"

namespace mxesql {
namespace {

using testing::evaluate;

struct ValueCase {
  const char* text;
  const char* type;
  const char* value;
};

class SqlExprValues : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::quietErrors();
    CaseSensitiveCompare = false;
  }
  void TearDown() override { CaseSensitiveCompare = false; }

  void expectAll(const std::vector<ValueCase>& cases, ExprScope* scope = nullptr) {
    for (const ValueCase& c : cases) {
      const testing::Evaluated e = evaluate(c.text, scope);
      EXPECT_EQ(e.error, "") << c.text;
      EXPECT_EQ(e.type, c.type) << c.text;
      EXPECT_EQ(e.text, c.value) << c.text;
    }
  }
};

TEST_F(SqlExprValues, Operators) {
  expectAll({
      {"2147483647 + 1", "Integer", "-2147483648"},
      {"2147483648 + 1", "Int64", "2147483649"},
      {"7 / 2", "Float", "3.5"},
      {"7 DIV 2", "Integer", "3"},
      {"-7 MOD 2", "Integer", "-1"},
      {"1 SHL 33", "Integer", "2"},
      {"-1 SHR 28", "Integer", "15"},
      {"6 AND 3", "Integer", "2"},
      {"6 XOR 3", "Integer", "5"},
      {"'ab' + 'cd'", "String", "abcd"},
      {"'x' + 1.5", "String", "x1.5"},
      {"'abc' + 5", "String", "abc5"},
      {"2 ^ 3 ^ 2", "Float", "512"},
      {"-(2) ^ 2", "Float", "-4"},
      {"NOT 5", "Integer", "-6"},
      {"NOT TRUE", "Boolean", "FALSE"},
      {"2 + 3 * 4", "Integer", "14"},
      {"(2 + 3) * 4", "Integer", "20"},
      {"1.5 * 2", "Float", "3"},
      {"TRUE OR FALSE AND FALSE", "Boolean", "TRUE"},
      {"1 OR 6 AND 3", "Integer", "3"},
      {"TRUE XOR TRUE XOR TRUE", "Boolean", "TRUE"},
  });
}

// A currency sum nested 60 levels deep evaluates each operand once: twice
// per level, as the sum once did, would take 2^60 evaluations.
TEST_F(SqlExprValues, NestedCurrencySumsEvaluateEachOperandOnce) {
  testing::TestScope scope;
  scope.params.AddParam(4, "C", 0)->SetAsCurrency(10000);
  std::string text = "1";
  for (int i = 0; i < 60; ++i) text = "(" + text + " + @C)";
  const testing::Evaluated e = evaluate(text, &scope);
  EXPECT_EQ(e.error, "");
  EXPECT_EQ(e.text, "61");
}

TEST_F(SqlExprValues, Comparisons) {
  expectAll({
      {"NULL = NULL", "Boolean", "FALSE"},
      {"NULL <> 1", "Boolean", "FALSE"},
      {"'' = ''", "Boolean", "FALSE"},
      {"1 <> ''", "Boolean", "FALSE"},
      {"'abc' = 'ABC'", "Boolean", "TRUE"},
      {"'abc' = 'abc '", "Boolean", "FALSE"},
      {"5 = '5'", "Boolean", "TRUE"},
      {"10 < '9'", "Boolean", "TRUE"},
      {"TRUE = 1", "Boolean", "TRUE"},
      {"2.5 > 2", "Boolean", "TRUE"},
      {"4294967296 > 1", "Boolean", "TRUE"},
      {"'a' < 'B'", "Boolean", "TRUE"},
  });
  CaseSensitiveCompare = true;
  expectAll({{"'abc' = 'ABC'", "Boolean", "FALSE"}, {"'abc' = 'abc'", "Boolean", "TRUE"}});
}

TEST_F(SqlExprValues, LiteralReadsAndTexts) {
  expectAll({
      {"'it''s'", "String", "it's"},
      {"<0x41>", "String", "<0x41>"},
      {"#12/31/2001#", "Float", "37256"},
      {"$1F", "Float", "31"},
      {"2147483647", "Integer", "2147483647"},
      {"NULL", "String", ""},
  });
  TExprParser parser(nullptr, nullptr);
  parser.ParseExpression("2.5");
  EXPECT_EQ(parser.Result()->GetAsInteger(), 2);
  parser.ParseExpression("3.5");
  EXPECT_EQ(parser.Result()->GetAsInteger(), 4);
  parser.ParseExpression("<0x41>");
  EXPECT_TRUE(parser.Result()->IsHexLiteral);
  parser.ParseExpression("'<0x41>'");
  EXPECT_FALSE(parser.Result()->IsHexLiteral);
}

TEST_F(SqlExprValues, StringFunctions) {
  expectAll({
      {"COPY('abcdef', 0, 3)", "String", "abc"},
      {"COPY('abc', 5, 2)", "String", ""},
      {"SUBSTRING('abcdef', 2, 2)", "String", "bc"},
      {"UPPER('abc\xe4')", "String", "ABC\xc4"},
      {"LOWER('ABC')", "String", "abc"},
      {"POS('B', 'abc')", "Integer", "2"},
      {"CHARINDEX('x', 'abc')", "Integer", "0"},
      {"LENGTH('ab')", "Integer", "2"},
      {"LTRIM('  a ')", "String", "a "},
      {"RTRIM('  a ')", "String", "  a"},
      {"TRIM('\ta ')", "String", "a"},
      {"RIGHT('abc', 5)", "String", "abc"},
      {"RIGHT('abc', 2)", "String", "bc"},
      {"LEFT('abc', 0)", "String", ""},
      {"ASCII('')", "Integer", "0"},
      {"ASCII('A')", "Integer", "65"},
      {"SQLTRIM('x', 'xxaxx', 0)", "String", "axx"},
      {"SQLTRIM('x', 'xxaxx', 2)", "String", "a"},
      {"SQLTRIM('x', 'xxx', 1)", "String", ""},
  });
}

TEST_F(SqlExprValues, MathAndDateFunctions) {
  expectAll({
      {"TRUNC(-2.7)", "Integer", "-2"},
      {"ROUND(-2.5)", "Integer", "-2"},
      {"ROUND(3.5)", "Integer", "4"},
      {"ABS(-3)", "Float", "3"},
      {"SQRT(16)", "Float", "4"},
      {"POWER(2, 10)", "Float", "1024"},
      {"FRAC(2.25)", "Float", "0.25"},
      {"ROUNDDEC(2.125, 2)", "Float", "2.13"},
      {"ROUNDDEC(-2.125, 2)", "Float", "-2.12"},
      {"TRUNCDEC(2.349, 2)", "Float", "2.34"},
      {"ROUNDDEC(2.5, 1)", "Float", "2.5"},
      {"TRUNCDEC(9.99, 1)", "Float", "9.9"},
      {"YEAR(#12/31/2001#)", "Integer", "2001"},
      {"MONTH(36892)", "Integer", "1"},
      {"MIN(36892.5)", "Integer", "0"},
      {"HOUR(36892.5)", "Integer", "12"},
      {"SQLCAST('123', 391, 0)", "Int64", "123"},
      {"INTEGER('12')", "Integer", "12"},
      {"CAST(2.7 AS INTEGER)", "Integer", "2.7"},
      {"CAST(2.7 AS INTEGER) + 1", "Integer", "3"},
      {"FLOAT('2.5')", "Float", "2.5"},
  });
  const testing::Evaluated pi = evaluate("PI(1, 2)");
  EXPECT_EQ(pi.type, "Float");
  EXPECT_EQ(pi.text.substr(0, 7), "3.14159");
}

TEST_F(SqlExprValues, FormattingFunctionsInterpretUserPatterns) {
  expectAll({
      {"FORMAT('%d-%s', 5, 'a')", "String", "5-a"},
      {"FORMAT('%5.1f|%-4s|%x|%%', 2.26, 'ab', 255)", "String", "  2.3|ab  |FF|%"},
      {"FORMAT('%1:s%0:s', 'a', 'b')", "String", "ba"},
      {"FORMAT('%*d|%-*.*d|', 4, 7, 5, 3, 9)", "String", "   7|009  |"},
      {"FORMATFLOAT('#,##0.00', 1234.5)", "String", "1,234.50"},
      {"FORMATFLOAT('0.0;(0.0)', -2.26)", "String", "(2.3)"},
      {"FORMATFLOAT('0.00E+00', 12345)", "String", "1.23E+04"},
      {"FORMATDATETIME('yyyy-mm-dd hh:nn', 36892.75)", "String", "2001-01-01 18:00"},
      {"FORMATDATETIME('ddd d mmm yy', 36892)", "String", "Mon 1 Jan 01"},
      // A year before 1000 has four digits as well.
      {"FORMATDATETIME('yyyy-mm-dd', -620000)", "String", "0202-06-30"},
  });
  // Directives that would read values the list does not have, or values of
  // another kind, are refused as format errors instead of being read.
  for (const char* text : {"FORMAT('%s%s%s%s%n%p', 'a')", "FORMAT('%d', 'a')", "FORMAT('%s', 5)", "FORMAT('%', 1)"}) {
    const testing::Evaluated e = evaluate(text);
    EXPECT_NE(e.error.find("invalid or incompatible"), std::string::npos) << text << ": " << e.error;
  }
  std::string twentyOne = "FORMAT('";
  for (int i = 0; i < 20; ++i) twentyOne += "%d";
  twentyOne += "'";
  for (int i = 1; i <= 21; ++i) twentyOne += ", " + std::to_string(i % 10);
  EXPECT_EQ(evaluate(twentyOne + ")").text, "12345678901234567890");
}

// The weekday is that of the day the date shows: the day of a time before
// 1900 counts toward 30 December 1899 (a Saturday), and a value beyond every
// calendar shows that day too (its weekday was read from a conversion of the
// value to 64 bits, which it does not fit).
TEST_F(SqlExprValues, TheWeekdayIsThatOfTheDayShown) {
  expectAll({
      {"FORMATDATETIME('dddd d mmmm yyyy', 36892)", "String", "Monday 1 January 2001"},
      {"FORMATDATETIME('ddd d', -0.5)", "String", "Sat 30"},
      {"FORMATDATETIME('ddd d', -1.5)", "String", "Fri 29"},
      {"FORMATDATETIME('dddd d', 99999999999999999999999999.5)", "String", "Saturday 30"},
      {"FORMATDATETIME('dddd d', -99999999999999999999999999.5)", "String", "Saturday 30"},
  });
}

// FORMATFLOAT shows as many places as its pattern asks for, also more than
// a fixed buffer of a few hundred characters held: the text was then the
// buffer's bytes, none of which had been written.
TEST_F(SqlExprValues, FormatFloatShowsEveryPlaceItsPatternAsksFor) {
  const std::string places(400, '0');
  EXPECT_EQ(evaluate("FORMATFLOAT('0." + places + "', 1.5)").text, "1.5" + places.substr(1));
  // The largest integer parts too: the sign, 301 digits, 100 separators, the
  // point and the places.
  const std::string huge = "-1" + std::string(300, '0') + ".0";
  EXPECT_EQ(evaluate("FORMATFLOAT('#,##0." + places + "', " + huge + ")").text.size(), 1 + 301 + 100 + 1 + 400);
}

// MINOF and MAXOF of texts are the least and greatest text as comparisons
// order texts, of amounts the least and greatest amount, of GUIDs the first
// and last GUID: a text had no reading ("Cannot read String as String"), an
// amount read as 0, and the text and the value of a GUID asked for each
// other until the stack ran out.
TEST_F(SqlExprValues, MinofAndMaxofOfTextsAmountsAndGuids) {
  testing::TestScope scope;
  scope.params.AddParam(4, "LOW", 0)->SetAsCurrency(-82668400);
  scope.params.AddParam(4, "HIGH", 0)->SetAsCurrency(98314200);
  const char* const early = "{00000001-0000-0000-0000-000000000000}";
  const char* const late = "{00000002-0000-0000-0000-000000000000}";
  scope.params.AddParam(14, "EARLY", 0)->SetAsGuid(StrToGuidDef(early));
  scope.params.AddParam(14, "LATE", 0)->SetAsGuid(StrToGuidDef(late));
  expectAll({{"MINOF('pear', 'Apple', 'fig')", "String", "Apple"},
             {"MAXOF('pear', 'Apple', 'fig')", "String", "pear"},
             {"MINOF('b')", "String", "b"},
             {"MINOF(:HIGH, :LOW)", "Currency", "-8266.84"},
             {"MAXOF(:LOW, :HIGH)", "Currency", "9831.42"},
             {"MINOF(:LATE, :EARLY)", "GUID", early},
             {"MAXOF(:EARLY, :LATE)", "GUID", late}},
            &scope);
  CaseSensitiveCompare = true;
  EXPECT_EQ(evaluate("MINOF('pear', 'Apple')").text, "Apple");
}

TEST_F(SqlExprValues, Conditionals) {
  expectAll({
      {"IF(1 > 0, 'yes', 'no')", "String", "yes"},
      {"IF(1 < 0, 'yes', 'no')", "String", "no"},
      {"CASE WHEN 1 = 1 THEN 1.5 WHEN 2 = 2 THEN 2 END", "Float", "1.5"},
      {"CASE WHEN 1 = 0 THEN 'a' END", "String", ""},
      {"CASE WHEN 1 = 0 THEN 'a' ELSE 'b' END", "String", "b"},
      {"CASE WHEN 1 = 1 THEN CASE WHEN 2 = 3 THEN 'x' ELSE 'y' END ELSE 'z' END", "String", "y"},
      {"CASE WHEN 1 = 0 THEN 'a' ELSE CASE WHEN 1 = 1 THEN 'b' END END", "String", "b"},
      {"DECODE('B', 'A', 1, 'B', 2, 0)", "Integer", "2"},
      {"DECODE('C', 'A', 1, 'B', 2, 0)", "Integer", "0"},
      {"DECODE(2.0, 2, 'two', 'other')", "String", "two"},
      {"ISNULL('', TRUE)", "Boolean", "TRUE"},
      {"ISNULL('a', FALSE)", "Boolean", "TRUE"},
  });
  TExprParser parser(nullptr, nullptr);
  parser.ParseExpression("MINOF(3, 1.5, 2)");
  EXPECT_DOUBLE_EQ(parser.Result()->GetAsFloat(), 1.5);
  parser.ParseExpression("MAXOF(3, 7, 2)");
  EXPECT_EQ(parser.Result()->GetAsInteger(), 7);
}

// IF, DECODE, MINOF and MAXOF have the type all their values fit, whichever
// one a record makes them take: before, IF and DECODE had the type of the
// value chosen on the record the table stood on, and MINOF and MAXOF that of
// their first argument, so that 2.5 was read as the whole number 3 where the
// other value was one.
TEST_F(SqlExprValues, ChoosingNodesHaveTheTypeAllTheirValuesFit) {
  testing::TestScope scope;
  scope.params.AddParam(4, "AMT", 0)->SetAsCurrency(-82668400);
  expectAll({{"IF(1 > 0, 2.5, 0)", "Float", "2.5"},
             {"IF(1 < 0, 2.5, 0)", "Float", "0"},
             {"IF(1 < 0, 2.5, 1) * 2", "Float", "2"},
             {"IF(1 < 0, 'a', 5)", "String", "5"},
             {"IF(1 > 0, 5, 2147483648)", "Int64", "5"},
             {"IF(1 < 0, :AMT, 1.25)", "Currency", "1.25"},
             {"IF(1 > 0, :AMT, 1.25) < -5000", "Boolean", "TRUE"},
             {"DECODE(1, 1, 0, 2.5)", "Float", "0"},
             {"DECODE(2, 1, 0, 2.5)", "Float", "2.5"},
             {"MINOF(3, 1.5, 2)", "Float", "1.5"},
             {"MAXOF(3, 1.5)", "Float", "3"},
             {"MAXOF(2, :AMT, 1.25)", "Currency", "2"}},
            &scope);
}

// A cast to CURRENCY, DATE or DATETIME is a value of that type, compared,
// computed and read by its value: before, it was the text of its argument,
// and compared as a text ('-8266.84' < '-5000' is false, '5' > '10' true).
// A DATE is its day. A DOUBLE read as an amount keeps its decimals to the
// fourth place rather than being cut to whole units, which read 2.75 as 2.
// A VARCHAR(n) cuts its own text, wherever it stands in an expression.
TEST_F(SqlExprValues, CastsToAmountsAndDatesAreValuesOfTheirType) {
  expectAll({
      {"SQLCAST(-8266.84, 392, 0)", "Currency", "-8266.84"},
      {"SQLCAST(-8266.84, 392, 0) < -5000", "Boolean", "TRUE"},
      {"SQLCAST(5, 392, 0) > 10", "Boolean", "FALSE"},
      {"SQLCAST('12.5', 392, 0) * 2", "Currency", "25"},
      {"SQLCAST(2.75, 394, 0) > SQLCAST(2.5, 392, 0)", "Boolean", "TRUE"},
      {"SQLCAST(36892, 351, 0) > #12/31/2000#", "Boolean", "TRUE"},
      {"SQLCAST(36892, 351, 0) + 1 = 36893", "Boolean", "TRUE"},
      {"SQLCAST(36892.75, 351, 0) = 36892", "Boolean", "TRUE"},
      {"SQLCAST(36892.75, 353, 0) = 36892.75", "Boolean", "TRUE"},
      {"YEAR(SQLCAST(36892, 351, 0))", "Integer", "2001"},
      {"FORMATDATETIME('yyyy', SQLCAST(36892, 353, 0))", "String", "2001"},
      {"MAXOF(SQLCAST(9831.42, 392, 0), SQLCAST(95032.52, 392, 0))", "Currency", "95032.52"},
      {"SQLCAST('abcdef', 348, 3)", "String", "abc"},
  });
  // A moment outside the years 1 to 9999 is none a date column holds.
  EXPECT_EQ(evaluate("SQLCAST(10000000000.0, 353, 0)").error, "10000000000 is not a valid date and time");
  EXPECT_EQ(evaluate("SQLCAST('x', 351, 0)").error, "'x' is not a valid date and time");
}

TEST_F(SqlExprValues, Predicates) {
  expectAll({
      {"'Smith' LIKE 's%'", "Boolean", "TRUE"},
      {"'abc' LIKE '%C'", "Boolean", "TRUE"},
      {"'abc' LIKE 'a_c'", "Boolean", "TRUE"},
      {"'abc' LIKE 'a_'", "Boolean", "FALSE"},
      {"'a_c' LIKE 'a!_c' ESCAPE '!'", "Boolean", "TRUE"},
      {"'abc' LIKE 'a!_c' ESCAPE '!'", "Boolean", "FALSE"},
      {"'abc ' LIKE 'abc'", "Boolean", "FALSE"},
      {"'xabab' LIKE '%ab'", "Boolean", "TRUE"},
      {"'abcab' LIKE 'a%b%b'", "Boolean", "TRUE"},
      {"'abc' NOT LIKE 'a%'", "Boolean", "FALSE"},
      {"SQLLIKE('Hello', 'h%O', '')", "Boolean", "TRUE"},
      {"5 BETWEEN 1 AND 5", "Boolean", "TRUE"},
      {"5 BETWEEN 6 AND 1", "Boolean", "FALSE"},
      {"'b' BETWEEN 'A' AND 'C'", "Boolean", "TRUE"},
      {"5 NOT BETWEEN 1 AND 5", "Boolean", "FALSE"},
      {"2 IN (1, 2, 3)", "Boolean", "TRUE"},
      {"2.0 IN (2)", "Boolean", "TRUE"},
      {"'A' IN ('a')", "Boolean", "TRUE"},
      {"2 NOT IN (1, 2)", "Boolean", "FALSE"},
      {"IF(2 IN (1, 2), 'a', 'b')", "String", "a"},
      {"CONTAINS('Hello', 'ELL')", "Boolean", "TRUE"},
  });
  CaseSensitiveCompare = true;
  expectAll({
      {"'Smith' LIKE 's%'", "Boolean", "FALSE"},
      {"'A' IN ('a')", "Boolean", "FALSE"},
      {"CONTAINS('Hello', 'ELL')", "Boolean", "FALSE"},
      {"'b' BETWEEN 'A' AND 'C'", "Boolean", "FALSE"},
  });
}

TEST_F(SqlExprValues, ErrorsOfReads) {
  struct ErrorCase {
    const char* text;
    const char* error;
  };
  const ErrorCase cases[] = {
      {"'ab' - 'cd'", "Operator opMinus incompatible with String"},
      {"TRUE < FALSE", "cannot apply opLT to boolean operands"},
      {"COPY('abc', 2.0, 1)", "Invalid parameter to COPY"},
      {"SUBSTR('abc', 'x', 1)", "Invalid parameter to COPY"},
      {"CHARINDEX('a')", "Invalid parameter to POS"},
      {"TRUNC('1')", "Invalid parameter to TRUNC"},
      {"IF(1, 2, 3)", "IF: Invalid parameters"},
      {"CASE WHEN 1 = 0 THEN 2 WHEN 1 = 1 THEN 1.5 END", "Expressions in THEN section must be all of same type"},
      {"CASE WHEN 1 THEN 2 END", "Expression in Case must be boolean"},
      {"7 DIV 0", "Division by zero"},
      {"LN(0)", "Invalid floating point operation"},
      {"LEFT('abc')", "Missing argument to LEFT"},
      {"CAST('a' AS INTEGER) + 1", "is not a valid integer value"},
  };
  for (const ErrorCase& c : cases) {
    const testing::Evaluated e = evaluate(c.text);
    EXPECT_TRUE(e.compiled) << c.text << ": " << e.error;
    EXPECT_NE(e.error.find(c.error), std::string::npos) << c.text << ": " << e.error;
  }
}

// A number read in a type too narrow for it (a cast, a currency's scaling,
// a 32-bit read) is refused, never wrapped to another number: the reads
// below were undefined or wrapped before.
TEST_F(SqlExprValues, NumbersTooLargeForTheirTargetAreRefused) {
  enum Read { AsInteger, AsLargeInt, AsCurrency };
  struct RangeCase {
    const char* text;
    Read read;
    const char* error;  // empty: the read gives a value
  };
  const RangeCase cases[] = {
      {"INTEGER(3645300101023100.0 * 1000)", AsCurrency, "Integer overflow"},
      {"INTEGER(3645300101023100.0 * 1000)", AsInteger, "Integer overflow"},
      {"INTEGER(3645300101023100.0 * 1000)", AsLargeInt, ""},
      {"INTEGER(10.0 ^ 300)", AsCurrency, "Invalid floating point operation"},
      {"CAST(3000000000.5 AS INTEGER)", AsInteger, "Integer overflow"},
      {"TRUNC(3000000000.5)", AsInteger, "Integer overflow"},
      {"ROUND(-3000000000.5)", AsInteger, "Integer overflow"},
      {"ROUND(92233720368547.0)", AsCurrency, ""},
      {"3000000000", AsInteger, "Integer overflow"},
      {"3000000000 * 1000000000", AsCurrency, "Integer overflow"},
      {"3000000000 * 1000", AsInteger, "Integer overflow"},
      {"2500000000.0 + 1.0", AsInteger, "Integer overflow"},
  };
  for (const RangeCase& c : cases) {
    TExprParser parser(nullptr, nullptr);
    parser.ParseExpression(c.text);
    TExpression& node = *parser.Result();
    std::string error;
    try {
      switch (c.read) {
        case AsInteger: node.GetAsInteger(); break;
        case AsLargeInt: node.GetAsLargeInt(); break;
        case AsCurrency: node.GetAsCurrency(); break;
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (*c.error == '\0') {
      EXPECT_EQ(error, "") << c.text;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " (read " << c.read << "): " << error;
    }
  }
}

TEST_F(SqlExprValues, CaseOfPosFollowsTheDatabase) {
  testing::TestScope scope;
  EXPECT_EQ(evaluate("POS('B', 'abc')", &scope).text, "2");
  // ASCII folding only: 'ä' and 'Ä' differ for POS.
  EXPECT_EQ(evaluate("POS('\xc4', 'a\xe4')", &scope).text, "0");
  scope.caseSensitive = true;
  EXPECT_EQ(evaluate("POS('B', 'abc')", &scope).text, "0");
}

}  // namespace
}  // namespace mxesql
