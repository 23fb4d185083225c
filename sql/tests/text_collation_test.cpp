// The engine's text order against a German dictionary: pairs in the order a
// dictionary gives, with and without regard to case, and texts of plain
// letters, digits and blanks, which skip the collator, in the same order the
// collator would give them.
#include <gtest/gtest.h>

#include "text_collation.h"

namespace mxesql {
namespace {

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(TextCollation, FollowsTheGermanDictionary) {
  struct Case {
    const char* a;
    const char* b;
    int withCase;     // sign of collateTexts(a, b, true)
    int withoutCase;  // sign of collateTexts(a, b, false)
  };
  const Case cases[] = {
      {"\xc4pfel", "Zebra", -1, -1},         // Ä with A, not after Z
      {"Apfel", "\xc4pfel", -1, -1},         // the plain letter first
      {"\xc4hre", "Ahorn", 1, 1},            // the umlaut weighs only after the letters
      {"\xdc" "bel", "Ufer", -1, -1},
      {"Stra\xdf" "e", "Strasse", 1, 1},     // ß with ss, after it
      {"Stra\xdf" "e", "Strast", -1, -1},
      {"Strase", "Stra\xdf" "e", -1, -1},
      {"apfel", "Apfel", -1, 0},             // lower case first, equal without case
      {"\xe4pfel", "\xc4pfel", -1, 0},
      {"Mueller", "M\xfcller", -1, -1},      // dictionary order, not the phone book's
      {"caf\xe9", "cafe", 1, 1},
      {"\xe9t\xe9", "\xc9T\xc9", -1, 0},
      {"a\x01" "b", "ab", -1, -1},          // texts the collation ties are ordered by their bytes
      {"a-b", "ab", -1, -1},
      {"", "a", -1, -1},
      {"A1", "AB", -1, -1},                  // plain texts: blank, digits, letters
      {"AB", "AB ", -1, -1},
      {"A B", "AB", -1, -1},
      {"aB", "Ab", -1, 0},
      {"Zoo", "zoo", 1, 0},
      {"same", "same", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(collateTexts(c.a, c.b, true)), c.withCase) << c.a << " / " << c.b;
    EXPECT_EQ(sign(collateTexts(c.b, c.a, true)), -c.withCase) << c.b << " / " << c.a;
    EXPECT_EQ(sign(collateTexts(c.a, c.b, false)), c.withoutCase) << c.a << " / " << c.b << " without case";
  }
}

// Key texts compare as their upper-case forms, then lower case before upper
// case; the comparison skips equal bytes in words, so the differences sit
// before, inside and after the first eight bytes and at the ends.
TEST(SqlFoldedBytes, ComparesIgnoringCaseThenLowerFirst) {
  const struct {
    const char* a;
    const char* b;
    int blind;   // sign ignoring case
    int strict;  // sign with the lower-case rule
  } cases[] = {
      {"", "", 0, 0},
      {"", "a", -1, -1},
      {"abc", "abd", -1, -1},
      {"abc", "ABC", 0, -1},
      {"ABC", "abc", 0, 1},
      {"0000000000054321.000", "0000000000012345.000", 1, 1},
      {"0123456789abcdefXYZ", "0123456789ABCDEFxyz", 0, -1},
      {"0123456789abcdefXYZ", "0123456789ABCDEFxyZ", 0, -1},
      {"01234567", "01234567", 0, 0},
      {"01234567", "012345678", -1, -1},
      {"0123456789abcdeF", "0123456789abcdef", 0, 1},
      {"0123456789abcdeg", "0123456789abcdeF", 1, 1},
      {"abcdefgh_", "abcdefghA", 1, 1},  // by byte value: '_' after 'A'
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(compareFoldedBytes(c.a, c.b, false)), c.blind) << c.a << " " << c.b;
    EXPECT_EQ(sign(compareFoldedBytes(c.b, c.a, false)), -c.blind) << c.b << " " << c.a;
    EXPECT_EQ(sign(compareFoldedBytes(c.a, c.b, true)), c.strict) << c.a << " " << c.b;
    EXPECT_EQ(sign(compareFoldedBytes(c.b, c.a, true)), -c.strict) << c.b << " " << c.a;
  }
}

}  // namespace
}  // namespace mxesql
