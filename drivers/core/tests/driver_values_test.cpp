/*
 * Checks the driver's number and date conversions against fixed tables and against results
 * computed here without the driver. Doubles are laid out in a field of a given width and places,
 * filled with '*' on overflow. Number texts are stored digit for digit, and whole numbers must
 * match the layout of their double. Texts read back as numbers, and dates convert to and from
 * Julian day numbers and picture strings. The random tests use fixed seeds, so every run checks
 * the same values.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "values/dates.h"
#include "values/number_text.h"

namespace mxe::driver {
namespace {

TEST(DriverValues, DoubleToText) {
  struct Case {
    double value;
    int width, decimals;
    const char* text;
  } cases[] = {
      {-1.5, 5, 1, " -1.5"},   {0.25, 4, 2, "0.25"},     {0.25, 3, 2, ".25"},     {99999, 4, 0, "****"},
      {1234.5, 6, 2, "1234.5"}, {123.456, 6, 2, "123.46"}, {1234.56, 6, 2, "******"}, {0, 5, 2, " 0.00"},
      {42, 5, 0, "   42"},    {-0.5, 4, 1, "-0.5"},     {0.05, 5, 2, " 0.05"},   {-7, 2, 0, "-7"},
      {-17, 2, 0, "**"},       {1e300, 10, 0, "**********"},
      // Just fitting with sign and every place, and one short of that.
      {-99.5, 5, 1, "-99.5"},   {-0.05, 5, 2, "-0.05"},   {-0.05, 4, 2, "-.05"},   {0.05, 3, 2, ".05"},
      {99.995, 6, 2, "100.00"}, {99.995, 5, 2, "  100"},  {-2147483648.0, 11, 0, "-2147483648"},
      {12345678.9, 12, 2, " 12345678.90"},                {-0.004, 6, 2, "  0.00"},
  };
  // The streamed value, width and places name the failing row.
  for (const Case& c : cases)
    EXPECT_EQ(convDoubleToStr(c.value, c.width, c.decimals), c.text) << c.value << " w" << c.width << " d" << c.decimals;
}

// The stored text of a value is its exact binary value rounded to the
// places, a tie away from zero: checked against rounding the exact decimal
// expansion by hand, for values near ties, whole numbers and random ones.
TEST(DriverValues, DoubleToTextRoundsTheExactValue) {
  // Builds the expected field text without the converter: it prints the magnitude's exact decimal
  // expansion, then rounds it by hand at the wanted place.
  auto expected = [](double value, int width, int decimals) {
    char exact[1300];
    // 1100 places exceed the 1074 fractional binary digits a double can carry, so the expansion is
    // exact. The values here have at most 16 integer digits, so the 1300-char buffer holds the
    // integer part, the dot and every place.
    const auto end = std::to_chars(exact, exact + sizeof exact, std::fabs(value), std::chars_format::fixed, 1100).ptr;
    std::string text(exact, end);
    const size_t dot = text.find('.');
    // The first dropped digit decides. A 5 or more means the exact value is at or past halfway, so
    // a tie is rounded away from zero by raising the magnitude.
    const bool up = text[dot + 1 + size_t(decimals)] >= '5';
    // With no places the dot itself is cut, leaving only the integer digits.
    text.erase(decimals > 0 ? dot + 1 + size_t(decimals) : dot);
    // Carries from the last digit leftward, skipping the dot. For example, "99.99" rounded up
    // becomes "00.00", and the check after the loop then makes it "100.00".
    if (up) {
      size_t i = text.size();
      while (i-- > 0) {
        if (text[i] == '.') continue;
        if (text[i] < '9') {
          ++text[i];
          break;
        }
        text[i] = '0';
      }
      // i wraps to size_t(-1) only when every digit was a 9 that turned to 0.
      if (i == size_t(-1)) text.insert(text.begin(), '1');
    }
    // The minus sign is kept only if a nonzero digit survives, so -0.004 at 2 places gives "0.00",
    // as in the table above.
    if (value < 0 && text.find_first_not_of("0.") != std::string::npos) text.insert(text.begin(), '-');
    // Width 40 leaves room for every value tested here, so the padding count stays positive.
    return std::string(size_t(width) - text.size(), ' ') + text;
  };
  // The fixed seed makes the 4000 random values the same on every run.
  std::mt19937_64 random(11);
  // 0.125, 2.5 and -2.5 are exact ties. 1.005 and 2.675 read like ties, but their doubles lie just
  // below, so they round down. 5e-324 is the smallest subnormal, and 4503599627370495.5 is the
  // largest double that still has a fraction.
  std::vector<std::pair<double, int>> values = {{0.125, 2}, {1.005, 2},  {2.675, 2}, {0.5, 0},     {1.5, 0},
                                                {2.5, 0},   {-2.5, 0},   {1e15, 0},  {123.455, 2}, {-0.005, 2},
                                                {0.045, 2}, {99.995, 2}, {5e-324, 2}, {1e-10, 15}, {4503599627370495.5, 0}};
  for (int i = 0; i < 2000; ++i) {
    const int decimals = int(random() % 6);
    // An integer from -1000000 to 999999. Divided by 10^(decimals+1), it has one place more than
    // the field keeps.
    const double cents = double(int64_t(random() % 2000000) - 1000000);
    values.emplace_back(cents / std::pow(10.0, decimals + 1), decimals);  // the last digit often a 5
    // A 53-bit integer scaled by 2^-k, with k below 60, is an exact double with up to 59 binary
    // places, which gives long exact expansions.
    values.emplace_back(std::ldexp(double(random() % (uint64_t(1) << 53)), -int(random() % 60)), decimals);
  }
  for (const auto& [value, decimals] : values)
    EXPECT_EQ(convDoubleToStr(value, 40, decimals), expected(value, 40, decimals)) << value << " d" << decimals;
}

// A number given as text is laid out as its double is wherever the double
// holds it exactly (no place beyond the field's, at most 15 digits): at
// every width, with places giving way and with overflow alike.
TEST(DriverValues, NumberTextIsLaidOutAsItsDouble) {
  // Seed 5 fixes the 20000 cases.
  std::mt19937_64 random(5);
  for (int i = 0; i < 20000; ++i) {
    const int decimals = int(random() % 5);
    const int width = 1 + int(random() % 12);
    const int64_t units = int64_t(random() % 10000000) - 5000000;
    // The text never has more places than the field. With units of at most 7 digits it stays
    // within 15 digits, so stod gives its double exactly.
    const int digitsAfter = int(random() % (decimals + 1));
    char text[64];
    // For example, units -123456 with 2 digits after the dot prints "-1234.56".
    std::snprintf(text, sizeof text, "%.*f", digitsAfter, double(units) / std::pow(10.0, digitsAfter));
    const std::string expected = convDoubleToStr(std::stod(text), width, decimals);
    // 16 bytes cover the widest field drawn, which is 12.
    char out[16];
    const NumberTextFit fit = convNumberTextToField(text, width, decimals, '.', out);
    // Any '*' in the double's layout means the text must be refused as overflow rather than
    // stored.
    if (expected.find('*') != std::string::npos) {
      EXPECT_EQ(fit, NumberTextFit::kOverflow) << text << " w" << width << " d" << decimals;
    } else {
      ASSERT_EQ(fit, NumberTextFit::kStored) << text << " w" << width << " d" << decimals;
      EXPECT_EQ(std::string(out, size_t(width)), expected) << text << " w" << width << " d" << decimals;
    }
  }
}

// Digits a double does not hold are kept, places rounded on the text's own
// digits; texts that are no number, or not wholly one, are told apart.
TEST(DriverValues, NumberTextKeepsEveryDigitTheFieldHolds) {
  // The rows cover digits beyond what a double holds, which are kept as written, and rounding on
  // the text's own digits, so "9.995" gives "10.00". They also cover exponents far outside a
  // double's range and both read modes. kLeadingNumber takes the number at the text's start, so
  // "x" stores 0 and "1e" stores 1. kWholeText refuses "1e" and ".".
  struct Case {
    const char* text;
    int width, decimals;
    NumberTextRead read;
    NumberTextFit fit;
    const char* stored;
  } cases[] = {
      {"12345678901234567", 20, 0, NumberTextRead::kWholeText, NumberTextFit::kStored, "   12345678901234567"},
      {"-99999999999999.999", 19, 3, NumberTextRead::kWholeText, NumberTextFit::kStored, "-99999999999999.999"},
      {"99999999999999999999", 20, 0, NumberTextRead::kWholeText, NumberTextFit::kStored, "99999999999999999999"},
      {"0.1234567890123456789", 21, 19, NumberTextRead::kWholeText, NumberTextFit::kStored, "0.1234567890123456789"},
      {"9.995", 5, 2, NumberTextRead::kWholeText, NumberTextFit::kStored, "10.00"},
      {"99.995", 5, 2, NumberTextRead::kWholeText, NumberTextFit::kStored, "  100"},
      {"-99.995", 5, 2, NumberTextRead::kWholeText, NumberTextFit::kStored, " -100"},
      {"0.000000000000000000000000000000000000000006", 5, 2, NumberTextRead::kWholeText, NumberTextFit::kStored,
       " 0.00"},
      {"1e400", 20, 0, NumberTextRead::kWholeText, NumberTextFit::kOverflow, nullptr},
      {"1e-400", 6, 2, NumberTextRead::kWholeText, NumberTextFit::kStored, "  0.00"},
      {"12,5", 6, 2, NumberTextRead::kWholeText, NumberTextFit::kNoNumber, nullptr},
      {"12.5x", 6, 2, NumberTextRead::kLeadingNumber, NumberTextFit::kStored, " 12.50"},
      {"x", 6, 2, NumberTextRead::kLeadingNumber, NumberTextFit::kStored, "  0.00"},
      {"1e", 6, 2, NumberTextRead::kLeadingNumber, NumberTextFit::kStored, "  1.00"},
      {"1e", 6, 2, NumberTextRead::kWholeText, NumberTextFit::kNoNumber, nullptr},
      {"+.5", 6, 2, NumberTextRead::kWholeText, NumberTextFit::kStored, "  0.50"},
      {"5.", 6, 2, NumberTextRead::kWholeText, NumberTextFit::kStored, "  5.00"},
      {".", 6, 2, NumberTextRead::kWholeText, NumberTextFit::kNoNumber, nullptr},
  };
  // Rows with a null stored text check only the returned fit.
  for (const Case& c : cases) {
    char out[32] = {};
    EXPECT_EQ(convNumberTextToField(c.text, c.width, c.decimals, '.', out, c.read), c.fit) << c.text;
    if (c.stored) {
      EXPECT_EQ(std::string(out, size_t(c.width)), c.stored) << c.text;
    }
  }
  // With ',' as the decimal sign, "12,5" is a number, though it was refused above under '.'. The
  // stored field still uses '.'.
  char out[8];
  EXPECT_EQ(convNumberTextToField("12,5", 6, 2, ',', out), NumberTextFit::kStored);
  EXPECT_EQ(std::string(out, 6), " 12.50");
}

// A whole number written without its double is the text of its double, at
// every width (too narrow for the digits or the sign, negative, past 128).
TEST(DriverValues, WholeNumberTextIsItsDoublesText) {
  // The extremes include INT32_MIN, whose magnitude has no int32 counterpart.
  const int32_t values[] = {0, 7, -7, 42, -42, 99999, -99999, 123456789, INT32_MAX, INT32_MIN};
  for (const int32_t value : values) {
    for (const int width : {1, 2, 3, 5, 6, 11, 12, 130, -5}) {
      for (const int decimals : {0, 2}) {
        char whole[128], viaDouble[128];
        const size_t n = convWholeToText(value, width, decimals, whole);
        // The lengths must match first, so the byte comparison below reads only bytes that both
        // calls wrote.
        ASSERT_EQ(n, convDoubleToText(double(value), width, decimals, viaDouble));
        EXPECT_EQ(std::string(whole, n), std::string(viaDouble, n)) << value << " w" << width << " d" << decimals;
      }
    }
  }
}

// A negative width zero-fills, so 42 at -5 gives "00042", while -42 gets stars. 123456 needs 6
// places but has only 3.
TEST(DriverValues, IntegerToText) {
  struct Case {
    int32_t value;
    int width;
    const char* text;
  } cases[] = {{-42, 5, "  -42"}, {-42, -5, "*****"}, {42, -5, "00042"}, {123456, 3, "***"}, {0, 3, "  0"},
               {INT32_MIN, 11, "-2147483648"}};
  for (const Case& c : cases) EXPECT_EQ(convLongToStr(c.value, c.width), c.text) << c.value << " w" << c.width;
}

TEST(DriverValues, TextToNumber) {
  // The length bounds the read and a non-digit ends it, so "12345" over 3 characters gives 123.
  // Blanks and a field of stars read as 0.
  EXPECT_EQ(convStrToLong("  -123xyz", 9), -123);
  EXPECT_EQ(convStrToLong("12345", 3), 123);
  EXPECT_EQ(convStrToShort("   ", 3), 0);
  EXPECT_DOUBLE_EQ(convStrToDouble(" 12.50", 6), 12.5);
  EXPECT_DOUBLE_EQ(convStrToDouble("-3,25", 5, ','), -3.25);
  EXPECT_DOUBLE_EQ(convStrToDouble("****", 4), 0.0);
}

// 00010101 is Julian day 1721426. 19000229 is refused with -1 because 1900 is not a leap year, and
// a blank date gives -2. Day 0 and days far outside the range turn back into a blank date.
TEST(DriverValues, DatesAndJulianDays) {
  double julian = 0;
  EXPECT_EQ(convDateToJulian("00010101", julian), 0);
  EXPECT_EQ(julian, 1721426.0);
  EXPECT_EQ(convJulianToDate(1721426.0), "00010101");
  EXPECT_EQ(convDateToJulian("20000229", julian), 0);
  EXPECT_EQ(convJulianToDate(julian), "20000229");
  EXPECT_EQ(convDateToJulian("19000229", julian), -1);
  EXPECT_EQ(convDateToJulian("        ", julian), -2);
  EXPECT_EQ(convDateToJulian("00000101", julian), 0);
  EXPECT_EQ(convJulianToDate(0.0), "        ");
  for (double outside : {-2.04223e306, 1.0e300, 1.0e12, -1.0e12})
    EXPECT_EQ(convJulianToDate(outside), "        ") << outside;
  // Python's date(2010, 5, 17).toordinal() + 1721425.
  EXPECT_EQ(convDateToJulian("20100517", julian), 0);
  EXPECT_EQ(julian, 2455334.0);
  // The round trips cross year ends, leap days, 17520914 and the last day, 99991231.
  for (const char* date : {"19991231", "20000101", "20240229", "20241231", "17520914", "99991231"}) {
    ASSERT_EQ(convDateToJulian(date, julian), 0) << date;
    EXPECT_EQ(convJulianToDate(julian), date);
  }
  // dayOffset is subtracted when a date becomes a day number and added back on the way to a date,
  // as 2455334 - 2415019 shows.
  DateSettings offset;
  offset.dayOffset = 2415019;
  ASSERT_EQ(convDateToJulian("20100517", julian, offset), 0);
  EXPECT_EQ(julian, 2455334.0 - 2415019);
  EXPECT_EQ(convJulianToDate(julian, offset), "20100517");
}

// With epoch 1950, a two-digit year below 50 lands in the 2000s (10 gives 2010) and the rest in
// the 1900s (60 gives 1960). Default settings put 10 in 1910. The partial month "Ju" reads as
// June, and the impossible 31.02 gives a blank date.
TEST(DriverValues, DatePictures) {
  EXPECT_EQ(convDateToPicture("20100517", "DD.MM.CCYY"), "17.05.2010");
  EXPECT_EQ(convDateToPicture("20100517", "MMM DD, CCYY"), "May 17, 2010");
  EXPECT_EQ(convDateToPicture("20100517", "MM/DD/YY"), "05/17/10");
  DateSettings epoch;
  epoch.epoch = 1950;
  EXPECT_EQ(convPictureToDate("5/1/10", "MM/DD/YY", epoch), "20100501");
  EXPECT_EQ(convPictureToDate("5/1/60", "MM/DD/YY", epoch), "19600501");
  EXPECT_EQ(convPictureToDate("5/1/10", "MM/DD/YY"), "19100501");
  EXPECT_EQ(convPictureToDate("17 May 2010", "DD MMM CCYY"), "20100517");
  EXPECT_EQ(convPictureToDate("17 Jul 2010", "DD MMM CCYY"), "20100717");
  EXPECT_EQ(convPictureToDate("17 Ju  2010", "DD MMM CCYY"), "20100617");
  EXPECT_EQ(convPictureToDate("17.05.2010", "DD.MM.CCYY"), "20100517");
  EXPECT_EQ(convPictureToDate("31.02.2010", "DD.MM.CCYY"), "        ");
}

}  // namespace
}  // namespace mxe::driver
