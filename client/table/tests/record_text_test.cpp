// The text forms of values in the engine record image, the Julian day
// conversion against Python's date ordinals, and expression literals
// evaluated back by the engine.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "engine/mxe_engine.h"
#include "table/record_text.h"
#include "table/xbase_text.h"
#include "table_fixture.h"

namespace vantor_test {
namespace {

using namespace vantor;
namespace rt = vantor::record_text;

// Blanks on either side are allowed; an empty or all-blank text reads as null. Any other character
// turns the result to 0 rather than null, which covers "4x", the point for integers, and the comma
// for both readers.
TEST(RecordText, NumbersAndLogicalsReadFromTheirTexts) {
  struct Case {
    const char* text;
    const char* integer;  // "null" or the value
    const char* real;
  };
  const Case cases[] = {{"   42", "42", "42"},       {"42   ", "42", "42"},   {"     ", "null", "null"},
                        {"", "null", "null"},         {"  -7 ", "-7", "-7"},   {"4x", "0", "0"},
                        {"  1.50", "0", "1.5"},       {"1,5", "0", "0"},       {" 12.5  ", "0", "12.5"}};
  for (const Case& c : cases) {
    const auto integer = rt::readInteger(c.text);
    const auto real = rt::readFloat(c.text);
    std::ostringstream seenReal;
    if (real) seenReal << *real;
    EXPECT_EQ(integer ? std::to_string(*integer) : "null", c.integer) << "'" << c.text << "'";
    EXPECT_EQ(real ? seenReal.str() : "null", c.real) << "'" << c.text << "'";
  }
  // Only upper-case T and Y count as true, and a blank reads as null.
  EXPECT_EQ(rt::readLogical("T"), true);
  EXPECT_EQ(rt::readLogical("Y"), true);
  EXPECT_EQ(rt::readLogical("y"), false) << "only upper-case letters say yes";
  EXPECT_EQ(rt::readLogical("F"), false);
  EXPECT_EQ(rt::readLogical(" "), std::nullopt);
}

TEST(RecordText, DatesReadAsDayNumbersOrNull) {
  struct Case {
    const char* bytes;
    std::optional<int32_t> day;
  };
  // Eight digit bytes give a day number, with 00010101 as day 1. An all-blank or partly blank
  // field is null, while an impossible month or day, or a letter, gives 0. A NUL byte inside the
  // eight bytes also reads as null.
  const Case cases[] = {{"20260403", 739709},         {"        ", std::nullopt}, {"2       ", std::nullopt},
                        {"20261300", 0},              {"20260230", 0},          {"2026AB03", 0},
                        {"00010101", 1}};
  for (const Case& c : cases) EXPECT_EQ(rt::readDate(reinterpret_cast<const uint8_t*>(c.bytes)), c.day) << c.bytes;
  const uint8_t cut[8] = {'2', '0', '2', '6', '0', 0, 0, 0};
  EXPECT_EQ(rt::readDate(cut), std::nullopt);
}

TEST(RecordText, WritesRefuseWhatDoesNotFitAndWindowTwoDigitYears) {
  uint8_t field[16];
  const auto text = [&](int width) { return std::string(reinterpret_cast<char*>(field), size_t(width)); };
  // Values are right-aligned in the given width, and a value that needs more places is refused.
  // -0.001 rounds to two decimals and is written without a minus sign.
  ASSERT_TRUE(rt::writeInteger(-12, 4, field));
  EXPECT_EQ(text(4), " -12");
  EXPECT_FALSE(rt::writeInteger(123456, 5, field));
  ASSERT_TRUE(rt::writeFloat(3.14159, 2, 8, field));
  EXPECT_EQ(text(8), "    3.14");
  ASSERT_TRUE(rt::writeFloat(-0.001, 2, 6, field));
  EXPECT_EQ(text(6), "  0.00");
  EXPECT_FALSE(rt::writeFloat(1234.5, 2, 6, field)) << "1234.50 needs seven places";
  struct DateCase {
    int year;
    int epoch;
    const char* stored;
  };
  // A two-digit year below the last two digits of the epoch goes to the next century. With epoch
  // 1930, 29 becomes 2029 and 30 becomes 1930; with epoch 1980, 85 becomes 1985. Four-digit years
  // are kept, and day 0 is written as eight zeros.
  for (const DateCase& c : {DateCase{26, 1980, "20260403"}, DateCase{85, 1980, "19850403"},
                            DateCase{26, 1930, "20260403"}, DateCase{29, 1930, "20290403"},
                            DateCase{30, 1930, "19300403"}, DateCase{2026, 1900, "20260403"}}) {
    rt::writeDate(vcl::DateTimeToDayNumber(vcl::EncodeDate(c.year, 4, 3)), c.epoch, field);
    EXPECT_EQ(text(8), c.stored) << c.year << " in epoch " << c.epoch;
  }
  rt::writeDate(0, 1980, field);
  EXPECT_EQ(text(8), "00000000");
}

class JulianDays : public TableTest {};

TEST_F(JulianDays, MatchPythonsDateOrdinals) {
  // Python prints each Julian number with its ISO date. Each number must decode to exactly that
  // date, and all nine lines must be checked.
  const std::string listing = runPython(
      "import sys, datetime\n"
      "for d in ['0001-01-01', '1600-03-01', '1899-12-30', '1900-02-28', '1900-03-01',\n"
      "          '2000-02-29', '2024-12-31', '2026-04-03', '9999-12-31']:\n"
      "    print(datetime.date.fromisoformat(d).toordinal() + 1721425, d)\n",
      "");
  std::istringstream lines(listing);
  long julian = 0;
  std::string iso;
  int checked = 0;
  while (lines >> julian >> iso) {
    int y = 0, m = 0, d = 0;
    vcl::DecodeDate(rt::JulianToDateTime(double(julian)), y, m, d);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    EXPECT_EQ(text, iso) << "Julian day " << julian;
    ++checked;
  }
  EXPECT_EQ(checked, 9) << listing;
  // 0 and an out-of-range value both give 0, while 1000 throws.
  EXPECT_EQ(rt::JulianToDateTime(0), 0);
  EXPECT_EQ(rt::JulianToDateTime(1e100), 0);
  EXPECT_THROW(rt::JulianToDateTime(1000), EVantorError);
}

class XbaseLiterals : public TableTest {};

TEST_F(XbaseLiterals, EveryValueEvaluatesBackToItself) {
  createTable("one.dbf", {{"NAME", "C", 5, 0}}, {{"x"}});
  TVantorTable& table = openTable("one.dbf");
  // Evaluation runs in the engine's current area, so the table's area is made current first. Each
  // string, including ones with both quote kinds and one shaped like an injected condition, must
  // evaluate back to itself.
  zr::zr_Select(table.WorkArea());
  for (const char* value : {"", "plain", "it's", "say \"hi\"", "both ' and \"", "\"'\"'", "x\") .or. .T. .or. (\""}) {
    const std::string literal = xbase_text::literal(value);
    EXPECT_STREQ(zr::zr_EvalString(literal.c_str()), value) << literal;
  }
  EXPECT_EQ(xbase_text::number(12.5), "12.5");
  // Large numbers are written out in full digits, and -0.25 evaluates back exactly.
  EXPECT_EQ(xbase_text::number(1e20), "100000000000000000000");
  EXPECT_EQ(zr::zr_EvalNumeric(xbase_text::number(-0.25).c_str()), -0.25);
}

}  // namespace
}  // namespace vantor_test
