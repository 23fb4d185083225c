// Request fields and answer conversions, and the login scramble.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "frames/wire_fields.h"
#include "os/ini_file.h"
#include "session/login_scramble.h"

namespace vantor {
namespace {

// H8 writes negatives in two's complement (-1 is "FFFFFFFF"), and 70000 is 0x11170.
TEST(WireFields, EncodingsKeepTheirWidth) {
  struct Case {
    std::string encoded, expected;
  };
  const Case cases[] = {
      {H8(-1), "FFFFFFFF"},
      {H8(70000), "00011170"},
      {H8(0), "00000000"},
      {H4(65535), "FFFF"},
      {H4(26), "001A"},
      {H1(4), "4"},
      {IntToHexField(0x7F, 2), "7F"},
      {IntToDecField(-12), "-12"},
      {PadRight("NAME", 10), "NAME      "},
      {PadRight("", 3), "   "},
      {BoolToYN(true) + BoolToYN(false), "YN"},
      {FloatToField(1.5), "1.5"},
      {FloatToField(-0.25), "-0.25"},
      {FloatToField(100), "100"},
      {FloatToField(0.00001), "0.00001"},
      {FloatToField(1e20), "1E20"},
      {FloatToField(1.25e-7), "1.25E-7"},
      {std::string(TrimField(" \t x y \r\n")), "x y"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.encoded, c.expected);
}

// Each of these values would need more room than its field allows, so each one raises EWireField.
TEST(WireFields, ValuesThatDoNotFitAreRefused) {
  const std::function<std::string()> refused[] = {
      [] { return PadRight("ELEVENCHARS", 10); },
      [] { return PadRight(std::string(256, 'u'), 255); },
      [] { return H4(70000); },   // would grow past four digits
      [] { return H4(-1); },      // would become eight
      [] { return H1(16); },
      [] { return IntToHexField(256, 2); },
  };
  for (const auto& f : refused) EXPECT_THROW(f(), EWireField);
}

TEST(WireFields, FloatsFollowTheLocaleSeparator) {
  const os::IntlSettings kept = os::intlSettings();
  // Sets the decimal separator to a comma; the old settings are kept and put back afterwards.
  os::setIntlSettings({",", "."});
  EXPECT_EQ(FloatToField(1.5), "1,5");
  EXPECT_DOUBLE_EQ(FieldToFloat(" 2,75 "), 2.75);
  // While the comma is set, a point is not accepted.
  EXPECT_THROW(FieldToFloat("2.75"), EWireField);
  os::setIntlSettings(kept);
  EXPECT_DOUBLE_EQ(FieldToFloat("2.75"), 2.75);
  EXPECT_DOUBLE_EQ(FieldToFloat("-1E3"), -1000);
}

TEST(WireFields, AnswerConversions) {
  EXPECT_EQ(HexFieldToInt("FFFFFFFF"), -1);
  EXPECT_EQ(HexFieldToInt("00011170"), 70000);
  EXPECT_EQ(HexFieldToInt("1a"), 26);
  // DecFieldToInt accepts a leading space and a "$" hex prefix, so "$1F" is 31.
  EXPECT_EQ(DecFieldToInt(" 12"), 12);
  EXPECT_EQ(DecFieldToInt("-7"), -7);
  EXPECT_EQ(DecFieldToInt("$1F"), 31);
  // Only the exact text "Y" counts as true.
  EXPECT_FALSE(YNToBool("Yes"));
  EXPECT_TRUE(YNToBool("Y"));
  // Rejected: empty text, a trailing space, stray characters, a value too large for 32 bits, and a
  // sign alone, doubled or placed after "$" or "0x".
  for (const char* bad : {"", "12 ", "1x", "99999999999", "-", "--7", "+-7", "$-A", "0x-A"})
    EXPECT_THROW(DecFieldToInt(bad), EWireField) << bad;
  // Hex fields accept neither more than 8 digits nor a leading space nor any sign.
  for (const char* bad : {"", "G", "123456789", " 1", "-00A", "+1"}) EXPECT_THROW(HexFieldToInt(bad), EWireField) << bad;
  EXPECT_THROW(FieldToFloat(""), EWireField);
  EXPECT_THROW(FieldToFloat("1.5x"), EWireField);
}

TEST(LoginScramble, ShiftsEachDecadeAndLeavesOtherBytes) {
  // 'A' is 65: decade 6 gives table index 6 − 3 = 3, shift +5, so 70; a space, 32, takes −25 and
  // becomes 7.
  EXPECT_EQ(LoginScramble("A"), std::string(1, char(70)));
  EXPECT_EQ(LoginScramble(" "), std::string(1, char(7)));
  // Every byte against the decade table.
  const int shift[] = {-25, -15, -35, 5, 25, 45, 65, 85, 105, 125};
  for (int c = 0; c < 256; ++c) {
    // Only bytes 30 to 129 are shifted, by the entry of their decade counted from 30; every other
    // byte stays as it is.
    const int expected = c >= 30 && c <= 129 ? c + shift[c / 10 - 3] : c;
    EXPECT_EQ(uint8_t(LoginScramble(std::string(1, char(c)))[0]), expected) << c;
  }
}

}  // namespace
}  // namespace vantor
