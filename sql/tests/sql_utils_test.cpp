// Utility conversions: marker rewriting, date patterns, sortable index keys,
// hexadecimal and GUID texts, identifier quoting, number and date texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "convert_error.h"
#include "date_time.h"
#include "number_text.h"
#include "sql_utils.h"

namespace mxesql {
namespace {

// The US settings turn day serial 36892 into 01/01/2001, and serial 0 into 12/30/1899. The
// expected texts show the = comparison getting a bare quoted date and the >= and < comparisons
// getting the date inside CTOD(...). A DummyBoolean marker is replaced by its bare argument.
TEST(SqlUtils, MarkerRewriting) {
  const FormatSettings us;
  EXPECT_EQ(ConvertDummyDates("d = DummyDate(36892) AND b = DummyBoolean(True)", us), "d = '01/01/2001' AND b = True");
  EXPECT_EQ(ConvertDummyDates("d >= DummyDate(0) OR d < DummyDate(0)", us),
            "d >= CTOD('12/30/1899') OR d < CTOD('12/30/1899')");
  // The .5 fraction of a day becomes the time 12:00:00 after the date.
  EXPECT_EQ(ConvertDummyDates("d = DummyDate(36892.5)", us), "d = '01/01/2001 12:00:00'");
  // A marker without its closing parenthesis is left exactly as written.
  EXPECT_EQ(ConvertDummyDates("x = DummyDate(5", us), "x = DummyDate(5");
  EXPECT_EQ(ConvertDummyDates("DummyBoolean(False)", us), "False");
  FormatSettings german;
  german.intlShortDate = "dd.MM.yyyy";
  // The date layout follows intlShortDate, so the German setting gives 01.01.2001.
  EXPECT_EQ(ConvertDummyDates("d = DummyDate(36892)", german), "d = '01.01.2001'");

  // StripDummyDate matches the marker in any letter case and keeps only its argument.
  EXPECT_EQ(StripDummyDate("a = dummydate(5) + DUMMYDATE(6)"), "a = 5 + 6");
  EXPECT_EQ(StripDummyDate(""), "");
  // The expected result leaves a lower-case boolean marker unchanged.
  EXPECT_EQ(ReplaceDummyBoolean("dummyboolean(True)"), "dummyboolean(True)");
}

// The flag picks a four-digit CCYY year or a two-digit YY year. A setting with no recognisable
// day-month-year order, such as dd/yy, falls back to MM/DD/YY.
TEST(SqlUtils, DatePatternFromTheShortDateSetting) {
  const struct {
    const char* setting;
    bool four;
    const char* pattern;
  } cases[] = {
      {"MM/DD/YY", true, "MM/DD/CCYY"}, {"M/d/yyyy", false, "MM/DD/YY"}, {"dd.MM.yyyy", true, "DD.MM.CCYY"},
      {"yyyy-MM-dd", true, "CCYY-MM-DD"}, {"dd/yy", true, "MM/DD/YY"},
  };
  for (const auto& c : cases) {
    FormatSettings fs;
    fs.intlShortDate = c.setting;
    EXPECT_EQ(FormatDatePattern(c.four, fs), c.pattern) << c.setting;
  }
}

TEST(SqlUtils, ReplaceAllIsOnePass) {
  EXPECT_EQ(ReplaceAll("a.b.c", ".", ".."), "a..b..c");  // new text holds the old one: no endless loop
  EXPECT_EQ(ReplaceAll("xAx", "a", "A"), "xAx");         // equal ignoring case: nothing happens
  // Scanning resumes after each replacement, so "aaa" matches once and the last "a" stays.
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  // An empty search text changes nothing rather than matching everywhere.
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

TEST(SqlUtils, TextHelpers) {
  EXPECT_EQ(Unquote("'abc'"), "abc");
  // The first and last characters are removed even when the two quote kinds differ.
  EXPECT_EQ(Unquote("\"abc'"), "abc");
  // A lone quote is too short to strip and is returned as given.
  EXPECT_EQ(Unquote("'"), "'");
  EXPECT_EQ(StripBrackets("[a b]"), "a b");
  EXPECT_EQ(StripBrackets("[a"), "[a");
  EXPECT_EQ(QuoteIdentifier("first name"), "[first name]");
  EXPECT_EQ(QuoteIdentifier("Name_1"), "Name_1");
  // A leading digit forces brackets, as do spaces, keywords and non-ASCII bytes such as \xDF
  // below.
  EXPECT_EQ(QuoteIdentifier("1st"), "[1st]");
  EXPECT_EQ(QuoteIdentifier("like"), "[like]");
  // A name that is already bracketed is not wrapped again.
  EXPECT_EQ(QuoteIdentifier("[x y]"), "[x y]");
  EXPECT_EQ(QuoteIdentifier("Stra\xDF" "e"), "[Stra\xDF" "e]");
  EXPECT_EQ(QuoteIdentifier(""), "");
  // Every word the expression lexer reads as a keyword, in any case, and no
  // name that merely starts like one.
  for (const char* keyword : {"AND", "OR", "XOR", "NOT", "MOD", "TRUE", "FALSE", "LIKE", "STRING", "FLOAT", "INTEGER",
                              "BOOLEAN", "SHL", "SHR", "IN", "BETWEEN", "DIV", "CASE", "WHEN", "THEN", "ELSE", "IF",
                              "CAST", "ESCAPE", "AS", "END", "NULL"}) {
    std::string lower = keyword;
    // This subtraction lowercases only A-Z, which holds because every listed keyword is uppercase
    // letters only.
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(QuoteIdentifier(lower), "[" + lower + "]");
    // With an S appended the word is no longer a keyword, so it stays bare.
    EXPECT_EQ(QuoteIdentifier(std::string(keyword) + "S"), std::string(keyword) + "S");
  }
  const std::pair<const char*, bool> searched[] = {
      {"dummydate(", true}, {"x DummyDate(1)", true}, {"DUMMYDAT", false}, {"DUMMYDUMMYDATE(", true},
      {"ends DUMMYDATE(", true}, {"DUMMYDATE", false}, {"", false}, {"dummy date(", false}};
  // "DUMMYDUMMYDATE(" checks that a partial match that fails still lets the search find the marker
  // starting inside it.
  for (const auto& [text, found] : searched) EXPECT_EQ(ContainsIgnoringAsciiCase(text, "DUMMYDATE("), found) << text;
  EXPECT_TRUE(ContainsIgnoringAsciiCase("abc", ""));
  EXPECT_EQ(RemoveQuotes("'a\"b'"), "ab");
  // PadRight only pads and never truncates a longer text.
  EXPECT_EQ(PadRight("abc", 2, '.'), "abc");
  EXPECT_EQ(PadRight("abc", 5, '.'), "abc..");
  EXPECT_EQ(YesNo(true), "Y");
  // The table is indexed by field type code 0 to 13 and holds the expected expression type for
  // each.
  const int exprTypes[] = {0, 0, 5, 4, 1, 2, 6, 3, 3, 0, 0, 0, 0, 7};
  for (int t = 0; t < 14; ++t) EXPECT_EQ(FieldTypeToExprType(t), exprTypes[t]) << t;
}

TEST(SqlUtils, HexAndGuidTexts) {
  // Each byte becomes two uppercase hex digits inside <0x...>.
  EXPECT_EQ(StrToHexLiteral(std::string("\x01\xAB", 2)), "<0x01AB>");
  EXPECT_EQ(HexLiteralToStr("<0x01AB>"), std::string("\x01\xAB", 2));
  EXPECT_EQ(HexLiteralToStr("<0x>"), "");
  EXPECT_EQ(HexToInt("ff"), 255);
  // Eight digits fill 32 bits, so FFFFFFFF reads back as -1.
  EXPECT_EQ(HexToInt("FFFFFFFF"), -1);
  EXPECT_EQ(HexToInt("100000001"), 1);  // higher digits wrap
  EXPECT_EQ(HexToInt(""), 0);
  // The error message names the offending character.
  try {
    HexToInt("1G");
    FAIL();
  } catch (const EGeneralError& e) {
    EXPECT_STREQ(e.what(), "G is not a hex digit");
  }
  // Parsing accepts lowercase text without braces, and printing gives uppercase text inside
  // braces.
  const TGuid g = StrToGuidDef("6b29fc40-ca47-1067-b31d-00dd010662da");
  EXPECT_EQ(GuidToString(g), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  EXPECT_EQ(g[0], 0x40);  // the first part is stored little-endian
  EXPECT_EQ(StrToGuidDef("not a guid"), TGuid{});
  // Text that does not parse, including text missing its closing brace, yields a default TGuid
  // instead of throwing.
  EXPECT_EQ(StrToGuidDef("{6B29FC40-CA47-1067-B31D-00DD010662DA"), TGuid{});
}

// Record double for the key builders. Each KeyAs getter returns one settable member whatever field
// index it is given, so one value can be varied per test.
class FakeRecord : public IndexKeySource {
 public:
  std::map<std::string, char> types;
  double f = 0;
  int32_t i = 0;
  int64_t y = 0, u = 0;
  // Fields are numbered in the order of their names.
  int32_t KeyFieldNumber(const std::string& field) const override {
    const auto at = types.find(field);
    // std::map keeps names sorted, so the number is the name's alphabetical rank, and -1 means the
    // name is unknown.
    return at == types.end() ? -1 : static_cast<int32_t>(std::distance(types.begin(), at));
  }
  // This assumes a valid field number from KeyFieldNumber.
  char KeyFieldType(int32_t field) override { return std::next(types.begin(), field)->second; }
  std::string KeyAsString(int32_t) override { return "ab"; }
  double KeyAsFloat(int32_t) override { return f; }
  int32_t KeyAsInteger(int32_t) override { return i; }
  int64_t KeyAsLargeInt(int32_t) override { return u; }
  int64_t KeyAsCurrency(int32_t) override { return y; }
  double KeyAsDateTime(int32_t) override { return 36892.5; }
  TGuid KeyAsGuid(int32_t) override { return TGuid{}; }
};

TEST(SqlUtils, IndexKeysSortNumbersNumerically) {
  FakeRecord r;
  r.types = {{"n", 'N'}, {"i", 'I'}, {"y", 'Y'}, {"u", 'U'}};
  const double floats[] = {-1e20, -1000.5, -2.25, -2, -0.5, 0, 0.5, 2, 2.25, 1000.5, 1e20};
  const int64_t ints[] = {INT32_MIN, -1000, -2, -1, 0, 1, 2, 1000, INT32_MAX};
  const int64_t larges[] = {INT64_MIN, -1000000, -1, 0, 1, 1000000, INT64_MAX};
  // Sets each value in turn, then builds that field's key, so the result lists keys in the order
  // of the ascending inputs.
  auto keysOf = [&](const std::string& field, const auto& values, auto set) {
    std::vector<std::string> keys;
    for (auto v : values) {
      set(v);
      keys.push_back(IndexKeyText(r, {field}));
    }
    return keys;
  };
  const std::vector<std::vector<std::string>> all = {
      keysOf("n", floats, [&](double v) { r.f = v; }),
      keysOf("i", ints, [&](int64_t v) { r.i = static_cast<int32_t>(v); }),
      keysOf("y", larges, [&](int64_t v) { r.y = v; }), keysOf("u", larges, [&](int64_t v) { r.u = v; })};
  for (const auto& keys : all) {
    // Sorted key text for ascending inputs means comparing texts orders the numbers numerically,
    // negatives included.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << keys.front();
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    // Every key of a field has the same width, so texts compare position by position.
    for (const auto& k : keys) EXPECT_EQ(k.size(), keys.front().size());
  }
  r.types = {{"c", 'C'}, {"d", 'D'}, {"t", 'T'}, {"l", 'L'}, {"g", 'G'}};
  // C gives "ab", D gives yyyymmdd of serial 36892.5, the logical field L adds nothing, and T
  // gives yyyymmddhhnnsszzz.
  EXPECT_EQ(IndexKeyText(r, {"c", "d", "l", "t"}), "ab20010101" "20010101120000000");
  // A name the record does not have adds nothing, as a logical field does not.
  EXPECT_EQ(IndexKeyText(r, {"c", "x", "d"}), "ab20010101");
  // The fields keep the order in which they were listed, not the record's alphabetical numbering.
  EXPECT_EQ(IndexKeyText(r, ResolveIndexKey(r, {"d", "c"})), "20010101ab");
  // The GUID text is 38 characters: 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(CalcIndexKeyLength(r, {"c", "g"}), 2 + 38);
  char buf[12];
  BuildIndexKey(r, {"c", "d"}, buf, 12);
  // The key is zero-filled up to the buffer size.
  EXPECT_EQ(std::string(buf, 12), std::string("ab20010101\0\0", 12));
}

TEST(SqlUtils, WholeNumberKeysAreWrittenAsEveryOtherNumberKey) {
  // Whole numbers take a shorter way to their key text; it must be the text
  // of the general conversion, or the keys of one field would not compare.
  FakeRecord r;
  r.types = {{"n", 'N'}};
  // Magnitudes are clamped to 999999999999999.875, the largest double below 1e15, which is why
  // 1e20 and 1e15 share a key. A negative value v is written as '-' followed by
  // 999999999999999.999999999999999 + v. So -3 gives 999999999999996.999999999999999, and a
  // clamped -1e15 gives 000000000000000.124999999999999. Because '-' sorts before '0', all
  // negatives come first, and larger negatives get larger texts.
  const std::pair<double, const char*> cases[] = {
      {0, "0000000000000000.000000000000000"},
      {-0.0, "0000000000000000.000000000000000"},
      {54321, "0000000000054321.000000000000000"},
      {-3, "-999999999999996.999999999999999"},
      {999999999999999, "0999999999999999.000000000000000"},
      {1e20, "0999999999999999.875000000000000"},
      {2.5, "0000000000000002.500000000000000"},
      {-54321, "-999999999945678.999999999999999"},
      {-999999999999999, "-000000000000000.999999999999999"},
      {123456789012345, "0123456789012345.000000000000000"},
      {1e15, "0999999999999999.875000000000000"},
      {-1e15, "-000000000000000.124999999999999"},
  };
  for (const auto& [value, key] : cases) {
    r.f = value;
    EXPECT_EQ(IndexKeyText(r, {"n"}), key) << value;
  }
}

TEST(SqlTextConversions, NumbersAndDates) {
  EXPECT_EQ(floatToStr(36892), "36892");
  // The sum is rounded before printing, so the binary error of 0.1 + 0.2 does not show.
  EXPECT_EQ(floatToStr(0.1 + 0.2), "0.3");
  // Very small and very large values use E notation without a plus sign or zero padding.
  EXPECT_EQ(floatToStr(1e-5), "1E-5");
  EXPECT_EQ(floatToStr(1.5e20), "1.5E20");
  EXPECT_EQ(floatToStr(-2.5, ','), "-2,5");
  EXPECT_EQ(strToInt(" -12"), -12);
  // A leading $ marks hexadecimal.
  EXPECT_EQ(strToInt("$FF"), 255);
  // One past INT32_MAX throws, while INT32_MIN is still accepted.
  EXPECT_THROW(strToInt("2147483648"), EConvertError);
  EXPECT_EQ(strToInt("-2147483648"), INT32_MIN);
  // Without a separator argument only '.' is accepted as the decimal point.
  EXPECT_THROW(strToFloat("1,5"), EConvertError);
  EXPECT_EQ(strToFloat("1,5", ','), 1.5);
  // Currency is stored in ten-thousandths, so -12345 is -1.2345.
  EXPECT_EQ(currencyToStr(-12345), "-1.2345");
  EXPECT_EQ(strToCurrency("-1.2345"), -12345);

  const FormatSettings us;
  EXPECT_EQ(strToDate("1/1/2001", us), 36892);
  // Serial 36585 is 2/29/2000, and .75 of a day is 6:00 PM.
  EXPECT_EQ(strToDateTime("2/29/2000 6:00 PM", us), 36585.75);
  EXPECT_THROW(strToDate("2/29/2001", us), EConvertError);
  EXPECT_THROW(strToDateTime("1/1/2001 25:00", us), EConvertError);
  // Serial 2 is 1/1/1900 because day 0 is 12/30/1899, and -1 goes one day earlier.
  EXPECT_EQ(dateToStr(2, us), "1/1/1900");
  // 1/86400000 of a day is one millisecond, so 7 of them give the zzz part 007.
  EXPECT_EQ(formatDateTime("yyyymmddhhnnsszzz", 36892.5 + 1.0 / 86400000 * 7), "20010101120000007");
  EXPECT_EQ(dateToStr(-1, us), "12/29/1899");
  // StodDate reads exactly eight yyyymmdd digits. A non-digit, an impossible day or a short text
  // throws EConvertError.
  EXPECT_EQ(StodDate("20010101"), 36892);
  EXPECT_THROW(StodDate("2001013x"), EConvertError);
  EXPECT_THROW(StodDate("20010230"), EConvertError);
  EXPECT_THROW(StodDate("2001"), EConvertError);
}

}  // namespace
}  // namespace mxesql
